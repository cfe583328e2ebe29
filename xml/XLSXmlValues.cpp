/*
 * Converts numbers, booleans and dates between XML text and native values, with a few string
 * helpers for splitting, attribute clean-up and hashing. The readers differ in how they report bad
 * text: the Try functions return false, the Def functions and the date reader fall back to a
 * default or 0, and XmlStrToBool raises. Floats are checked against a hand-written grammar before
 * the library parses them, and are written with at most 15 significant digits. Dates are a day
 * number plus a fraction of a day.
 */
#include "XLSXmlValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "UException.h"
#include "UFormatSettings.h"
#include "UUnicode.h"

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Reads 1 to maxDigits digits at text[pos]; advances pos.
bool ReadNumber(std::string_view text, std::size_t& pos, int minDigits, int maxDigits, int& value) {
  // The value is set only on success, but pos may have moved on failure, so callers give up at
  // once.
  int n = 0;
  int v = 0;
  // Digits past maxDigits stay unread: with a limit of 2, "123" yields 12 and leaves the 3 to the
  // caller.
  while (pos < text.size() && IsDigit(text[pos]) && n < maxDigits) {
    v = v * 10 + (text[pos] - '0');
    ++pos;
    ++n;
  }
  if (n < minDigits) return false;
  value = v;
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Numbers

bool TryXmlStrToFloat(std::string_view text, double& value) {
  // The grammar is checked by hand because from_chars would also take words such as inf and nan,
  // which are refused here.
  text = TrimSpace(text);
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." does not.
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  // from_chars takes no plus sign of the mantissa; the exponent's is fine.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  double v = 0;
  const auto r = std::from_chars(first, text.data() + n, v, std::chars_format::general);
  // A number too large for a double, such as 1e999, fails here, and value stays untouched.
  if (r.ec != std::errc() || r.ptr != text.data() + n) return false;
  value = v;
  return true;
}

double XmlStrToFloatDef(std::string_view text) {
  double v = 0;
  return TryXmlStrToFloat(text, v) ? v : 0.0;
}

// Returns the length and writes no terminating zero. The longest result has 22 bytes, but the
// exponent is written against a limit up to 26 bytes in, so the buffer needs at least that.
std::size_t XmlFloatToBuf(double value, char* buffer) {
  char* out = buffer;
  if (std::isnan(value)) {
    std::memcpy(out, "NaN", 3);
    return 3;
  }
  if (std::isinf(value)) {
    if (value < 0) *out++ = '-';
    std::memcpy(out, "INF", 3);
    return static_cast<std::size_t>(out + 3 - buffer);
  }
  // Negative zero compares equal to 0 and so loses its sign.
  if (value == 0) {
    *out = '0';
    return 1;
  }
  // 15 significant digits, correctly rounded: d.dddddddddddddde±x
  char tmp[40];
  // One digit before the point and 14 after it make the 15. For 1234.5 the digits are trimmed to
  // 12345 and the exponent is 3.
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::scientific, 14);
  const char* p = tmp;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[15];
  int nd = 0;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (IsDigit(*p)) digits[nd++] = *p;
  int exponent = 0;
  // from_chars takes no plus sign, so it is stepped over.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
  while (nd > 1 && digits[nd - 1] == '0') --nd;

  if (negative) *out++ = '-';
  // Plain notation covers 0.00001 up to 15 digits before the point: 1e14 is written out in full,
  // 1e15 becomes 1E15.
  if (exponent >= -5 && exponent <= 14) {
    if (exponent >= 0) {
      // Trimmed zeros are put back before the point: 1200 has the digits 12 and exponent 3, so two
      // zeros follow.
      for (int i = 0; i <= exponent; ++i) *out++ = i < nd ? digits[i] : '0';
      if (nd > exponent + 1) {
        *out++ = '.';
        for (int i = exponent + 1; i < nd; ++i) *out++ = digits[i];
      }
    } else {
      *out++ = '0';
      *out++ = '.';
      // 0.0012 has exponent -3, which gives two zeros after the point and then 12.
      for (int i = 0; i < -exponent - 1; ++i) *out++ = '0';
      for (int i = 0; i < nd; ++i) *out++ = digits[i];
    }
  } else {
    *out++ = digits[0];
    if (nd > 1) {
      *out++ = '.';
      for (int i = 1; i < nd; ++i) *out++ = digits[i];
    }
    *out++ = 'E';
    // The exponent carries no plus sign or leading zeros, as in 1.5E20 and 1E-7.
    out = std::to_chars(out, out + 8, exponent).ptr;
  }
  return static_cast<std::size_t>(out - buffer);
}

