#pragma once
#include <string>
#include <string_view>

// Passwords of saved connections are stored only as this cipher text. It
// obscures them with a key fixed in the program: anyone with the program can
// read them back, so the file's permissions are what protects a saved password.
namespace UCryptUtil {
// Any UTF-8 text comes back from DecryptPassword as given; a password of
// U+0001..U+00FF only keeps the stored form older versions wrote and read.
std::string EncryptPassword(std::string_view password);
// Raises "Error: not a Hex String" for a value that is not hexadecimal.
std::string DecryptPassword(std::string_view hex);
std::string EncryptToHex(std::string_view text, std::string_view keyText);
std::string DecryptFromHex(std::string_view hex, std::string_view keyText);
int HexToInt(std::string_view digits);
} // namespace UCryptUtil
