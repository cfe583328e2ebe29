#include "UCryptUtil.h"

#include "DESUnit.h"
#include "MD5Unit.h"
#include "UException.h"
#include "UUnicode.h"

namespace UCryptUtil {

namespace {
constexpr const char* kKeyText = "80716";

// The cipher takes each character as one byte, which only U+0000..U+00FF
// survive. A password with any other character (or bytes that are no UTF-8)
// is enciphered as its UTF-8 bytes, one character each, behind a leading
// U+0000: no password given in a form, a file or on the command line starts
// with it, so the value tells its form, and every password the one-byte form
// can hold keeps its stored text.
constexpr char kBytesMark = '\0';

bool FitsOneByteForm(std::string_view password) {
  for (char16_t unit : UUnicode::Utf8ToUtf16(password))
    if (unit > 0xFF) return false;
  return true;
}
} // namespace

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

std::string EncryptPassword(std::string_view password) {
  if (FitsOneByteForm(password)) return EncryptToHex(password, MD5Unit::MD5Hex(kKeyText));
  std::string text(1, kBytesMark);
  for (char c : password) UUnicode::AppendUtf8(text, static_cast<unsigned char>(c));
  return EncryptToHex(text, MD5Unit::MD5Hex(kKeyText));
}

std::string DecryptPassword(std::string_view hex) {
  const std::string text = DecryptFromHex(hex, MD5Unit::MD5Hex(kKeyText));
  if (text.empty() || text[0] != kBytesMark) return text;
  // Every character of the deciphered text is U+0000..U+00FF: one byte each.
  std::string bytes;
  for (char16_t unit : UUnicode::Utf8ToUtf16(std::string_view(text).substr(1))) bytes.push_back(static_cast<char>(unit));
  return bytes;
}

} // namespace UCryptUtil
