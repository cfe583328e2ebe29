/*
 * Turns the format detected in a column's sample values into a proposal for one destination field.
 * MatchColumnFormat makes the checks, then calls the overridable detection; an empty text means no
 * proposal throughout.
 */
#include "UDateFormatMatcher.h"

#include "UDateFormatParser.h"
#include "UUnicode.h"

std::string TDateFormatMatcher::MatchColumnFormat(const std::string& fieldName, int column,
                                                  const TSampleRows& rows) {
  if (!IsEnabled() || !AcceptsField(fieldName) || !GetParser()) return std::string();
  return DetectColumnFormat(column, rows);
}

std::vector<std::string> TDateFormatMatcher::GetFormatList() {
  TDateFormatParser* parser = GetParser();
  return parser ? parser->GetFormatList() : std::vector<std::string>();
}

std::string TDateFormatMatcher::DetectColumnFormat(int column, const TSampleRows& rows) {
  (void)column;
  (void)rows;
  return std::string();
}

TFileDateFormatMatcher::TFileDateFormatMatcher(TParserSource ownerParser) : FOwnerParser(std::move(ownerParser)) {}

TDateFormatParser* TFileDateFormatMatcher::GetParser() { return FOwnerParser ? FOwnerParser() : nullptr; }

std::string TFileDateFormatMatcher::DetectColumnFormat(int column, const TSampleRows& rows) {
  TDateFormatParser* parser = GetParser();
  if (!parser) return std::string();
  const std::string raw = parser->DetectColumnFormatRaw(rows, column);
  const std::string upper = UUnicode::UpperCase(raw);
  // An undetected format arrives as "CANNOT DETECT" or "Cannot Detect", hence the test on the
  // upper-cased copy.
  if (upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos || raw == "yyyymm") return std::string();
  // Detection and the tests above work on generic names; only an accepted one is put into the
  // database's spelling.
  return parser->TranslateFormat(raw);
}

void ClearDestItemInfo(TDestItemInfo& item) {
  item.Name.clear();
  item.DateFormat.clear();
  item.NullMarker.clear();
  item.Flag = false;
}
