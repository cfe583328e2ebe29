/*
 * Recognises the date layout of a text by trying regular expressions in a fixed order. Each row is
 * a template whose placeholders are expanded, and the expansion also notes which part of a date
 * every capture group holds, so that a parser can read the groups by position. All of it is built
 * on first use into one static table that detectors only point into; the row number ties name,
 * expression and group list together. A second, caseless set of expressions is compiled only when
 * a caller asks for it.
 */
#include "UDateFormatDetector.h"

#include <map>
#include <memory>

#include "UException.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {

// Text is copied into the expression without a scan for groups, so Tokens must list its capture
// groups and TokenCount must equal their number. One too few would shift every later group of the
// row: in "{TZ}\s+{Y4}" the year is the third group, not the second.
struct TPlaceholder {
  std::string_view Name;
  std::string_view Text;
  TDateToken Tokens[2];
  int TokenCount;
};

// The building blocks of the expressions. The time-zone offset has two groups
// of its own (hour and minutes) that say nothing about the local time.
const TPlaceholder kPlaceholders[] = {
    {"Y4", R"((\d{4}))", {TDateToken::Year4}, 1},
    {"Y2", R"((\d{2}))", {TDateToken::Year2}, 1},
    {"C", R"((19|20))", {TDateToken::Century}, 1},
    {"M", R"((1[0-2]|0?[0-9]))", {TDateToken::Month}, 1},
    {"M2", R"((1[0-2]|0[0-9]))", {TDateToken::Month}, 1},
    {"MW", R"(([^\d\s\-\\]*))", {TDateToken::MonthWord}, 1},
    {"D", R"(([1|2][0-9]|3[0-1]|0?[0-9]))", {TDateToken::Day}, 1},
    {"D2", R"(([1|2][0-9]|3[0-1]|0[0-9]))", {TDateToken::Day}, 1},
    {"H", R"((2[0-4]|1[0-9]|0?[0-9]))", {TDateToken::Hour}, 1},
    {"MI", R"(([0-5]?[0-9]))", {TDateToken::Minute}, 1},
    {"S", R"((0?[0-9]|[1-5][0-9]))", {TDateToken::Second}, 1},
    {"F1", R"((\d))", {TDateToken::Fraction}, 1},
    {"F2", R"((\d{2}))", {TDateToken::Fraction}, 1},
    {"F3", R"((\d{3}))", {TDateToken::Fraction}, 1},
    {"F6", R"((\d{6}))", {TDateToken::Fraction}, 1},
    {"F7", R"((\d{7}))", {TDateToken::Fraction}, 1},
    {"F9", R"((\d{9}))", {TDateToken::Fraction}, 1},
    {"AP", R"(([^\d\s]*))", {TDateToken::AmPm}, 1},
    {"TZ", R"([+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?)", {TDateToken::None, TDateToken::None}, 2},
};

// Template is a regular expression in which {Name} stands for a placeholder, while a brace
// followed by a digit, as in \w{3}, stays a quantifier.
struct TRow {
  const char* Name;
  const char* Template;
};

