#include "UNumberFormatRenderer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "UDateTime.h"
#include "UFormatSettings.h"
#include "UUnicode.h"

namespace {

using UUnicode::AsciiLowerChar;
using UUnicode::AsciiSameText;

enum class TTok {
  Literal,
  Digit,     // "0", "#" or "?" in Ch
  Point,
  Comma,
  Percent,
  Exp,       // "E+" or "E-": the sign in Ch
  Slash,     // Count: a fixed denominator, 0 for placeholders
  At,
  General,
  Year,
  Month,     // also minutes until the section is typed
  Minute,
  Day,
  Hour,
  Second,
  SubSecond, // ".0" to ".000" after seconds: Count digits
  AmPm,      // Text: the morning text, Text2: the afternoon text
  ElapsedH,
  ElapsedM,
  ElapsedS,
};

struct TToken {
  TToken(TTok kind, std::string text = {}, std::string text2 = {}, int count = 0, char ch = 0)
      : Kind(kind), Text(std::move(text)), Text2(std::move(text2)), Count(count), Ch(ch) {}
  TTok Kind;
  std::string Text;
  std::string Text2;
  int Count = 0;
  char Ch = 0;
};

enum class TCond { None, Lt, Le, Gt, Ge, Eq, Ne };

struct TSection {
  std::vector<TToken> Tokens;
  TCond Cond = TCond::None;
  double CondValue = 0;
  bool IsDate = false;
  bool HasAt = false;
  // A locale tag naming the system's long date ($-F800) or time ($-F400):
  // the section shows that form, whatever it holds besides.
  enum { NoSystemForm, SystemDate, SystemTime } SystemForm = NoSystemForm;
};

bool IsDigitPlaceholder(char c) { return c == '0' || c == '#' || c == '?'; }

// Length of the UTF-8 sequence that starts with the byte (1 for a stray byte).
size_t CodePointLength(std::string_view s, size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - at);
}

void AddLiteral(std::vector<TToken>& tokens, std::string_view text) {
  if (!tokens.empty() && tokens.back().Kind == TTok::Literal)
    tokens.back().Text.append(text);
  else
    tokens.push_back({TTok::Literal, std::string(text)});
}

bool StartsWithNoCase(std::string_view s, size_t at, std::string_view word) {
  return s.size() - at >= word.size() && AsciiSameText(s.substr(at, word.size()), word);
}

size_t RunLength(std::string_view s, size_t at, char lower) {
  size_t n = 0;
  while (at + n < s.size() && AsciiLowerChar(s[at + n]) == lower) ++n;
  return n;
}

// "[...]": an elapsed time, a condition, a locale tag with its currency text,
// or a colour (and anything else), which shows nothing.
void ParseBracket(std::string_view inner, TSection& section) {
  if (inner.empty()) return;
  const char first = AsciiLowerChar(inner[0]);
  if ((first == 'h' || first == 'm' || first == 's') && RunLength(inner, 0, first) == inner.size()) {
    const TTok kind = first == 'h' ? TTok::ElapsedH : first == 'm' ? TTok::ElapsedM : TTok::ElapsedS;
    section.Tokens.push_back({kind, {}, {}, static_cast<int>(inner.size())});
    return;
  }
  if (inner[0] == '$') {
    const size_t dash = inner.find('-', 1);
    const std::string_view currency = inner.substr(1, dash == std::string_view::npos ? inner.npos : dash - 1);
    if (!currency.empty()) AddLiteral(section.Tokens, currency);
    if (dash != std::string_view::npos) {
      const std::string_view locale = inner.substr(dash + 1);
      if (AsciiSameText(locale, "F800")) section.SystemForm = TSection::SystemDate;
      else if (AsciiSameText(locale, "F400")) section.SystemForm = TSection::SystemTime;
    }
    return;
  }
  if (first == '<' || first == '>' || first == '=') {
    size_t at = 1;
    TCond cond = TCond::Eq;
    if (inner[0] == '<' && inner.size() > 1 && inner[1] == '=') cond = TCond::Le, at = 2;
    else if (inner[0] == '<' && inner.size() > 1 && inner[1] == '>') cond = TCond::Ne, at = 2;
    else if (inner[0] == '>' && inner.size() > 1 && inner[1] == '=') cond = TCond::Ge, at = 2;
    else if (inner[0] == '<') cond = TCond::Lt;
    else if (inner[0] == '>') cond = TCond::Gt;
    while (at < inner.size() && inner[at] == ' ') ++at;
    double value = 0;
    const char* begin = inner.data() + at;
    const char* end = inner.data() + inner.size();
    if (begin < end && *begin == '+') ++begin;
    if (std::from_chars(begin, end, value).ec == std::errc()) {
      section.Cond = cond;
      section.CondValue = value;
    }
  }
}

