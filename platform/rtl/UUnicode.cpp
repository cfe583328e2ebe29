/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, measures and cuts UTF-8 by UTF-16 units,
 * and changes or compares case. The decoding side rests on DecodeUtf8 and the encoding side on
 * AppendUtf8, so broken input becomes a replacement character rather than an error. Several loops
 * take ASCII bytes directly, a shortcut with the same result as the decoder. Case beyond ASCII
 * depends on a locale object made on first use; where it cannot be made, those letters stay as
 * they are.
 */
#include "UUnicode.h"

#include <locale.h>
#include <wctype.h>

namespace UUnicode {

// Reads one character and moves p behind it. p must be before end, as the first byte is read
// unchecked. Each call moves at least one byte on, which is what lets the loops over it finish. A
// broken sequence gives one ReplacementChar for its lead byte and the good bytes after it: E2 82
// 41 gives one and leaves p at 41.
char32_t DecodeUtf8(const char*& p, const char* end) {
  const auto b0 = static_cast<unsigned char>(*p);
  if (b0 < 0x80) {
    ++p;
    return b0;
  }
  int need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
  // C0 and C1 could only begin overlong forms, so they fall to the last branch, as do stray
  // continuation bytes and F5 upwards.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;      // overlong
    else if (b0 == 0xED) hi = 0x9F; // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;      // overlong
    else if (b0 == 0xF4) hi = 0x8F; // past U+10FFFF
  } else {
    ++p;
    return ReplacementChar;
  }
  const char* q = p + 1;
  for (int i = 0; i < need; ++i, ++q) {
    if (q >= end) {
      p = q;
      return ReplacementChar;
    }
    const auto b = static_cast<unsigned char>(*q);
    // Only the second byte has a narrowed range; the later ones take any continuation byte.
    const unsigned char l = i == 0 ? lo : 0x80, h = i == 0 ? hi : 0xBF;
    if (b < l || b > h) {
      p = q; // the offending byte starts the next character
      return ReplacementChar;
    }
    // Each further byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  p = q;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Values that UTF-8 may not hold are replaced before encoding, so callers can pass a lone
  // surrogate as it is.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = ReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const char* start = p;
    char32_t cp = DecodeUtf8(p, end);
    // The decoder answers the same value for an error and for a real U+FFFD in the text. Only the
    // latter is spelled EF BF BD, so the bytes decide.
    if (cp == ReplacementChar && !(p - start == 3 && static_cast<unsigned char>(start[0]) == 0xEF &&
                                   static_cast<unsigned char>(start[1]) == 0xBF &&
                                   static_cast<unsigned char>(start[2]) == 0xBD))
      return false;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) AppendUtf8(out, DecodeUtf8(p, end));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  Utf8ToUtf16(text, out);
  return out;
}

// Replaces what out held; it does not append.
void Utf8ToUtf16(std::string_view text, std::u16string& out) {
  out.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) { // the common case, without the decoder
      out.push_back(c);
      ++p;
      continue;
    }
    char32_t cp = DecodeUtf8(p, end);
    if (cp >= 0x10000) {
      // Splits the 20 bits left into two halves: U+1F600 leaves 0xF600, which gives D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
}

namespace {
// The units come through a callable, so one pairing loop serves both a UTF-16 string and raw
// bytes, which need not be aligned.
template <typename Unit>
std::string Utf16UnitsToUtf8(std::size_t n, Unit unit) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      char32_t v = unit(i + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // Undoes the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, u); // a lone surrogate becomes U+FFFD there
  }
  return out;
}
} // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  return Utf16UnitsToUtf8(text.size(), [&](std::size_t i) { return static_cast<char32_t>(text[i]); });
}

std::string Utf16LEBytesToUtf8(std::string_view bytes) {
  std::string out = Utf16UnitsToUtf8(bytes.size() / 2, [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  });
  // An odd last byte is half a unit and shows as one replacement character.
  if (bytes.size() % 2) AppendUtf8(out, ReplacementChar);
  return out;
}

std::string Utf8ToUtf16LEBytes(std::string_view text) {
  std::u16string units = Utf8ToUtf16(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// Equals the size of what Utf8ToUtf16 would give, broken input included, without building it.
std::size_t Utf16Length(std::string_view text) {
  std::size_t n = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      ++n;
      continue;
    }
    n += DecodeUtf8(p, end) >= 0x10000 ? 2 : 1;
  }
  return n;
}

// Turns a count of UTF-16 units into a byte offset. A count that would end inside a surrogate pair
// stops before it: for "a", U+1F600, "b", 2 units give offset 1 and 3 give 5. A count past the end
// gives the whole size.
std::size_t Utf16ToByteOffset(std::string_view text, std::size_t units) {
  const char* begin = text.data();
  const char* p = begin;
  const char* end = p + text.size();
  std::size_t n = 0;
  while (p < end && n < units) {
    const char* q = p;
    std::size_t w = DecodeUtf8(q, end) >= 0x10000 ? 2 : 1;
    if (n + w > units) break;
    n += w;
    p = q;
  }
  return static_cast<std::size_t>(p - begin);
}

