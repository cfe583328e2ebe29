#pragma once
// Recognises how a number is written in a text source (comma as decimal mark,
// boolean words, hexadecimal, dollar amounts, NumberInt(...)/NumberLong(...)
// wrappers) and rewrites it as a plain number text a database accepts.
#include <string>
#include <string_view>

#include "UObject.h"

enum TNumberFormat {
  nfUndefined = 0, // not detected yet; detection never answers it
  nfNethedland = 1,
  nfBoolean = 2,
  nfHex = 3,
  nfDollar = 4,
  nfNumberInt = 5,
  nfNumberLong = 6,
  nfNormal = 7,
};

// "nfNethedland" and so on, for log lines.
std::string NumberFormatName(TNumberFormat format);

class TNumberFormatParser : public TObject {
public:
  // The decimal separator of the system's settings.
  TNumberFormatParser();
  explicit TNumberFormatParser(char decimalSeparator);

  TNumberFormat DetectFormat(std::string_view text) const;
  // Target "DB" writes the number in the settings' notation for database
  // statements; any other target writes "." as the decimal mark.
  // Raises EConvertError for a text that should be hexadecimal and is not.
  std::string ToNumberText(std::string_view text, TNumberFormat format, std::string_view target) const;

  char DecimalSeparator() const { return FDecimalSeparator; }

private:
  char FDecimalSeparator;
};