// The code of the system's long date or time: the program's fixed settings,
// with the minutes the settings write "nn" as "mm".
std::string SystemFormCode(bool date) {
  const TFormatSettings& fs = TFormatSettings::Default();
  if (date) return fs.LongDateFormat;
  std::string code = fs.LongTimeFormat;
  for (size_t at = code.find("nn"); at != std::string::npos; at = code.find("nn", at)) code.replace(at, 2, "mm");
  return code;
}

TSection ParseSection(std::string_view s) {
  TSection section;
  std::vector<TToken>& t = section.Tokens;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const char lower = AsciiLowerChar(c);
    if (c == '"') {
      const size_t close = s.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? s.size() : close;
      if (end > i + 1) AddLiteral(t, s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 < s.size()) AddLiteral(t, s.substr(i + 1, CodePointLength(s, i + 1)));
      i += 1 + (i + 1 < s.size() ? CodePointLength(s, i + 1) : 0);
    } else if (c == '_') {
      // The width of the next character: one space stands for it.
      AddLiteral(t, " ");
      i += 1 + (i + 1 < s.size() ? CodePointLength(s, i + 1) : 0);
    } else if (c == '*') {
      i += 1 + (i + 1 < s.size() ? CodePointLength(s, i + 1) : 0);
    } else if (c == '[') {
      const size_t close = s.find(']', i + 1);
      if (close == std::string_view::npos) {
        AddLiteral(t, s.substr(i));
        break;
      }
      ParseBracket(s.substr(i + 1, close - i - 1), section);
      i = close + 1;
    } else if (IsDigitPlaceholder(c)) {
      t.push_back({TTok::Digit, {}, {}, 0, c});
      ++i;
    } else if (c == '.') {
      t.push_back({TTok::Point, "."});
      ++i;
    } else if (c == ',') {
      t.push_back({TTok::Comma, ","});
      ++i;
    } else if (c == '%') {
      t.push_back({TTok::Percent, "%"});
      ++i;
    } else if (lower == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      t.push_back({TTok::Exp, std::string(s.substr(i, 2)), {}, 0, s[i + 1]});
      i += 2;
    } else if (c == '/') {
      // A denominator written in digits is fixed.
      size_t end = i + 1;
      while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
      int denominator = 0;
      if (end > i + 1 && s[i + 1] != '0') std::from_chars(s.data() + i + 1, s.data() + end, denominator);
      if (denominator > 0) {
        t.push_back({TTok::Slash, std::string(s.substr(i, end - i)), {}, denominator});
        i = end;
      } else {
        t.push_back({TTok::Slash, "/"});
        ++i;
      }
    } else if (c == '@') {
      t.push_back({TTok::At});
      section.HasAt = true;
      ++i;
    } else if (StartsWithNoCase(s, i, "General")) {
      t.push_back({TTok::General});
      i += 7;
    } else if (StartsWithNoCase(s, i, "AM/PM")) {
      t.push_back({TTok::AmPm, std::string(s.substr(i, 2)), std::string(s.substr(i + 3, 2))});
      i += 5;
    } else if (StartsWithNoCase(s, i, "A/P")) {
      t.push_back({TTok::AmPm, std::string(s.substr(i, 1)), std::string(s.substr(i + 2, 1))});
      i += 3;
    } else if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') {
      const size_t n = RunLength(s, i, lower);
      const TTok kind = lower == 'y' ? TTok::Year : lower == 'm' ? TTok::Month : lower == 'd' ? TTok::Day
                      : lower == 'h' ? TTok::Hour : TTok::Second;
      t.push_back({kind, std::string(s.substr(i, n)), {}, static_cast<int>(n)});
      i += n;
    } else {
      const size_t n = CodePointLength(s, i);
      AddLiteral(t, s.substr(i, n));
      i += n;
    }
  }
  if (section.SystemForm != TSection::NoSystemForm) {
    std::string code = SystemFormCode(section.SystemForm == TSection::SystemDate);
    // A time asked for on the 12-hour clock keeps its AM/PM after the fixed form.
    if (section.SystemForm == TSection::SystemTime) {
      const auto marker = std::find_if(t.begin(), t.end(), [](const TToken& token) { return token.Kind == TTok::AmPm; });
      if (marker != t.end()) code += " " + marker->Text + "/" + marker->Text2;
    }
    TSection system = ParseSection(code);
    system.Cond = section.Cond;
    system.CondValue = section.CondValue;
    return system;
  }
  for (const TToken& token : t)
    if (token.Kind >= TTok::Year) section.IsDate = true;
  if (!section.IsDate) return section;

  // In a date section "m" next to hours or seconds means minutes, ".0" after
  // seconds is a fraction of a second, and the number signs are text.
  auto isPart = [](const TToken& token) { return token.Kind >= TTok::Year && token.Kind != TTok::AmPm; };
  std::vector<TTok> next(t.size(), TTok::Literal);
  for (size_t k = t.size(); k-- > 1;) next[k - 1] = isPart(t[k]) ? t[k].Kind : next[k];
  TTok before = TTok::Literal;
  for (size_t k = 0; k < t.size(); ++k) {
    const TTok kind = t[k].Kind;
    if (kind == TTok::Month && t[k].Count <= 2 &&
        (before == TTok::Hour || before == TTok::ElapsedH || next[k] == TTok::Second || next[k] == TTok::ElapsedS))
      t[k].Kind = TTok::Minute;
    if (isPart(t[k])) before = kind;
  }
  std::vector<TToken> typed;
  for (size_t k = 0; k < t.size(); ++k) {
    TToken& token = t[k];
    if (token.Kind == TTok::Point && k + 1 < t.size() && t[k + 1].Kind == TTok::Digit && t[k + 1].Ch == '0') {
      int n = 0;
      while (k + 1 < t.size() && t[k + 1].Kind == TTok::Digit && t[k + 1].Ch == '0') ++n, ++k;
      typed.push_back({TTok::SubSecond, {}, {}, std::min(n, 3)});
    } else if (token.Kind == TTok::Digit) {
      AddLiteral(typed, std::string(1, token.Ch));
    } else if (token.Kind == TTok::General || token.Kind == TTok::At) {
      // Nothing of a number's text belongs in a date.
    } else if (token.Kind < TTok::Year) {
      AddLiteral(typed, token.Text);
    } else {
      typed.push_back(std::move(token));
    }
  }
  t = std::move(typed);
  return section;
}

