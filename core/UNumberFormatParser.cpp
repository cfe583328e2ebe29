/*
 * Turns the many spellings of a number into plain number text in two steps: DetectFormat
 * classifies the text, and ToNumberText rewrites it by the format it is given. Neither step
 * remembers anything between calls; the decimal separator fixed at construction is the only state,
 * and it steers both. Each format has its own rewriting, after which all of them share the last
 * steps for separator, quotes and blanks.
 */
#include "UNumberFormatParser.h"

#include <charconv>
#include <cstdint>

#include "UException.h"
#include "UFormatSettings.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void ReplaceAll(std::string& text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
}

void RemoveAll(std::string& text, char c) { std::erase(text, c); }

bool IsTrueWord(const std::string& lowerTrimmed) {
  return lowerTrimmed == "true" || lowerTrimmed == "y" || lowerTrimmed == "yes" || lowerTrimmed == "是";
}

bool IsBooleanWord(const std::string& lowerTrimmed) {
  return IsTrueWord(lowerTrimmed) || lowerTrimmed == "false" || lowerTrimmed == "n" || lowerTrimmed == "no" ||
         lowerTrimmed == "否";
}

// The text after the wrapper's opening and without one closing parenthesis;
// a text without the wrapper is kept whole rather than lost.
std::string Unwrap(std::string_view text, std::string_view opening) {
  const std::string trimmed = UStringUtil::Trim(text);
  const std::size_t p = trimmed.find(opening);
  // "NumberInt(42)" gives "42". Quotes inside the parentheses stay here; ToNumberText takes them
  // off at its end.
  if (p == std::string::npos) return trimmed;
  std::string inner = trimmed.substr(p + opening.size());
  if (!inner.empty() && inner.back() == ')') inner.pop_back();
  return inner;
}

std::string HexToDecimal(std::string_view text) {
  const std::string trimmed = UStringUtil::Trim(text);
  uint64_t value = 0;
  auto r = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value, 16);
  // from_chars stops at the first character that is no hex digit, so the end check is what refuses
  // "1G". A value beyond 64 bits is refused through the error code. "FF" gives "255".
  if (trimmed.empty() || r.ec != std::errc() || r.ptr != trimmed.data() + trimmed.size())
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  // The largest 64-bit value has 20 digits, so it fits. to_chars writes no terminating zero, hence
  // the explicit end.
  char buf[24];
  auto w = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, w.ptr);
}

} // namespace

std::string NumberFormatName(TNumberFormat format) {
  switch (format) {
  case nfUndefined: return "nfUndefined";
  case nfNethedland: return "nfNethedland";
  case nfBoolean: return "nfBoolean";
  case nfHex: return "nfHex";
  case nfDollar: return "nfDollar";
  case nfNumberInt: return "nfNumberInt";
  case nfNumberLong: return "nfNumberLong";
  case nfNormal: return "nfNormal";
  }
  // Reached only by a value outside the enum, which shows as its number.
  return std::to_string(static_cast<int>(format));
}

// The separator is read once here; a later change of the settings does not reach this parser.
TNumberFormatParser::TNumberFormatParser() : TNumberFormatParser(TFormatSettings::Default().DecimalSeparator) {}

TNumberFormatParser::TNumberFormatParser(char decimalSeparator) : FDecimalSeparator(decimalSeparator) {}

TNumberFormat TNumberFormatParser::DetectFormat(std::string_view text) const {
  // Tested first, so a trailing minus decides even without a comma, as in "12.50-".
  if (EndsWith(text, "-")) return nfNethedland;
  const std::size_t comma = text.find(',');
  if (comma != std::string_view::npos) {
    const std::string_view before = text.substr(0, comma), after = text.substr(comma + 1);
    const std::size_t afterLength = UUnicode::Utf16Length(after);
    // Three characters after the comma may be a thousands group: "1,234" counts as a decimal comma
    // only where the separator is a comma, while "0,125" always does. Any other length, as in
    // "12,5", means a decimal comma unless a second comma follows, so "1,234,567" goes on to the
    // tests below.
    if (!after.empty() &&
        ((afterLength == 3 && (before == "0" || FDecimalSeparator == ',')) ||
         (afterLength != 3 && after.find(',') == std::string_view::npos)))
      return nfNethedland;
  }
  const std::string trimmed = UStringUtil::Trim(text);
  // "1" and "0" are not among the words, so a column of them is not detected as boolean.
  if (IsBooleanWord(UUnicode::LowerCase(trimmed))) return nfBoolean;
  if (StrUtilsEx::IsHexText(text)) return nfHex;
  if (StartsWith(trimmed, "$") || StartsWith(trimmed, "US$")) return nfDollar;
  if (StartsWith(trimmed, "NumberInt")) return nfNumberInt;
  if (StartsWith(trimmed, "NumberLong")) return nfNumberLong;
  return nfNormal;
}

std::string TNumberFormatParser::ToNumberText(std::string_view text, TNumberFormat format,
                                              std::string_view target) const {
  const bool db = target == "DB";
  std::string result;
  switch (format) {
  // With a point as separator, "1.234,50-" becomes "-1.234,50", then "-1234,50" and at last
  // "-1234.50". The points must go before the comma turns into one, or both marks would look
  // alike.
  case nfNethedland: {
    result.assign(text);
    // A trailing minus sign goes to the front; a database reads no other form.
    if (EndsWith(result, "-")) {
      result.pop_back();
      result.insert(result.begin(), '-');
    }
    if (db && FDecimalSeparator == ',') break;
    // Points are thousands separators only beside a decimal comma: "12.50-" keeps its point.
    if (result.find(',') != std::string::npos) RemoveAll(result, '.');
    ReplaceAll(result, ',', '.');
    break;
  }
  // "Yes" gives "1"; a word that is not known as true, or an empty text, gives "0".
  case nfBoolean: {
    const std::string word = UUnicode::LowerCase(UStringUtil::Trim(text));
    // Numbers already in a boolean column stay what they are.
    if (word == "1" || word == "0") result = word;
    else result.assign(1, IsTrueWord(word) ? '1' : '0');
    break;
  }
  case nfHex: result = HexToDecimal(text); break;
  case nfDollar: {
    // "US$12" becomes "12"; a text without a dollar sign is kept whole.
    const std::size_t p = text.find('$');
    result.assign(p == std::string_view::npos ? text : text.substr(p + 1));
    break;
  }
  case nfNumberInt: result = Unwrap(text, "NumberInt("); break;
  case nfNumberLong: result = Unwrap(text, "NumberLong("); break;
  case nfNormal:
  case nfUndefined:
    // For a database with a decimal comma "12.5" becomes "12,5"; otherwise commas count as
    // grouping, and "1,234,567" becomes "1234567".
    result.assign(text);
    if (db && FDecimalSeparator == ',') ReplaceAll(result, '.', ',');
    else RemoveAll(result, ',');
    break;
  }
  // A blank is not put in as decimal mark, since it would split "12.5" in two.
  if (db && FDecimalSeparator != ',' && FDecimalSeparator != ' ') ReplaceAll(result, '.', FDecimalSeparator);
  const std::string unquoted = UStringUtil::UnquoteOnce(result, '\'');
  // Trimming comes last so that blanks from inside the quotes go too.
  return UStringUtil::Trim(UStringUtil::UnquoteOnce(unquoted, '"'));
}