// Order matters: the first expression that matches a value names its format.
const TRow kRows[] = {
    {"dd/mon/yyyy:hh24:mi:ss TZR", R"(^{D}/{MW}/{Y4}:{H}:{MI}:{S}\s+{TZ}$)"},
    {"mon dd yyyy hh:miAM", R"(^{MW}\s+{D}\s+{Y4}\s+{H}:{MI}{AP}$)"},
    {"mm/dd/yyyy", R"(^{M}/{D}/{Y4}$)"},
    {"yyyy.mm.dd", R"(^{Y4}\.{M}\.{D}$)"},
    {"dd/mm/yyyy", R"(^{D}/{M}/{Y4}$)"},
    {"dd.mm.yyyy", R"(^{D}\.{M}\.{Y4}$)"},
    {"dd-mm-yyyy", R"(^{D}-{M}-{Y4}$)"},
    {"dd mon yyyy", R"(^{D}\s+{MW}\s+{Y4}$)"},
    {"mon dd, yyyy", R"(^{MW}\s+{D},\s+{Y4}$)"},
    {"hh24:mi:ss", R"(^{H}:{MI}:{S}$)"},
    {"mon dd yyyy hh:mi:ss:fffAM", R"(^{MW}\s+{D}\s+{Y4}\s+{H}:{MI}:{S}:{F3}{AP}$)"},
    {"mm-dd-yyyy", R"(^{M}-{D}-{Y4}$)"},
    {"yyyy/mm/dd", R"(^{Y4}/{M}/{D}$)"},
    {"yyyymmdd", R"(^{C}{Y2}{M2}{D2}$)"},
    {"yyyymmddhh24miss", R"(^{Y4}{M2}{D2}{H}{MI}{S}$)"},
    {"dd mon yyyy hh24:mi:ss:fff", R"(^{D}\s+{MW}\s+{Y4}\s+{H}:{MI}:{S}:{F3}$)"},
    {"hh24:mi:ss:fff", R"(^{H}:{MI}:{S}:{F3}$)"},
    {"hh24:mi:ss AM", R"(^{H}:{MI}:{S}\s+{AP}$)"},
    {"yyyy-mm-dd hh24:mi:ss", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}$)"},
    {"yyyy-mm-dd hh24:mi", R"(^{Y4}-{M}-{D}\s+{H}:{MI}$)"},
    {"yyyymmdd hh24:mi:ss", R"(^{Y4}{M2}{D2}\s+{H}:{MI}:{S}$)"},
    {"yyyy-mm-dd hh24:mi:ss.f", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F1}$)"},
    {"yyyy-mm-dd hh24:mi:ss.ff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F2}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F3}$)"},
    {"yyyy-mm-ddThh24:mi:ss.fff", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F3}$)"},
    {"yyyy.mm.dd hh24:mi:ss.fff", R"(^{Y4}.{M}.{D}\s+{H}:{MI}:{S}\.{F3}$)"},
    {"yyyy mm dd hh24:mi:ss", R"(^{Y4}\s+{M}\s+{D}\s+{H}:{MI}:{S}$)"},
    {"mm/dd/yy", R"(^{M}/{D}/{Y2}$)"},
    {"yy.mm.dd", R"(^{Y2}\.{M}\.{D}$)"},
    {"dd/mm/yy", R"(^{D}/{M}/{Y2}$)"},
    {"dd.mm.yy", R"(^{D}\.{M}\.{Y2}$)"},
    {"dd-mm-yy", R"(^{D}-{M}-{Y2}$)"},
    {"dd mon yy", R"(^{D}\s+{MW}\s+{Y2}$)"},
    {"mon dd, yy", R"(^{MW}\s+{D},\s+{Y2}$)"},
    {"mm-dd-yy", R"(^{M}-{D}-{Y2}$)"},
    {"yy/mm/dd", R"(^{Y2}/{M}/{D}$)"},
    {"yymmdd", R"(^{Y2}{M2}{D2}$)"},
    {"yyyymm", R"(^{Y4}{M2}$)"},
    {"yyyy-mm", R"(^{Y4}-{M2}$)"},
    {"mm/dd/yy hh:mi:ss AM", R"(^{M}/{D}/{Y2}\s+{H}:{MI}:{S}\s+{AP}$)"},
    {"yyyy-mm-dd", R"(^{Y4}-{M}-{D}$)"},
    {"dd/mm/yyyy hh24:mi:ss", R"(^{D}/{M}/{Y4}\s+{H}:{MI}:{S}$)"},
    {"mm.dd.yyyy hh24.mi.ss", R"(^{M}\.{D}\.{Y4}\s+{H}\.{MI}\.{S}$)"},
    {"yyyy/mm/dd hh24:mi", R"(^{Y4}/{M}/{D}\s+{H}:{MI}$)"},
    {"dd/mm/yyyy hh24:mi", R"(^{D}/{M}/{Y4}\s+{H}:{MI}$)"},
    {"dd-mon-yy", R"(^{D}-{MW}-{Y2}$)"},
    {"yyyy/mm/dd AM hh:mi:ss", R"(^{Y4}/{M}/{D}\s+{AP}\s+{H}:{MI}:{S}$)"},
    {"yyyy-mm-dd AM hh:mi:ss", R"(^{Y4}-{M}-{D}\s+{AP}\s+{H}:{MI}:{S}$)"},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", R"(^{Y4}-{M}-{D}-{H}\.{MI}\.{S}\.{F6}$)"},
    {"yyyy-mm-dd hh24:mi:ss.ffffff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F6}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F7}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F9}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F7}\s+{TZ}$)"},
    {"yyyy-mm-dd hh24:mi:ss.ffffffTZR", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F6}{TZ}$)"},
    {"dy, dd mon yyyy", R"(^\w{3},\s+{D}\s+{MW}\s+{Y4}$)"},
    {"dy, dd mon yyyy hh24:mi:ss TZR", R"(^\w{3},\s+{D}\s+{MW}\s+{Y4}\s+{H}:{MI}:{S}\s+{TZ}$)"},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR", R"(^\w{3}\s+{MW}\s+{D}\s+{Y4}\s+{H}:{MI}:{S}\s+(GMT){TZ}$)"},
    {"dy mon dd hh24:mi:ss TZR yyyy", R"(^\w{3}\s+{MW}\s+{D}\s+{H}:{MI}:{S}\s+{TZ}\s+{Y4}$)"},
    {"ISODate", R"(^ISODATE)"},
    {"yyyy-mm-dd hh24:mi:ssTZR", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}{TZ}$)"},
    {"yyyy-mm-dd hh24:mi:ssZ", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}Z$)"},
    {"yyyy-mm-ddThh24:mi:ssZ", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}Z$)"},
    {"yyyy-mm-ddThh24:mi:ss.fffZ", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F3}Z$)"},
    {"yyyy-mm-ddThh24:mi:ss.ffffffZ", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F6}Z$)"},
    {"yyyy-mm-ddThh24:mi:ss.ffffff", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F6}$)"},
    {"yyyy-mm-ddThh24:mi:ss", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}$)"},
    {"yyyy-mm-ddThh24:mi:ssTZR", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}{TZ}$)"},
    {"yyyy-mm-ddThh24:mi:ss.fffTZR", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F3}{TZ}$)"},
    {"dd.mm.yyyy.", R"(^{D}\.{M}\.{Y4}\.$)"},
    {"dd.mm.yyyy. hh24:mi:ss", R"(^{D}\.{M}\.{Y4}\.\s+{H}:{MI}:{S}$)"},
    {"dd.mm.yyyy hh24:mi:ss", R"(^{D}\.{M}\.{Y4}\s+{H}:{MI}:{S}$)"},
    {"yyyy/mm/dd hh24:mi:ss", R"(^{Y4}/{M}/{D}\s+{H}:{MI}:{S}$)"},
    {"mm/dd/yy hh24:mi:ss", R"(^{M}/{D}/{Y2}\s+{H}:{MI}:{S}$)"},
    // Day first, as the name says.
    {"dd-mm-yy hh24:mi", R"(^{D}-{M}-{Y2}\s+{H}:{MI}$)"},
    {"mm/dd/yyyy hh:mi:ss AM", R"(^{M}/{D}/{Y4}\s+{H}:{MI}:{S}\s+{AP}$)"},
    {"dd/mm/yyyy hh:mi:ss AM", R"(^{D}/{M}/{Y4}\s+{H}:{MI}:{S}\s+{AP}$)"},
    {"mm/dd/yy hh:mi AM", R"(^{M}/{D}/{Y2}\s+{H}:{MI}\s+{AP}$)"},
    {"dd/mm/yyyy hh24.mi", R"(^{D}/{M}/{Y4}\s+{H}\.{MI}$)"},
    {"yyyy_mm_dd_hh24:mi:ss", R"(^{Y4}_{M}_{D}_{H}:{MI}:{S}$)"},
    {"yyyy_mm_dd hh24:mi:ss", R"(^{Y4}_{M}_{D}\s+{H}:{MI}:{S}$)"},
    {"yyyy_mm_dd hh24_mi_ss", R"(^{Y4}_{M}_{D}\s+{H}_{MI}_{S}$)"},
    {"yyyy:mm:dd", R"(^{Y4}:{M}:{D}$)"},
    {"yyyy:mm:dd hh24:mi:ss", R"(^{Y4}:{M}:{D}\s+{H}:{MI}:{S}$)"},
    {"yyyy:mm:dd hh24:mi:ssTZR", R"(^{Y4}:{M}:{D}\s+{H}:{MI}:{S}{TZ}$)"},
    {"yyyy-mm-dd hh24:mi:ss UTC", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\s+(UTC)$)"},
    {"Excel Time", R"(^0\.(\d*)$)"},
    {"Excel Date", R"(^(\d{1,5})$)"},
    {"Excel DateTime", R"(^(\d{1,5})\.(\d*)$)"},
};