std::vector<TSection> ParseCode(std::string_view code) {
  std::vector<TSection> sections;
  size_t start = 0;
  size_t i = 0;
  while (i <= code.size()) {
    if (i == code.size() || code[i] == ';') {
      sections.push_back(ParseSection(code.substr(start, i - start)));
      if (sections.size() == 4 || i == code.size()) break;
      start = ++i;
      continue;
    }
    if (code[i] == '"') {
      const size_t close = code.find('"', i + 1);
      i = close == std::string_view::npos ? code.size() : close + 1;
    } else if (code[i] == '[') {
      const size_t close = code.find(']', i + 1);
      i = close == std::string_view::npos ? code.size() : close + 1;
    } else if (code[i] == '\\' || code[i] == '_' || code[i] == '*') {
      i = std::min(code.size(), i + 2);
    } else {
      ++i;
    }
  }
  return sections;
}

// ---------------------------------------------------------------------------
// Decimal digits

// The value (not negative) rounded half away from zero to the decimals, from
// its 15 significant digits as the spreadsheet programs keep them: the
// integer digits without leading zeros ("" for 0) and exactly `decimals`
// fraction digits.
void RoundDecimal(double value, int decimals, std::string& integer, std::string& fraction) {
  integer.clear();
  fraction.assign(static_cast<size_t>(decimals), '0');
  if (!(value > 0) || !std::isfinite(value)) return;
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  std::string_view text(buffer, static_cast<size_t>(r.ptr - buffer));
  const size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  // The number is 0.digits * 10^(exponent + 1).
  int pointAt = exponent + 1;
  const int keep = pointAt + decimals;
  if (keep < 0) return;
  if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      int k = keep - 1;
      while (k >= 0 && digits[static_cast<size_t>(k)] == '9') digits[static_cast<size_t>(k--)] = '0';
      if (k >= 0)
        ++digits[static_cast<size_t>(k)];
      else
        digits.insert(digits.begin(), '1'), ++pointAt;
    }
  }
  if (pointAt > 0) {
    if (static_cast<int>(digits.size()) < pointAt) digits.append(static_cast<size_t>(pointAt) - digits.size(), '0');
    integer = digits.substr(0, static_cast<size_t>(pointAt));
    digits.erase(0, static_cast<size_t>(pointAt));
  } else {
    digits.insert(0, static_cast<size_t>(-pointAt), '0');
  }
  for (size_t k = 0; k < fraction.size() && k < digits.size(); ++k) fraction[k] = digits[k];
  const size_t nonzero = integer.find_first_not_of('0');
  integer.erase(0, nonzero == std::string::npos ? integer.size() : nonzero);
}

