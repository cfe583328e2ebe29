#pragma once
// Text is UTF-8 everywhere. Where a limit or a position counts "characters",
// it counts UTF-16 code units, because stored files (XLS, XLSX limits) do.
// Case folding never depends on the process locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace UUnicode {

constexpr char32_t ReplacementChar = 0xFFFD;

// Decodes one code point at p (p < end) and advances p by at least one byte.
// Malformed input (overlong forms, surrogates, truncated sequences, values past
// U+10FFFF) yields U+FFFD, consuming the maximal invalid subpart.
char32_t DecodeUtf8(const char*& p, const char* end);
void AppendUtf8(std::string& out, char32_t cp);
// Calls f(cp, bytes) for each character of the text in order: its code point
// (U+FFFD for a malformed sequence, as DecodeUtf8 reads it) and its bytes as
// they stand.
template <class F> void ForEachChar(std::string_view text, F&& f) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* const start = p;
    const char32_t cp = DecodeUtf8(p, end);
    f(cp, std::string_view(start, static_cast<std::size_t>(p - start)));
  }
}
// C0 controls, DEL and the C1 controls (U+0000-U+001F, U+007F-U+009F): a
// terminal acts on them, and names holding them are no names to show.
constexpr bool IsControlChar(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool IsValidUtf8(std::string_view text);
// Returns the text with every malformed sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

std::u16string Utf8ToUtf16(std::string_view text);
// The same into a buffer the caller keeps: the result replaces out, and a
// warm buffer makes the conversion allocate nothing (per-cell paths).
void Utf8ToUtf16(std::string_view text, std::u16string& out);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Decodes little-endian UTF-16 bytes (an odd trailing byte becomes U+FFFD).
std::string Utf16LEBytesToUtf8(std::string_view bytes);
std::string Utf8ToUtf16LEBytes(std::string_view text);

// Number of UTF-16 code units of a UTF-8 text.
std::size_t Utf16Length(std::string_view text);
// Substring by UTF-16 units (0-based start, count units). A surrogate pair
// that the window would cut in half is left out whole rather than split.
std::string Utf16Copy(std::string_view text, std::size_t start, std::size_t count = std::string::npos);
// Byte offset in the UTF-8 text of the given UTF-16 unit position (clamped to the end).
std::size_t Utf16ToByteOffset(std::string_view text, std::size_t units);

// Windows-1252 (the "ANSI" code page of the files this system meets).
std::string Cp1252ToUtf8(std::string_view bytes);
// Characters without a CP1252 form become the replacement byte.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');

// Unicode simple case mapping, independent of the process locale.
char32_t ToUpper(char32_t cp);
char32_t ToLower(char32_t cp);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// <0, 0, >0 comparing the upper-case forms code point by code point.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// ASCII-only folding, for the places where only A-Z/a-z may fold
// (ZIP entry names, number-format texts, hexadecimal digits).
constexpr char AsciiUpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr char AsciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);
int AsciiCompareText(std::string_view a, std::string_view b);
bool AsciiSameText(std::string_view a, std::string_view b);

// Functor for ordered containers keyed case-insensitively.
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

} // namespace UUnicode