// Expands the placeholders of a row and lists what each capture group holds.
// Groups written out in the row itself ("(GMT)", the serial number's digits)
// carry nothing a date is built from.
TDateFormatPattern Expand(const TRow& row) {
  // For "^{Y4}-{M2}$" the expression becomes "^(\d{4})-(1[0-2]|0[0-9])$" and the tokens are Year4,
  // Month.
  TDateFormatPattern p;
  p.Name = row.Name;
  std::string_view t = row.Template;
  bool inClass = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    // An escaped character is copied together with its backslash, so that "\(" or "\{" is not
    // taken for a group or a placeholder.
    if (c == '\\' && i + 1 < t.size()) {
      p.Expression.append(t.substr(i, 2));
      ++i;
      continue;
    }
    // Inside a character class, parentheses and braces are plain characters and open neither a
    // group nor a placeholder.
    if (inClass) {
      if (c == ']') inClass = false;
      p.Expression.push_back(c);
      continue;
    }
    if (c == '[') {
      inClass = true;
      p.Expression.push_back(c);
      continue;
    }
    if (c == '{' && i + 1 < t.size() && (t[i + 1] < '0' || t[i + 1] > '9')) {
      const std::size_t close = t.find('}', i);
      const std::string_view name = t.substr(i + 1, close - i - 1);
      bool found = false;
      for (const TPlaceholder& ph : kPlaceholders) {
        if (ph.Name != name) continue;
        p.Expression.append(ph.Text);
        p.GroupTokens.insert(p.GroupTokens.end(), ph.Tokens, ph.Tokens + ph.TokenCount);
        found = true;
        break;
      }
      // Thrown while the table is being built, so a misspelt name shows as soon as the first
      // detector is created.
      if (!found) throw Exception("Unknown date expression placeholder: " + std::string(name));
      i = close;
      continue;
    }
    // A group written in the row needs a token too, or the tokens after it would slip by one;
    // "(?:" captures nothing and gets none. "(GMT){TZ}" thus yields three None tokens, one from
    // here and two from the placeholder.
    if (c == '(' && !(i + 1 < t.size() && t[i + 1] == '?')) p.GroupTokens.push_back(TDateToken::None);
    p.Expression.push_back(c);
  }
  return p;
}