bool AllZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

// The decimal exponent of the value's 15 significant digits (value > 0).
int DecimalExponent(double value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  const std::string_view text(buffer, static_cast<size_t>(r.ptr - buffer));
  const size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  return exponent;
}

double Pow10(int n) { return std::pow(10.0, n); }

// value * 10^n in two steps, so that neither factor leaves the double range
// for a value near its ends.
double Scale10(double value, int n) { return value * Pow10(n / 2) * Pow10(n - n / 2); }

// Digits for the placeholders of one group (the integer part, a numerator, an
// exponent), which the renderer hands out from the right; the leftmost
// placeholder takes every digit left over.
class TDigitFeed {
public:
  TDigitFeed(std::string digits, int placeholders, bool grouping)
      : FDigits(std::move(digits)), FPlaceholders(placeholders), FGrouping(grouping) {}

  // The text of placeholder `index` (0 = leftmost).
  void Emit(int index, char placeholder, std::string& out) const {
    const int len = static_cast<int>(FDigits.size());
    const int pos = FPlaceholders - 1 - index;
    const int from = index == 0 ? std::max(len - 1, pos) : pos;
    for (int p = from; p >= pos; --p) {
      if (p < len) {
        out += FDigits[static_cast<size_t>(len - 1 - p)];
      } else if (placeholder == '0') {
        out += '0';
      } else {
        if (placeholder == '?') out += ' ';
        continue;
      }
      if (FGrouping && p > 0 && p % 3 == 0) out += ',';
    }
  }

private:
  std::string FDigits;
  int FPlaceholders;
  bool FGrouping;
};

// ---------------------------------------------------------------------------
// Numbers

struct TLayout {
  int IntDigits = 0;   // placeholders before the point (or the exponent)
  int DecDigits = 0;   // after the point, before the exponent
  int ExpDigits = 0;
  bool Grouping = false;
  int Scale = 0;       // scaling commas
  int Percent = 0;
  bool HashInteger = false;
  int ExpIndex = -1;
  int SlashIndex = -1;
};

TLayout Analyse(const std::vector<TToken>& t) {
  TLayout l;
  bool afterPoint = false, afterExp = false;
  size_t firstDigit = t.size(), lastDigit = 0;
  for (size_t k = 0; k < t.size(); ++k)
    if (t[k].Kind == TTok::Digit) firstDigit = std::min(firstDigit, k), lastDigit = k;
  for (size_t k = 0; k < t.size(); ++k) {
    const TToken& token = t[k];
    switch (token.Kind) {
    case TTok::Digit:
      if (afterExp)
        ++l.ExpDigits;
      else if (afterPoint)
        ++l.DecDigits;
      else {
        ++l.IntDigits;
        if (token.Ch == '#') l.HashInteger = true;
      }
      break;
    case TTok::Point:
      if (!afterExp) afterPoint = true;
      break;
    case TTok::Exp:
      if (l.ExpIndex < 0) l.ExpIndex = static_cast<int>(k), afterExp = true;
      break;
    case TTok::Percent: ++l.Percent; break;
    case TTok::Slash:
      if (l.SlashIndex < 0) l.SlashIndex = static_cast<int>(k);
      break;
    case TTok::Comma: {
      // A comma with no digit after it scales by a thousand; one between
      // integer digits groups them.
      const bool digitAfter = k < lastDigit, digitBefore = k > firstDigit && firstDigit < t.size();
      if (!digitAfter && digitBefore)
        ++l.Scale;
      else if (digitBefore && !afterPoint && !afterExp)
        l.Grouping = true;
      break;
    }
    default: break;
    }
  }
  return l;
}

