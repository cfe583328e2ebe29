/*
 * Offers text helpers that build new strings from views and leave their input untouched: trimming,
 * splitting, quoting, hex output, marker searches, padding, escaping and replacement. Most work on
 * bytes, while padding and dropping characters measure in UTF-16 units through UUnicode, and
 * escaping and case-insensitive matching decode code points. No state is kept between calls.
 */
#include "UStringUtil.h"

#include <algorithm>

#include "UUnicode.h"

namespace UStringUtil {

// The casts matter where char is signed: UTF-8 bytes from 0x80 up would be negative, compare below
// the blank and be trimmed away.
std::string Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

void SplitString(std::string_view text, char delimiter, std::vector<std::string>& list) {
  list.clear();
  // Trimming comes before splitting, so " a;b ; " with ';' gives "a", "b " and an empty last item.
  // A blank or TAB used as delimiter yields no empty items at the ends.
  const std::string whole = Trim(text);
  std::size_t start = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] == delimiter) {
      list.push_back(whole.substr(start, i - start));
      start = i + 1;
    }
  }
  list.push_back(whole.substr(start));
}

std::string DequoteString(std::string_view s, char q) {
  // The platform's dequoting: a leading quote starts a quoted text that ends at
  // the next single quote character, doubled quotes inside standing for one.
  std::string result;
  bool atEnd = s.empty();
  if (!s.empty() && s[0] == q) {
    std::size_t i = 1;
    while (i < s.size()) {
      if (s[i] == q) {
        if (i + 1 < s.size() && s[i + 1] == q) {
          result.push_back(q);
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      result.push_back(s[i++]);
    }
    atEnd = i >= s.size();
  }
  // The whole text comes back when nothing was dequoted or the quoted part ran to the end, unless
  // it has the quote at both ends. Text after a closing quote is dropped instead: 'ab'cd gives ab.
  if ((result.empty() || atEnd) && !s.empty() && (s.front() != q || s.back() != q)) result = std::string(s);

  if (!result.empty()) {
    // A quote left on one side only is removed. An unclosed 'ab was restored whole by the step
    // above and becomes ab here.
    const bool starts = result.front() == q, ends = result.back() == q;
    if (starts && !ends) result.erase(0, 1);
    else if (ends && !starts) result.pop_back();
  }
  if ((q == '"' && result == "\"\"") || (q == '\'' && result == "''")) result.clear();
  return result;
}

std::string UnquoteOnce(std::string_view text, char q) {
  if (text.size() < 2 || text.front() != q || text.back() != q) return std::string(text);
  std::string out;
  out.reserve(text.size() - 2);
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    out.push_back(text[i]);
    // The second half of a doubled quote is skipped, so "a""b" becomes a"b. The bound on i + 2
    // keeps the closing quote from counting as a second half.
    if (text[i] == q && i + 2 < text.size() && text[i + 1] == q) ++i;
  }
  return out;
}

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

std::string BytesToHex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Unsigned, because a negative char would shift to a negative index into digits. Byte 0xAB
    // gives index 10, then 11, hence "AB".
    auto b = static_cast<unsigned char>(c);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string SubstringAfter(std::string_view text, std::string_view marker) {
  std::size_t p = text.find(marker);
  return p == std::string_view::npos ? std::string() : std::string(text.substr(p + marker.size()));
}

std::string SubstringBefore(std::string_view text, std::string_view marker) {
  std::size_t p = text.find(marker);
  return p == std::string_view::npos ? std::string() : std::string(text.substr(0, p));
}

std::string SubstringBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
  // The end marker is sought only behind the first start marker: "]a[b]" between "[" and "]" gives
  // "b". If either marker is missing the result is empty.
  return SubstringBefore(SubstringAfter(text, startMarker), endMarker);
}

std::string PadLeft(std::string_view text, std::size_t width, char fill) {
  const std::size_t len = UUnicode::Utf16Length(text);
  // This test also keeps width - len from wrapping around, as both are unsigned. "7" padded to 3
  // with '0' gives "007".
  if (len >= width) return std::string(text);
  std::string out(width - len, fill);
  out += text;
  return out;
}