// Patterns[i], Expressions[i] and the number i stored in Index describe the same row, in the order
// of kRows. Each step of the loop adds to all three, and that must stay so, because callers carry
// the row number from one to another.
struct TPatternTable {
  std::vector<TDateFormatPattern> Patterns;
  std::vector<TRegEx> Expressions;
  std::map<std::string, std::size_t, UUnicode::TextLess> Index;

  TPatternTable() {
    Patterns.reserve(std::size(kRows));
    Expressions.reserve(std::size(kRows));
    for (const TRow& row : kRows) {
      Patterns.push_back(Expand(row));
      Expressions.emplace_back(Patterns.back().Expression);
      Index.emplace(Patterns.back().Name, Patterns.size() - 1);
    }
  }
};

const TPatternTable& Table() {
  // If the constructor throws, the table does not count as built and the next call tries again.
  static const TPatternTable table; // built once, thread-safe
  return table;
}

// Parsing compares letters ("T", "Z", "GMT") without regard to case, as
// detection does after upper-casing; built only when something is parsed.
const std::vector<TRegEx>& CaselessExpressions() {
  // Kept in the order of Patterns, so that one row number serves both sets of expressions.
  static const std::vector<TRegEx> expressions = [] {
    std::vector<TRegEx> list;
    list.reserve(Table().Patterns.size());
    for (const TDateFormatPattern& p : Table().Patterns) list.emplace_back(p.Expression, TRegEx::roIgnoreCase);
    return list;
  }();
  return expressions;
}

} // namespace