// What a number's tokens show beside its digits, alike in every number
// layout: percent, literal texts (a fixed denominator's or exponent's text
// where the layout takes it as it stands), and General or @ as the value's
// General text. Any other token shows nothing.
void EmitOtherToken(const TToken& token, double a, std::string& out) {
  switch (token.Kind) {
  case TTok::Percent: out += '%'; break;
  case TTok::Slash:
  case TTok::Exp:
  case TTok::Literal: out += token.Text; break;
  case TTok::General:
  case TTok::At: out += TNumberFormatRenderer::GeneralText(a); break;
  default: break;
  }
}

std::string RenderScientific(double a, const std::vector<TToken>& t, const TLayout& l, bool& nonzero) {
  int exponent = 0;
  std::string integer, fraction;
  const int intDigits = l.IntDigits;
  if (a > 0) {
    const int e10 = DecimalExponent(a);
    const bool engineering = l.HashInteger && intDigits > 1;
    auto pick = [&](int e) {
      if (engineering) return static_cast<int>(std::floor(static_cast<double>(e) / intDigits)) * intDigits;
      return e - intDigits + 1;
    };
    exponent = pick(e10);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const double mantissa = Scale10(a, -exponent);
      RoundDecimal(mantissa, l.DecDigits, integer, fraction);
      // Rounding up may add a digit (9.999 to 10.00): take the next exponent.
      if (static_cast<int>(integer.size()) <= intDigits) break;
      exponent = engineering ? exponent + intDigits : exponent + 1;
    }
  } else {
    fraction.assign(static_cast<size_t>(l.DecDigits), '0');
  }
  nonzero = !AllZero(integer) || !AllZero(fraction);
  if (!nonzero) exponent = 0;
  std::string expText = std::to_string(std::abs(exponent));
  const TDigitFeed intFeed(integer, intDigits, l.Grouping);
  const TDigitFeed expFeed(expText, l.ExpDigits, false);
  std::string out;
  int intIndex = 0, decIndex = 0, expIndex = 0;
  bool afterPoint = false, afterExp = false;
  for (const TToken& token : t) {
    switch (token.Kind) {
    case TTok::Digit:
      if (afterExp)
        expFeed.Emit(expIndex++, token.Ch, out);
      else if (afterPoint)
        out += fraction[static_cast<size_t>(decIndex++)];
      else
        intFeed.Emit(intIndex++, token.Ch, out);
      break;
    case TTok::Point:
      if (!afterExp) afterPoint = true;
      out += '.';
      break;
    case TTok::Exp:
      afterExp = true;
      out += token.Text[0];
      if (exponent < 0)
        out += '-';
      else if (token.Ch == '+')
        out += '+';
      break;
    default: EmitOtherToken(token, a, out); break;
    }
  }
  return out;
}

// The nearest fraction with a denominator below maxDenominator + 1; the
// smallest denominator wins a tie.
void NearestFraction(double f, int maxDenominator, int64_t& numerator, int64_t& denominator) {
  numerator = 0;
  denominator = 1;
  double best = f;
  for (int64_t d = 1; d <= maxDenominator; ++d) {
    const auto n = static_cast<int64_t>(std::floor(f * static_cast<double>(d) + 0.5));
    const double error = std::fabs(f - static_cast<double>(n) / static_cast<double>(d));
    if (error < best - 1e-12) {
      best = error;
      numerator = n;
      denominator = d;
      if (error == 0) break;
    }
  }
}