std::string LineBreaksToSpaces(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string EscapeControlChars(std::string_view text, bool keepLineBreaks) {
  // Beyond ASCII the text is decoded: a lone byte 0x80-0x9F is a C1 control
  // to a terminal that takes 8-bit controls (0x9B starts a sequence, as ESC [).
  const auto plain = [keepLineBreaks](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x20 && b < 0x7F) || (keepLineBreaks && (c == '\t' || c == '\r' || c == '\n'));
  };
  // Text of plain ASCII is returned without decoding; a single byte from 0x7F up sends the whole
  // text through the loop below.
  if (std::all_of(text.begin(), text.end(), plain)) return std::string(text);
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 8);
  const auto escaped = [&out](const char* prefix, unsigned value) {
    out += prefix;
    out += hex[(value >> 4) & 0xF];
    out += hex[value & 0xF];
  };
  UUnicode::ForEachChar(text, [&](char32_t cp, std::string_view bytes) {
    // Bytes that decode to nothing are shown each as it is, never passed on
    // raw; a U+FFFD written as such is a character like any other.
    if (cp == UUnicode::ReplacementChar && bytes != "\xEF\xBF\xBD") {
      for (const char b : bytes) escaped("\\x", static_cast<unsigned char>(b));
      return;
    }
    const bool lineBreak = cp == '\t' || cp == '\r' || cp == '\n';
    if (!UUnicode::IsControlChar(cp) || (keepLineBreaks && lineBreak)) {
      out += bytes;
      return;
    }
    // Two digits are enough for either form, since the C1 controls end at U+009F; the "00" in the
    // prefix supplies the upper half.
    escaped(cp < 0x80 ? "\\x" : "\\u00", static_cast<unsigned>(cp));
  });
  return out;
}

std::string DropLastChars(std::string_view text, std::size_t count) {
  const std::size_t len = UUnicode::Utf16Length(text);
  // Needed before the subtraction below, which would wrap around for a count above the length.
  if (count >= len) return std::string();
  return std::string(text.substr(0, UUnicode::Utf16ToByteOffset(text, len - count)));
}

std::string RemoveTrailingChar(std::string_view text, char c) {
  if (!text.empty() && text.back() == c) text.remove_suffix(1);
  return std::string(text);
}

} // namespace UStringUtil

namespace StrUtilsEx {

namespace {
// Length in bytes of the match of the pattern at pos, compared case-insensitively
// code point by code point; 0 when it does not match there.
std::size_t FoldedMatchAt(std::string_view text, std::size_t pos, std::string_view pattern) {
  const char *p = text.data() + pos, *pe = text.data() + text.size();
  const char *q = pattern.data(), *qe = q + pattern.size();
  while (q < qe) {
    if (p >= pe) return 0;
    char32_t a = UUnicode::DecodeUtf8(p, pe), b = UUnicode::DecodeUtf8(q, qe);
    // Equal code points match without folding; others must agree in upper case.
    if (a != b && UUnicode::ToUpper(a) != UUnicode::ToUpper(b)) return 0;
  }
  // Measured in the text, not the pattern, because the two cases of a letter can take different
  // numbers of UTF-8 bytes.
  return static_cast<std::size_t>(p - (text.data() + pos));
}
} // namespace

std::string StringReplaceEx(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                            int flags) {
  if (text.empty()) return std::string();
  if (oldPattern.empty()) return std::string(text);
  const bool all = flags & rfReplaceAll, ignoreCase = flags & rfIgnoreCase;
  struct Match {
    std::size_t pos, len;
  };
  // Matches are collected first so that the result can be allocated once at its exact size.
  // Replacing "-" by "--" in "a-b-c" finds two matches and reserves 5 - 1 + 2 - 1 + 2 = 7 bytes.
  std::vector<Match> matches;
  matches.reserve(32);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 0;
    if (ignoreCase) {
      len = FoldedMatchAt(text, i, oldPattern);
    } else if (text.compare(i, oldPattern.size(), oldPattern) == 0) {
      len = oldPattern.size();
    }
    if (len) {
      matches.push_back({i, len});
      if (!all) break;
      // Continuing behind the match keeps matches from overlapping, which the copying below relies
      // on: "aa" is found once in "aaa". Replacement text is never searched again.
      i += len;
    } else {
      ++i;
    }
  }
  if (matches.empty()) return std::string(text);
  std::size_t size = text.size();
  for (const Match& m : matches) size = size - m.len + newPattern.size();
  std::string out;
  out.reserve(size);
  std::size_t last = 0;
  for (const Match& m : matches) {
    out.append(text.substr(last, m.pos - last));
    out.append(newPattern);
    last = m.pos + m.len;
  }
  out.append(text.substr(last));
  return out;
}

// At least one letter A to F is required, so "12AB" passes while "1234", "12ab" and an empty text
// do not.
bool IsHexText(std::string_view text) {
  bool letter = false;
  for (char c : text) {
    if (c >= 'A' && c <= 'F') letter = true;
    else if (c < '0' || c > '9') return false;
  }
  return letter;
}

} // namespace StrUtilsEx