std::string XmlFloatToStr(double value) {
  char buf[40];
  return std::string(buf, XmlFloatToBuf(value, buf));
}

int64_t XmlStrToIntDef(std::string_view text, int64_t def) {
  // A leading # marks hexadecimal, so "#FF" is 255. No digits, more than 16, a foreign character
  // or a value above INT64_MAX gives def.
  if (!text.empty() && text[0] == '#') {
    const std::string_view hex = text.substr(1);
    if (hex.empty() || hex.size() > 16) return def;
    uint64_t v = 0;
    const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + hex.size() || v > static_cast<uint64_t>(INT64_MAX)) return def;
    return static_cast<int64_t>(v);
  }
  int64_t v;
  return TryStrToInt(text, v) ? v : def;
}

bool TryXmlStrToInt(std::string_view text, int& value) { return TryStrToInt(text, value); }

bool TryXmlStrToInt(std::string_view text, int64_t& value) { return TryStrToInt(text, value); }

bool TryXmlStrToLongword(std::string_view text, uint32_t& value) {
  int64_t v;
  // Reading through 64 bits lets -1 and 4294967296 be refused instead of wrapping into range.
  if (!TryStrToInt(text, v) || v < 0 || v > static_cast<int64_t>(UINT32_MAX)) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

std::string XmlIntToStr(int64_t value) { return IntToStr(value); }

std::string XmlIntToHex(int64_t value, int digits) {
  // Negative values that fit 32 bits are shown in 32 bits, so -1 gives FFFFFFFF; lower ones take
  // all 16 digits.
  const uint64_t v = value < 0 && value >= INT32_MIN ? static_cast<uint32_t>(value) : static_cast<uint64_t>(value);
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  const std::size_t len = static_cast<std::size_t>(r.ptr - buf);
  std::string s;
  // The digits argument is a minimum: 255 with 6 gives 0000FF, and a longer number is never cut.
  if (digits > 0 && static_cast<std::size_t>(digits) > len) s.assign(static_cast<std::size_t>(digits) - len, '0');
  for (std::size_t i = 0; i < len; ++i) s.push_back(UUnicode::AsciiUpperChar(buf[i]));
  return s;
}

std::string XmlIntToHex6(int64_t value) { return XmlIntToHex(value, 6); }

// ---------------------------------------------------------------------------
// Booleans

bool XmlStrToBool(std::string_view text) {
  // Besides the words, the short forms 1, 0, t and f are taken, in either letter case.
  const std::string s = UUnicode::AsciiLowerCase(text);
  if (s == "true" || s == "1" || s == "t") return true;
  if (s == "false" || s == "0" || s == "f") return false;
  throw Exception("Invalid boolean value \"" + std::string(text) + "\"");
}

// Stricter than XmlStrToBool, as only the full words count; value is untouched on failure.
bool TryXmlStrToBool(std::string_view text, bool& value) {
  if (UUnicode::AsciiSameText(text, "true")) {
    value = true;
    return true;
  }
  if (UUnicode::AsciiSameText(text, "false")) {
    value = false;
    return true;
  }
  return false;
}

std::string XmlBoolToStr(bool value) { return value ? "1" : "0"; }

// ---------------------------------------------------------------------------
// Dates

std::string XmlDateTimeToStr(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  char buf[48];
  // The Z is a fixed ending; the time is not shifted to another zone.
  std::snprintf(buf, sizeof buf, "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
  return buf;
}

TDateTime XmlStrToDateTime(std::string_view text) {
  text = TrimSpace(text);
  std::size_t pos = 0;
  int year, month, day;
  // The length test must come before text[pos++], which reads the separator and steps over it.
  if (!ReadNumber(text, pos, 4, 4, year) || pos >= text.size() || text[pos++] != '-') return 0;
  if (!ReadNumber(text, pos, 1, 2, month) || pos >= text.size() || text[pos++] != '-') return 0;
  if (!ReadNumber(text, pos, 1, 2, day)) return 0;
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date)) return 0;
  double time = 0;
  // The time part is optional; a date alone yields a whole day number.
  if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
    ++pos;
    int hour, minute, second = 0;
    if (!ReadNumber(text, pos, 1, 2, hour) || pos >= text.size() || text[pos++] != ':') return 0;
    if (!ReadNumber(text, pos, 2, 2, minute)) return 0;
    double fraction = 0;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!ReadNumber(text, pos, 2, 2, second)) return 0;
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        double scale = 0.1;
        const std::size_t start = pos;
        // Each digit weighs a tenth of the one before: ".25" adds 0.2 and 0.05 seconds.
        while (pos < text.size() && IsDigit(text[pos])) {
          fraction += (text[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == start) return 0;
      }
    }
    if (!TryEncodeTime(hour, minute, second, 0, time)) return 0;
    // A day has 86400 seconds, which turns the fraction of a second into a fraction of a day.
    time += fraction / 86400.0;
    // The zone designator is accepted as written; times are kept as they stand.
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
      ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      ++pos;
      int zh, zm;
      if (!ReadNumber(text, pos, 2, 2, zh)) return 0;
      // The colon is optional, so +02:00 and +0200 both pass; the offset is only checked, not
      // applied.
      if (pos < text.size() && text[pos] == ':') ++pos;
      if (!ReadNumber(text, pos, 2, 2, zm) || zh > 23 || zm > 59) return 0;
    }
  }
  // Anything left over makes the whole text invalid, not just its tail.
  if (pos != text.size()) return 0;
  // Before day 0 the time still counts away from zero: day -2 at 06:00 is -2.25, not -1.75.
  return date >= 0 ? date + time : date - time;
}

