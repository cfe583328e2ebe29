#pragma once
// The date-format service of one database kind: presents the generic format
// names in the database's own syntax, detects the format of a value or of a
// column of sample rows, prepares values for a format and parses them.
// A database kind derives from it and overrides the virtual slots.
//
// The tables are filled on first use rather than in the constructor, so that a
// derived kind's overrides (and its own state) are in place when they are
// consulted, however the parser was created.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "UDataReader.h"
#include "UDateFormatDetector.h"
#include "UDateLocaleTranslator.h"
#include "UFieldType.h"
#include "UDateTime.h"
#include "UFormatSettings.h"
#include "UObject.h"
#include "UUnicode.h"

class TDateFormatParser : public TObject {
public:
  TDateFormatParser();
  // Output texts (Excel serials written as dates) use these separators.
  explicit TDateFormatParser(const TFormatSettings& settings);
  ~TDateFormatParser() override;

  // Fills the tables and the format list; runs by itself on first use.
  void AfterConstruction();

  // Generic name of the value's format, or "Cannot Detect". Empties both translation caches.
  std::string DetectFormat(std::string_view value);
  // Format of a column in the database's syntax; the last usable sample decides.
  std::string DetectColumnFormat(const TSampleRows& rows, int column);
  // Generic name of the last non-empty sample of the column, "CANNOT DETECT" without samples.
  std::string DetectColumnFormatRaw(const TSampleRows& rows, int column);
  std::string GetDefaultFormat();
  // "Auto Detect", then every format in the database's syntax, in table order.
  const std::vector<std::string>& GetFormatList();
  std::string GetDBFormat(const std::string& name);
  bool IsCustomFormat(const std::string& name);
  void ClearTranslateCache();
  // The value made ready for the format ("detect per record" detects each value).
  std::string PrepareValue(std::string_view value, const std::string& format);
  // 1 January 1900 when the value does not have the format's layout; raises
  // EConvertError for a value of the layout whose parts make no date.
  TDateTime ParseDateTime(std::string_view value, const std::string& genericFormat);

  // Virtual slots, in order.
  virtual void InitCustomFormats() {}
  virtual void PrepareCustomValue() {}
  virtual void NormalizeValue() {}
  virtual std::string TranslateFormat(const std::string& genericName) { return genericName; }
  virtual std::string DetectDBFormat(std::string_view value);
  virtual std::string GetSqlDateFormat(const std::string& format, TFieldType fieldType) {
    (void)fieldType;
    return format;
  }

  // Format name → expression, in detection order.
  const std::vector<TDateFormatPattern>& FormatPatterns() const { return FDetector->Patterns(); }
  // Format in the database's syntax → generic name, in table order.
  const std::vector<std::pair<std::string, std::string>>& DBFormats();
  const std::vector<std::string>& CustomFormats() const { return FCustomFormats; }
  const std::vector<std::string>& MonthCache() const { return FMonthCache; }
  const std::vector<std::string>& AmPmCache() const { return FAmPmCache; }
  TDateFormatDetector& Detector() { return *FDetector; }
  TDateLocaleTranslator& Translator() { return *FTranslator; }
  // Local words other than the English ones (the GUI may know the user's).
  void SetTranslator(std::unique_ptr<TDateLocaleTranslator> translator);

  static constexpr const char* AutoDetect = "Auto Detect";
  static constexpr const char* DetectPerRecord = "detect per record";

protected:
  // Works on CurrentValue; raises EConvertError for a serial outside the dates.
  void ExcelSerialToText();

  // Helpers for NormalizeValue; each works on CurrentValue for CurrentFormat.
  bool HasTimeZone() const;
  bool IsISODateFormat() const;
  void RemoveTimeZone();
  void UnwrapISODate();
  void ReplaceTSeparator();
  void RemoveTrailingZ();
  bool NeedsAmPmTranslation();
  void TranslateAmPm();
  bool NeedsMonthTranslation();
  void TranslateMonthNames();

  std::vector<std::string> FCustomFormats;
  std::string RequestedFormat;
  std::string CurrentFormat;
  std::string CurrentValue;

private:
  void EnsureReady() {
    if (!FReady) AfterConstruction();
  }
  int PatternRow(const std::string& genericFormat);
  TDateTime ParseRow(std::string_view value, std::size_t row);

  bool FReady = false;
  TFormatSettings FSettings;
  std::unique_ptr<TDateFormatDetector> FDetector;
  std::unique_ptr<TDateLocaleTranslator> FTranslator;
  std::vector<std::pair<std::string, std::string>> FDBFormats;
  std::map<std::string, std::size_t, UUnicode::TextLess> FDBFormatIndex;
  std::vector<std::string> FMonthCache, FAmPmCache;
  std::vector<std::string> FFormatList;
  // The last format parsed and its row: columns parse many values of one format.
  std::string FLastParseFormat;
  int FLastParseRow = -1;
  TRegExMatch FMatch;
};
