#pragma once
// Shows a cell value as an Excel number-format code does, as a text without
// a column: sections for positive, negative, zero and text values and
// bracketed conditions; "0 # ?" digits, "." decimals, "," grouping and
// scaling, "%", "E+"/"E-", fractions, quoted and escaped literals, "@",
// dates and times (elapsed "[h]" too) with English month and day names.
// Colours and locale tags are dropped (a currency text in a locale tag is
// kept; the system's long date and time tags, [$-F800] and [$-F400], show
// the program's fixed long date and time forms, a time asked for on the
// 12-hour clock with its AM/PM); "_x" leaves one space and "*x" fills nothing, since there is no
// column width to fill. Separators are always "." and ",".
#include <string>
#include <string_view>

class TNumberFormatRenderer {
public:
  // The number under the code. date1904 picks the workbook's date system
  // (serial 0 is 1 January 1904); in the 1900 system serial 60 is the
  // 29 February 1900 that the spreadsheet programs count.
  static std::string FormatNumber(double value, std::string_view code, bool date1904 = false);
  // A text under the code: its text section (the fourth, or a last section
  // holding "@"), else the text as it stands.
  static std::string FormatText(std::string_view text, std::string_view code);
  // The number as the "General" code shows it in a column of standard width:
  // at most 11 characters, scientific for very small or large numbers.
  static std::string GeneralText(double value);
};
