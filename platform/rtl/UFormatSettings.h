#pragma once
// Locale-free number and date texts. Files and stored texts never depend on the
// process locale; a TFormatSettings object says which separators a text uses.
#include <cstdint>
#include <string>
#include <string_view>

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char ListSeparator = ',';
  char DateSeparator = '-';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string LongTimeFormat = "hh:nn:ss";

  // The system's fixed settings: ".", ",", "-", ":", ISO-like dates.
  static const TFormatSettings& Default();
};

// Shortest text that reads back as the same double ("1.5", "100", "1E-5" style avoided:
// plain decimal notation up to 15 integer digits, exponent "E" beyond).
std::string FloatToStr(double value, const TFormatSettings& fs = TFormatSettings::Default());
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs = TFormatSettings::Default());
// Raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text, const TFormatSettings& fs = TFormatSettings::Default());

std::string IntToStr(int64_t value);
bool TryStrToInt(std::string_view text, int64_t& value);
bool TryStrToInt(std::string_view text, int& value);
// Raises EConvertError "'<text>' is not a valid integer value".
int64_t StrToInt64(std::string_view text);
int StrToInt(std::string_view text);
// The number, or the default when the text is not one.
int StrToIntDef(std::string_view text, int def);
