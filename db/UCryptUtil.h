#pragma once
#include <string>
#include <string_view>

// Passwords of saved connections are stored only as this cipher text.
namespace UCryptUtil {
std::string EncryptPassword(std::string_view password);
// Raises "Error: not a Hex String" for a value that is not hexadecimal.
std::string DecryptPassword(std::string_view hex);
std::string EncryptToHex(std::string_view text, std::string_view keyText);
std::string DecryptFromHex(std::string_view hex, std::string_view keyText);
int HexToInt(std::string_view digits);
} // namespace UCryptUtil
