#pragma once
#include "UDateFormatParser.h"

// DB2's date formats: names in TIMESTAMP_FORMAT syntax (FF1..FF12, upper case),
// the pattern handed to TIMESTAMP_FORMAT, and the cleaning of values.
class TDB2DateFormatParser : public TDateFormatParser {
public:
  void NormalizeValue() override;
  std::string TranslateFormat(const std::string& genericName) override;
  std::string GetSqlDateFormat(const std::string& format, TFieldType fieldType) override;
};