TDateFormatDetector::TDateFormatDetector() { FillPatterns(); }

// Points at the shared patterns instead of copying them; the first detector created thereby builds
// the whole table.
void TDateFormatDetector::FillPatterns() { FPatterns = &Table().Patterns; }

// A static text, because Detect returns a reference. It is in mixed case, so it must be
// upper-cased before a comparison with a literal in capitals.
const std::string& TDateFormatDetector::CannotDetect() {
  static const std::string text = "Cannot Detect";
  return text;
}

// The result is a view into the caller's text and lasts no longer than it. The cast to unsigned
// matters: where char is signed, the bytes of a UTF-8 letter such as "é" are negative and would
// pass for control characters.
std::string_view TDateFormatDetector::TrimValue(std::string_view value) {
  while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ') value.remove_prefix(1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.remove_suffix(1);
  return value;
}

// Double quotes go first, so a value wrapped in them with apostrophes inside loses both pairs;
// with the apostrophes outside, only they are removed.
std::string TDateFormatDetector::Unquote(std::string_view text) {
  const std::string once = UStringUtil::UnquoteOnce(text, '"');
  return UStringUtil::UnquoteOnce(once, '\'');
}

// Ambiguous values are settled by the order of the rows alone. "03/04/2024" fits both mm/dd/yyyy
// and dd/mm/yyyy and gets the former, which stands higher, while "25/04/2024" gets the latter
// because 25 is no month. Likewise "201201" is taken as yymmdd, but "202401" as yyyymm, since 24
// is no month. Moving a row can therefore change the answer for values that were recognised
// before.
const std::string& TDateFormatDetector::Detect(std::string_view value) const {
  const std::string_view trimmed = TrimValue(value);
  if (trimmed.empty()) return CannotDetect();
  // These expressions heed case and spell their letters in capitals (T, Z, GMT, UTC, ISODATE), so
  // "2024-01-05t10:20:30z" matches only after upper-casing.
  const std::string prepared = Unquote(UUnicode::UpperCase(trimmed));
  const TPatternTable& table = Table();
  for (std::size_t i = 0; i < table.Expressions.size(); ++i)
    if (table.Expressions[i].IsMatch(prepared)) return table.Patterns[i].Name;
  return CannotDetect();
}

int TDateFormatDetector::IndexOf(std::string_view name) const {
  const auto& index = Table().Index;
  auto it = index.find(name);
  return it == index.end() ? -1 : static_cast<int>(it->second);
}

// at() throws std::out_of_range for a bad row, so the -1 of IndexOf must be handled before
// calling.
const TRegEx& TDateFormatDetector::Expression(std::size_t row) const { return Table().Expressions.at(row); }

// The first call compiles a caseless copy of every row, not just the one asked for.
const TRegEx& TDateFormatDetector::CaselessExpression(std::size_t row) const {
  return CaselessExpressions().at(row);
}