std::string RenderFraction(double a, const std::vector<TToken>& t, const TLayout& l, bool& nonzero) {
  const size_t slash = static_cast<size_t>(l.SlashIndex);
  // The numerator is the run of placeholders right before the slash; digits
  // before it (with something between) are the integer part.
  size_t numStart = slash;
  while (numStart > 0 && t[numStart - 1].Kind == TTok::Digit) --numStart;
  int integerPlaceholders = 0;
  for (size_t k = 0; k < numStart; ++k)
    if (t[k].Kind == TTok::Digit) ++integerPlaceholders;
  size_t denEnd = slash + 1;
  while (denEnd < t.size() && t[denEnd].Kind == TTok::Digit) ++denEnd;
  const int numPlaceholders = static_cast<int>(slash - numStart);
  const int denPlaceholders = static_cast<int>(denEnd - slash - 1);

  const bool withInteger = integerPlaceholders > 0;
  double whole = withInteger ? std::floor(a) : 0;
  const double f = a - whole;
  int64_t numerator = 0, denominator = 1;
  if (f >= 1e9) {
    // A numerator past the digits a double holds: there is no fraction to show.
    nonzero = true;
    return TNumberFormatRenderer::GeneralText(a);
  }
  if (t[slash].Count > 0) {
    denominator = t[slash].Count;
    numerator = static_cast<int64_t>(std::floor(f * static_cast<double>(denominator) + 0.5));
  } else {
    const int digits = std::clamp(denPlaceholders, 1, 5);
    NearestFraction(f, static_cast<int>(Pow10(digits)) - 1, numerator, denominator);
  }
  if (withInteger && numerator == denominator) whole += 1, numerator = 0;
  nonzero = whole != 0 || numerator != 0;

  std::string integer, unused;
  RoundDecimal(whole, 0, integer, unused);
  // Without a fraction the integer shows, 0 too, and the fraction's place is blank.
  const bool blankFraction = withInteger && numerator == 0;
  if (blankFraction && integer.empty()) integer = "0";
  const TDigitFeed intFeed(integer, integerPlaceholders, l.Grouping);
  const TDigitFeed numFeed(std::to_string(numerator), numPlaceholders, false);
  const std::string denText = std::to_string(denominator);

  std::string out;
  int intIndex = 0, numIndex = 0;
  for (size_t k = 0; k < t.size(); ++k) {
    const TToken& token = t[k];
    if (k >= numStart && k < denEnd) {
      if (blankFraction) {
        const size_t width = token.Kind == TTok::Slash ? token.Text.size() : 1;
        out.append(width, ' ');
        continue;
      }
      if (k < slash) {
        numFeed.Emit(numIndex++, token.Ch, out);
      } else if (k == slash) {
        out += token.Kind == TTok::Slash && token.Count > 0 ? token.Text : "/" + denText;
      } else {
        // Denominator placeholders beyond its digits pad on the right.
        const size_t at = k - slash - 1;
        if (at >= denText.size() && token.Ch == '?') out += ' ';
        else if (at >= denText.size() && token.Ch == '0') out += '0';
      }
      continue;
    }
    switch (token.Kind) {
    case TTok::Digit:
      if (k < numStart) intFeed.Emit(intIndex++, token.Ch, out);
      else out += token.Ch;
      break;
    case TTok::Point: out += '.'; break;
    default: EmitOtherToken(token, a, out); break;
    }
  }
  return out;
}

