#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace MD5Unit {
// The RFC 1321 digest of the bytes.
std::array<uint8_t, 16> MD5(std::string_view bytes);
// 32 upper-case hexadecimal digits of the digest of the first n bytes of the
// text's UTF-16LE form, n being the text's length in characters: the stored
// passwords' key derivation depends on exactly this.
std::string MD5Hex(std::string_view text);
} // namespace MD5Unit