bool TryXmlStrToDateTime(std::string_view text, TDateTime& value) {
  (void)text;
  (void)value;
  throw Exception("Not implemented: TryXmlStrToDateTime");
}

// ---------------------------------------------------------------------------
// String helpers

int XmlCharPos(char c, std::string_view text) {
  // Positions count from 1, so b in "abc" is at 2; a missing character gives -1, not 0.
  const std::size_t i = text.find(c);
  return i == std::string_view::npos ? -1 : static_cast<int>(i) + 1;
}

int LastCharPos(char c, std::string_view text) {
  const std::size_t i = text.rfind(c);
  return i == std::string_view::npos ? -1 : static_cast<int>(i) + 1;
}

void XmlSplitAtChar(char c, std::string& text, std::string& head) {
  const std::size_t i = text.find(c);
  // Without the character all of text becomes the head and text ends up empty, which is what stops
  // a caller's loop. Otherwise "1 2 3" split at a blank gives "1" and leaves "2 3".
  if (i == std::string::npos) {
    head.swap(text);
    text.clear();
    return;
  }
  head.assign(text, 0, i);
  text.erase(0, i + 1);
}

std::string XmlStripPrefix(std::string_view qualifiedName) {
  const std::size_t i = qualifiedName.find(':');
  return std::string(i == std::string_view::npos ? qualifiedName : qualifiedName.substr(i + 1));
}

void XmlNormalizeAttrValue(std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && (text[first] == '\r' || text[first] == '\n')) ++first;
  while (last > first && (text[last - 1] == '\r' || text[last - 1] == '\n')) --last;
  std::string out;
  out.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    const char c = text[i];
    // Tabs are dropped, not turned into blanks.
    if (c == '\t') continue;
    if (c == '\r' || c == '\n') {
      // A CR LF or LF CR pair is one line break.
      std::size_t j = i + 1;
      while (j < last && text[j] == '\t') ++j;
      // Only two different break characters form a pair, even with tabs between them: CR LF gives
      // one blank, LF LF gives two.
      if (j < last && (text[j] == '\r' || text[j] == '\n') && text[j] != c) i = j;
      out.push_back(' ');
      continue;
    }
    out.push_back(c);
  }
  text.swap(out);
}

uint32_t StrHashA(std::string_view text) {
  // Adds the low and high byte of each UTF-16 unit, so order does not matter: "ab" and "ba" both
  // give 195.
  uint32_t sum = 0;
  for (char16_t u : UUnicode::Utf8ToUtf16(text)) sum += (u & 0xFFu) + (u >> 8);
  return sum;
}

uint64_t StrHashB(std::string_view text) {
  // The arithmetic wraps at 32 bits, so the upper half of the result is always zero. The
  // multiplier changes after each unit, and an empty text gives 0.
  uint32_t hash = 0;
  uint32_t a = 63689;
  for (char16_t u : UUnicode::Utf8ToUtf16(text)) {
    hash = hash * a + u;
    a *= 378551u;
  }
  return hash;
}