std::string RenderPlain(double a, const std::vector<TToken>& t, const TLayout& l, bool& nonzero) {
  std::string integer, fraction;
  RoundDecimal(a, l.DecDigits, integer, fraction);
  nonzero = !integer.empty() || !AllZero(fraction);
  // Trailing zeros of "#" decimals go, those of "?" decimals become spaces.
  std::vector<char> decimals;
  {
    bool afterPoint = false;
    for (const TToken& token : t) {
      if (token.Kind == TTok::Point) afterPoint = true;
      if (afterPoint && token.Kind == TTok::Digit) decimals.push_back(token.Ch);
    }
  }
  for (size_t k = decimals.size(); k-- > 0;) {
    if (fraction[k] != '0' || decimals[k] == '0') break;
    fraction[k] = decimals[k] == '?' ? ' ' : '\0';
  }
  const TDigitFeed intFeed(integer, l.IntDigits, l.Grouping);
  std::string out;
  int intIndex = 0, decIndex = 0;
  bool afterPoint = false;
  for (const TToken& token : t) {
    switch (token.Kind) {
    case TTok::Digit:
      if (afterPoint) {
        const char c = fraction[static_cast<size_t>(decIndex++)];
        if (c) out += c;
      } else {
        intFeed.Emit(intIndex++, token.Ch, out);
      }
      break;
    case TTok::Point:
      // Without a placeholder before the point its integer digits still
      // show, right before it (".0" shows 45.62 as 45.6).
      if (!afterPoint && l.IntDigits == 0) out += integer;
      afterPoint = true;
      out += '.';
      break;
    default: EmitOtherToken(token, a, out); break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Dates and times

const char* const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char* const DayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string Padded(int64_t n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

// The latest serial either date system shows: 31 December 9999.
constexpr double MaxSerial1900 = 2958466;
constexpr double MaxSerial1904 = 2958466 - 1462;

std::string RenderDate(double value, const TSection& section, bool date1904) {
  const double limit = date1904 ? MaxSerial1904 : MaxSerial1900;
  if (value < 0 || value >= limit) return TNumberFormatRenderer::GeneralText(value);
  const std::vector<TToken>& t = section.Tokens;
  int precision = 0;
  bool twelveHour = false;
  for (const TToken& token : t) {
    if (token.Kind == TTok::SubSecond) precision = std::max(precision, token.Count);
    if (token.Kind == TTok::AmPm) twelveHour = true;
  }
  // The value is rounded to the smallest unit shown, then cut into parts.
  const int64_t perSecond = static_cast<int64_t>(Pow10(precision));
  const int64_t perDay = 86400 * perSecond;
  const auto ticks = static_cast<int64_t>(std::floor(value * static_cast<double>(perDay) + 0.5));
  const int64_t days = ticks / perDay;
  const int64_t timeTicks = ticks % perDay;
  const int64_t secondsOfDay = timeTicks / perSecond;
  const int64_t subSecond = timeTicks % perSecond;
  const int hour = static_cast<int>(secondsOfDay / 3600);
  const int minute = static_cast<int>(secondsOfDay / 60 % 60);
  const int second = static_cast<int>(secondsOfDay % 60);
  const int64_t totalSeconds = ticks / perSecond;

  int year = 1900, month = 1, day = 0;
  if (date1904 || days > 60 || (days > 0 && days < 60)) {
    // The 1900 system counts a 29 February 1900: serials before it are one
    // day later than the days since 30 December 1899.
    const TDateTimeParts parts =
        DecodeDateTime(static_cast<double>(date1904 ? days + 1462 : days < 60 ? days + 1 : days));
    year = parts.Year, month = parts.Month, day = parts.Day;
  } else if (days == 60) {
    month = 2, day = 29;
  }
  // 0 = Sunday; 1 January 1904 was a Friday, and serial 1 of the 1900 system
  // is a Sunday there.
  const int weekday = static_cast<int>((days + (date1904 ? 5 : 6)) % 7);

  std::string out;
  for (const TToken& token : t) {
    switch (token.Kind) {
    case TTok::Year: out += token.Count <= 2 ? Padded(year % 100, 2) : Padded(year, 4); break;
    case TTok::Month:
      if (token.Count <= 2) out += Padded(month, token.Count);
      else if (token.Count == 3) out += std::string(MonthNames[month - 1], 3);
      else if (token.Count == 4) out += MonthNames[month - 1];
      else out += MonthNames[month - 1][0];
      break;
    case TTok::Day:
      if (token.Count <= 2) out += Padded(day, token.Count);
      else if (token.Count == 3) out += std::string(DayNames[weekday], 3);
      else out += DayNames[weekday];
      break;
    case TTok::Hour: {
      int h = hour;
      if (twelveHour) h = hour % 12 == 0 ? 12 : hour % 12;
      out += Padded(h, std::min(token.Count, 2));
      break;
    }
    case TTok::Minute: out += Padded(minute, std::min(token.Count, 2)); break;
    case TTok::Second: out += Padded(second, std::min(token.Count, 2)); break;
    case TTok::SubSecond:
      out += '.';
      out += Padded(subSecond, precision).substr(0, static_cast<size_t>(token.Count));
      break;
    case TTok::AmPm: out += hour < 12 ? token.Text : token.Text2; break;
    case TTok::ElapsedH: out += Padded(totalSeconds / 3600, token.Count); break;
    case TTok::ElapsedM: out += Padded(totalSeconds / 60, token.Count); break;
    case TTok::ElapsedS: out += Padded(totalSeconds, token.Count); break;
    case TTok::Literal: out += token.Text; break;
    default: break;
    }
  }
  return out;
}

bool Matches(TCond cond, double value, double limit) {
  switch (cond) {
  case TCond::Lt: return value < limit;
  case TCond::Le: return value <= limit;
  case TCond::Gt: return value > limit;
  case TCond::Ge: return value >= limit;
  case TCond::Eq: return value == limit;
  case TCond::Ne: return value != limit;
  default: return true;
  }
}

std::string RenderSection(double value, const TSection& section, bool showSign, bool date1904) {
  if (section.IsDate) return RenderDate(value, section, date1904);
  const std::vector<TToken>& t = section.Tokens;
  const TLayout l = Analyse(t);
  double a = std::fabs(value) * Pow10(2 * l.Percent) / Pow10(3 * l.Scale);
  // Percent signs can take a finite value past the double range: no digits
  // stand for it, so it shows as General does.
  if (!std::isfinite(a)) return TNumberFormatRenderer::GeneralText(showSign ? value : std::fabs(value));
  bool nonzero = a != 0;
  std::string out;
  bool anyNumber = false, general = false;
  for (const TToken& token : t) {
    anyNumber |= token.Kind == TTok::Digit;
    general |= token.Kind == TTok::General || token.Kind == TTok::At;
  }
  anyNumber |= general;
  if (!anyNumber) {
    for (const TToken& token : t) out += token.Kind == TTok::Percent ? "%" : token.Text;
  } else if (l.ExpIndex >= 0) {
    out = RenderScientific(a, t, l, nonzero);
  } else if (l.SlashIndex >= 0 && l.SlashIndex > 0 && t[static_cast<size_t>(l.SlashIndex) - 1].Kind == TTok::Digit) {
    out = RenderFraction(a, t, l, nonzero);
  } else {
    out = RenderPlain(a, t, l, nonzero);
  }
  // A number that rounds to zero shows no sign.
  if (general) nonzero = a != 0;
  if (showSign && value < 0 && nonzero && anyNumber) out.insert(0, "-");
  return out;
}

} // namespace

std::string TNumberFormatRenderer::GeneralText(double value) {
  if (value == 0 || !std::isfinite(value)) return "0";
  const double a = std::fabs(value);
  const std::string sign = value < 0 ? "-" : "";
  std::string integer, fraction;
  const int e10 = DecimalExponent(a);
  if (e10 >= -4 && e10 < 11) {
    // Eleven characters: the integer digits, the point and the decimals.
    RoundDecimal(a, e10 >= 0 ? std::max(0, 9 - e10) : 9, integer, fraction);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (integer.empty()) integer = "0";
    return sign + integer + (fraction.empty() ? "" : "." + fraction);
  }
  RoundDecimal(Scale10(a, -e10), 5, integer, fraction);
  int exponent = e10;
  if (integer.size() > 1) {
    // 9.999999 rounds to 10.00000.
    ++exponent;
    RoundDecimal(Scale10(a, -exponent), 5, integer, fraction);
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = sign + integer + (fraction.empty() ? "" : "." + fraction) + (exponent < 0 ? "E-" : "E+");
  out += Padded(std::abs(exponent), 2);
  return out;
}

std::string TNumberFormatRenderer::FormatNumber(double value, std::string_view code, bool date1904) {
  if (!std::isfinite(value)) return "#NUM!";
  if (code.empty() || AsciiSameText(code, "General")) return GeneralText(value);
  std::vector<TSection> sections = ParseCode(code);
  // The text section takes no numbers: the fourth, or a later one holding
  // "@" ("m/d;@" is one section for every number, negative ones signed).
  if (sections.size() == 4) sections.pop_back();
  while (sections.size() > 1 && sections.back().HasAt) sections.pop_back();
  const size_t n = sections.size();
  bool conditions = false;
  for (const TSection& s : sections) conditions |= s.Cond != TCond::None;
  if (!conditions) {
    if (n == 1 || value > 0 || (value == 0 && n == 2)) return RenderSection(value, sections[0], n == 1, date1904);
    if (value < 0) return RenderSection(value, sections[1], false, date1904);
    return RenderSection(value, sections[2], false, date1904);
  }
  // With conditions the sections are tried in turn; one without a condition
  // after the first takes what is left.
  for (size_t k = 0; k < n && k < 3; ++k) {
    const TSection& s = sections[k];
    if (s.Cond == TCond::None ? k > 0 : Matches(s.Cond, value, s.CondValue))
      return RenderSection(value, s, true, date1904);
  }
  return GeneralText(value);
}

std::string TNumberFormatRenderer::FormatText(std::string_view text, std::string_view code) {
  const std::vector<TSection> sections = ParseCode(code);
  if (sections.empty()) return std::string(text);
  const TSection& last = sections.back();
  if (sections.size() < 4 && !last.HasAt) return std::string(text);
  std::string out;
  for (const TToken& token : last.Tokens) {
    if (token.Kind == TTok::At) out.append(text);
    else if (token.Kind == TTok::Digit) out += token.Ch;
    else if (token.Kind == TTok::Percent) out += '%';
    else out += token.Text;
  }
  return out;
}
