#include "UCryptUtil.h"

#include "DESUnit.h"
#include "MD5Unit.h"
#include "UException.h"

namespace UCryptUtil {

namespace {
constexpr const char* kKeyText = "80716";
}

int HexToInt(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else throw Exception("Error: not a Hex String");
    value = value * 16 + d;
  }
  return value;
}

std::string EncryptToHex(std::string_view text, std::string_view keyText) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (char c : DESUnit::EncryptText(text, keyText)) {
    const auto b = static_cast<unsigned char>(c);
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return hex;
}

std::string DecryptFromHex(std::string_view hex, std::string_view keyText) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(HexToInt(hex.substr(i, 2))));
  return DESUnit::DecryptText(bytes, keyText);
}

std::string EncryptPassword(std::string_view password) { return EncryptToHex(password, MD5Unit::MD5Hex(kKeyText)); }
std::string DecryptPassword(std::string_view hex) { return DecryptFromHex(hex, MD5Unit::MD5Hex(kKeyText)); }

} // namespace UCryptUtil