std::string Utf16Copy(std::string_view text, std::size_t start, std::size_t count) {
  const char* end = text.data() + text.size();
  const char* p = text.data();
  std::size_t n = 0;
  // Skip to the start; a pair straddling the start is left out.
  while (p < end && n < start) {
    // May overshoot start by one when a pair straddles it; count is still taken in full from the
    // next character.
    n += DecodeUtf8(p, end) >= 0x10000 ? 2 : 1;
  }
  std::string out;
  std::size_t taken = 0;
  while (p < end && taken < count) {
    const char* q = p;
    char32_t cp = DecodeUtf8(q, end);
    std::size_t w = cp >= 0x10000 ? 2 : 1;
    // A pair that would pass the end is left out whole, so the result may be one unit short of
    // count.
    if (count != std::string::npos && taken + w > count) break;
    AppendUtf8(out, cp);
    taken += w;
    p = q;
  }
  return out;
}

namespace {
// Code points 0x80..0x9F of Windows-1252; 0 marks the five undefined bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) out.push_back(c);
    else if (b < 0xA0) AppendUtf8(out, kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : b);
    else AppendUtf8(out, b);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    char32_t cp = DecodeUtf8(p, end);
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    // Stands for whatever the table lacks, and for broken UTF-8, which arrives here as
    // ReplacementChar.
    char mapped = replacement;
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == cp && cp != 0) mapped = static_cast<char>(0x80 + i);
    if (cp >= 0x80 && cp < 0xA0) { // the undefined bytes round-trip as themselves
      // U+0080 itself gets the replacement, because byte 0x80 already means U+20AC.
      bool undefined = kCp1252High[cp - 0x80] == 0;
      if (undefined) mapped = static_cast<char>(cp);
    }
    out.push_back(mapped);
  }
  return out;
}

namespace {
// Made once and never freed. It is passed to each call and never installed, so the process locale
// stays as it is. Null when neither spelling of the name is known, which callers must check.
locale_t CaseLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

char32_t AsciiUpper(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
char32_t AsciiLower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Maps one code point to one, so a case change that needs two letters cannot be expressed. The
// byte length may still change. For ASCII input, map must answer ASCII, as the result is stored as
// a single byte.
template <typename Map>
std::string MapText(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
      out.push_back(static_cast<char>(map(b)));
      ++p;
    } else {
      AppendUtf8(out, map(DecodeUtf8(p, end)));
    }
  }
  return out;
}

// Orders by folded code point, not by any language's rules; when one text is the beginning of the
// other, the shorter comes first.
template <typename Fold>
int CompareFolded(std::string_view a, std::string_view b, Fold fold) {
  const char *p = a.data(), *pe = p + a.size();
  const char *q = b.data(), *qe = q + b.size();
  while (p < pe && q < qe) {
    char32_t x = static_cast<unsigned char>(*p), y = static_cast<unsigned char>(*q);
    if (x < 0x80) ++p; else x = DecodeUtf8(p, pe);
    if (y < 0x80) ++q; else y = DecodeUtf8(q, qe);
    // Equal characters skip the folding, so the locale calls are made only where the texts differ.
    if (x != y) {
      x = fold(x);
      y = fold(y);
      if (x != y) return x < y ? -1 : 1;
    }
  }
  if (p < pe) return 1;
  if (q < qe) return -1;
  return 0;
}
} // namespace

char32_t ToUpper(char32_t cp) {
  if (cp < 0x80) return AsciiUpper(cp);
  locale_t l = CaseLocale();
  return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), l)) : cp;
}

char32_t ToLower(char32_t cp) {
  if (cp < 0x80) return AsciiLower(cp);
  locale_t l = CaseLocale();
  return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), l)) : cp;
}

std::string UpperCase(std::string_view text) { return MapText(text, ToUpper); }
std::string LowerCase(std::string_view text) { return MapText(text, ToLower); }
// Folding to upper case also settles the order: "_" (0x5F) sorts after all ASCII letters, where
// lower case would put it before them. Sorted data relies on one choice throughout.
int CompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, ToUpper); }
bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpperChar(c);
  return out;
}
std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}
int AsciiCompareText(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The unsigned casts make bytes from 0x80 up sort after ASCII instead of as negative numbers.
    auto x = AsciiUpper(static_cast<unsigned char>(a[i])), y = AsciiUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
bool AsciiSameText(std::string_view a, std::string_view b) {
  // ASCII folding never changes a length, so unequal sizes settle it at once.
  return a.size() == b.size() && AsciiCompareText(a, b) == 0;
}

} // namespace UUnicode
