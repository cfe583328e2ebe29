/*
 * Prepares date values and date formats for DB2: values run through a fixed series of clean-up
 * steps, and generic format names are rewritten into the pattern used in SQL.
 */
#include "UDB2DateFormatParser.h"

#include "URegEx.h"
#include "UStringUtil.h"
#include "UUnicode.h"

void TDB2DateFormatParser::NormalizeValue() {
  TranslateAmPm();
  TranslateMonthNames();
  UnwrapISODate();
  RemoveTimeZone();
  ReplaceTSeparator();
  RemoveTrailingZ();
}

std::string TDB2DateFormatParser::TranslateFormat(const std::string& genericName) {
  // Longer runs first, so "ffffff" becomes FF6 and not six FF1; the upper-case
  // results are not matched again.
  static const std::vector<TRegEx> runs = [] {
    std::vector<TRegEx> list;
    // Index 0 holds the pattern for twelve f's and index 11 the one for a single f, hence 12 - n
    // below.
    for (int n = 12; n >= 1; --n) list.emplace_back("(f{" + std::to_string(n) + "})");
    return list;
  }();
  std::string s = genericName;
  for (int n = 12; n >= 1; --n) s = runs[static_cast<std::size_t>(12 - n)].Replace(s, "FF" + std::to_string(n));
  return UUnicode::UpperCase(s);
}

std::string TDB2DateFormatParser::GetSqlDateFormat(const std::string& format, TFieldType fieldType) {
  (void)fieldType;
  using StrUtilsEx::StringReplaceEx;
  const int all = StrUtilsEx::rfReplaceAll;
  std::string s = GetDBFormat(format);
  // The longer name goes first: replacing "EXCEL DATE" earlier would turn "EXCEL DATETIME" into
  // "YYYY-MM-DDTIME".
  s = StringReplaceEx(s, UUnicode::UpperCase("Excel DateTime"), "YYYY-MM-DD HH24:MI:SS", all);
  s = StringReplaceEx(s, UUnicode::UpperCase("Excel Date"), "YYYY-MM-DD", all);
  s = StringReplaceEx(s, UUnicode::UpperCase("Excel Time"), "HH24:MI:SS", all);
  s = StringReplaceEx(s, " TZR", "", all);
  s = StringReplaceEx(s, "TZR", "", all);
  // Without rfReplaceAll only the first T changes. TZR has to be gone by now, or its T could be
  // the one replaced.
  s = StringReplaceEx(s, "T", " ", 0);
  if (!s.empty() && s.back() == 'Z') s.pop_back();
  return s;
}
