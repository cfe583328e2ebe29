#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// DES (FIPS 46-3) in ECB mode over texts of 8-bit characters, zero-padded to
// whole blocks. The stored passwords of saved connections depend on every detail.
namespace DESUnit {
// Characters take part as their low 8 bits (Latin-1); the result holds one
// byte per character. Raises "Error: the last char is NULL char." for a text
// ending in U+0000.
std::string EncryptText(std::string_view text, std::string_view keyText);
// The inverse: bytes in, text out (each byte one character U+0000..U+00FF),
// trailing U+0000 removed; an incomplete last block is ignored.
std::string DecryptText(std::string_view bytes, std::string_view keyText);
// One 64-bit block, first byte most significant.
uint64_t EncryptBlock(uint64_t block, const uint8_t key[8]);
uint64_t DecryptBlock(uint64_t block, const uint8_t key[8]);
} // namespace DESUnit
