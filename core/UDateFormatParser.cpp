/*
 * Detects the date format of values and columns, rewrites values as plain date text and parses
 * them into a TDateTime. Each format has two spellings: the detector's generic name and the one
 * TranslateFormat makes of it for the database. AfterConstruction builds the list that leads back
 * from the second to the first, so EnsureReady must have run before that list is read.
 * PrepareValue stores a value and its format in CurrentValue and CurrentFormat, and the editing
 * steps work on these two fields. ParseDateTime goes its own way, through the detector's capture
 * groups.
 */
#include "UDateFormatParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "UException.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {

const char* const kDefaultFormat = "yyyy-mm-dd hh24:mi:ss";
const char* const kISODateFormat = "yyyy-mm-ddThh24:mi:ss.fffTZR";

bool ContainsText(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Only text is folded, so the part must already be in capitals: "tzr" as the part would never
// match. An empty part is found in any text.
bool ContainsIgnoreCase(std::string_view text, std::string_view asciiUpperPart) {
  if (asciiUpperPart.size() > text.size()) return false;
  for (std::size_t i = 0; i + asciiUpperPart.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < asciiUpperPart.size()) {
      if (UUnicode::AsciiUpperChar(text[i + k]) != asciiUpperPart[k]) break;
      ++k;
    }
    if (k == asciiUpperPart.size()) return true;
  }
  return false;
}

std::size_t FindIgnoreCase(std::string_view text, std::string_view asciiUpperPart, std::size_t from = 0) {
  for (std::size_t i = from; i + asciiUpperPart.size() <= text.size(); ++i) {
    if (ContainsIgnoreCase(text.substr(i, asciiUpperPart.size()), asciiUpperPart)) return i;
  }
  return std::string_view::npos;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view asciiUpperPart) {
  return text.size() >= asciiUpperPart.size() &&
         ContainsIgnoreCase(text.substr(text.size() - asciiUpperPart.size()), asciiUpperPart);
}

bool IsExcelFormat(std::string_view f) { return f == "Excel DateTime" || f == "Excel Date" || f == "Excel Time"; }

// A group's number, or the default when the text is not one.
int GroupNumber(std::string_view text, int def) {
  text = TDateFormatDetector::TrimValue(text);
  int v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed: "12x" and a number too large for int both give the default,
  // as does the empty text of an optional group that took no part.
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty() ? v : def;
}

// Fraction digits as milliseconds: ".5" is 500, ".123456" is 123. Digits past
// the millisecond are cut off, never rounded up into the next second.
int FractionMSec(std::string_view digits) {
  digits = TDateFormatDetector::TrimValue(digits);
  int ms = 0;
  // Missing digits count as zeros: "07" runs through 0, 7, 70 and is 70 ms.
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = i < digits.size() ? digits[i] : '0';
    if (c < '0' || c > '9') return 0;
    ms = ms * 10 + (c - '0');
  }
  return ms;
}

// The sign is optional and only the end is anchored, so this may be tried only on values known to
// carry an offset: in a bare "10:20:30" it would match "20:30".
const TRegEx& TimeZoneExpression() {
  static const TRegEx expression(R"([+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)");
  return expression;
}

void TrimRight(std::string& s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The text inside ISODate("..."), or empty when the value has no such wrapper.
std::string_view ISODateInner(std::string_view value) {
  const std::size_t start = FindIgnoreCase(value, "ISODATE(\"");
  if (start == std::string_view::npos) return {};
  value.remove_prefix(start + 9);
  const std::size_t end = value.find("\")");
  return end == std::string_view::npos ? value : value.substr(0, end);
}

} // namespace

TDateFormatParser::TDateFormatParser() : TDateFormatParser(TFormatSettings::Default()) {}

TDateFormatParser::TDateFormatParser(const TFormatSettings& settings)
    : FSettings(settings), FDetector(std::make_unique<TDateFormatDetector>()),
      FTranslator(std::make_unique<TDateLocaleTranslator>()) {}

TDateFormatParser::~TDateFormatParser() = default;

// Fills FDBFormats with pairs of database spelling and generic name, in the detector's order, and
// FDBFormatIndex with the place of each spelling. FReady is set first because GetFormatList, at
// the end, calls EnsureReady itself.
void TDateFormatParser::AfterConstruction() {
  FReady = true;
  FDBFormats.clear();
  FDBFormatIndex.clear();
  for (const TDateFormatPattern& p : FDetector->Patterns()) {
    std::string key = TranslateFormat(p.Name);
    auto it = FDBFormatIndex.find(key);
    if (it != FDBFormatIndex.end()) {
      // Two generic names in one database spelling: the spelling keeps its
      // place and stands for the later name.
      FDBFormats[it->second].second = p.Name;
      continue;
    }
    // The index must take its copy of key, and the position about to be filled, before the next
    // line moves key away and the list grows.
    FDBFormatIndex.emplace(key, FDBFormats.size());
    FDBFormats.emplace_back(std::move(key), p.Name);
  }
  FCustomFormats.clear();
  InitCustomFormats();
  GetFormatList();
}

const std::vector<std::pair<std::string, std::string>>& TDateFormatParser::DBFormats() {
  EnsureReady();
  return FDBFormats;
}

// A null argument keeps the present translator, so FTranslator can be used without a check. The
// caches are emptied because their answers came from the translator before.
void TDateFormatParser::SetTranslator(std::unique_ptr<TDateLocaleTranslator> translator) {
  if (translator) FTranslator = std::move(translator);
  ClearTranslateCache();
}

std::string TDateFormatParser::DetectFormat(std::string_view value) {
  EnsureReady();
  ClearTranslateCache();
  return FDetector->Detect(value);
}

// The check comes after translation and so counts on TranslateFormat leaving the words of "Cannot
// Detect" intact, letter case aside.
std::string TDateFormatParser::DetectDBFormat(std::string_view value) {
  std::string format = TranslateFormat(DetectFormat(value));
  if (UUnicode::UpperCase(format) == "CANNOT DETECT") return GetDefaultFormat();
  return format;
}

std::string TDateFormatParser::GetDefaultFormat() {
  EnsureReady();
  return TranslateFormat(kDefaultFormat);
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& rows, int column) {
  EnsureReady();
  const std::string def = GetDefaultFormat();
  if (rows.empty() || column < 0 || static_cast<std::size_t>(column) >= rows.front().size()) return def;
  std::string result = def;
  // Each counted value overwrites the result, so the last one decides: "2024-01-05" followed by
  // "05.01.2024" gives dd.mm.yyyy, and an unrecognised last value gives the default.
  for (const auto& row : rows) {
    if (static_cast<std::size_t>(column) >= row.size()) continue;
    const std::string& value = row[static_cast<std::size_t>(column)];
    if (value.empty() || UUnicode::SameText(value, "N/A")) continue;
    result = DetectFormat(value);
  }
  if (UUnicode::SameText(result, TDateFormatDetector::CannotDetect())) return def;
  if (result != def) return TranslateFormat(result);
  return result;
}

// Gives the generic name, untranslated and without falling back to the default. Only the last
// non-empty value is examined, and "N/A" is not skipped here. A missing column yields the words in
// capitals, an unrecognised value in mixed case, so callers must compare without regard to case.
std::string TDateFormatParser::DetectColumnFormatRaw(const TSampleRows& rows, int column) {
  EnsureReady();
  if (rows.empty() || column < 0 || static_cast<std::size_t>(column) >= rows.front().size()) return "CANNOT DETECT";
  std::string_view last;
  for (const auto& row : rows)
    if (static_cast<std::size_t>(column) < row.size() && !row[static_cast<std::size_t>(column)].empty())
      last = row[static_cast<std::size_t>(column)];
  return DetectFormat(last);
}

// The list is a member rebuilt by every call, so references to its single texts do not survive the
// next call.
const std::vector<std::string>& TDateFormatParser::GetFormatList() {
  EnsureReady();
  FFormatList.clear();
  FFormatList.reserve(FDBFormats.size() + 1);
  FFormatList.emplace_back(AutoDetect);
  for (const auto& entry : FDBFormats) FFormatList.push_back(entry.first);
  return FFormatList;
}

std::string TDateFormatParser::GetDBFormat(const std::string& name) {
  EnsureReady();
  if (ContainsIgnoreCase(name, "ISODATE")) return TranslateFormat(kISODateFormat);
  return TranslateFormat(name);
}

bool TDateFormatParser::IsCustomFormat(const std::string& name) {
  EnsureReady();
  return Contains(FCustomFormats, name);
}

void TDateFormatParser::ClearTranslateCache() {
  FMonthCache.clear();
  FAmPmCache.clear();
}

// Leaves the result in CurrentValue as well as returning it. An empty value returns before
// RequestedFormat and CurrentFormat are set, so those still describe the value before.
std::string TDateFormatParser::PrepareValue(std::string_view value, const std::string& format) {
  EnsureReady();
  CurrentValue.assign(value);
  if (CurrentValue.empty()) return CurrentValue;
  RequestedFormat = format;
  if (UUnicode::LowerCase(format) != DetectPerRecord) {
    // A database spelling is turned into its generic name, because later tests look for generic
    // parts such as "TZR" or "Excel Date"; a name not in the index is used as given.
    auto it = FDBFormatIndex.find(format);
    CurrentFormat = it != FDBFormatIndex.end() ? FDBFormats[it->second].second : format;
  } else {
    CurrentFormat = FDetector->Detect(CurrentValue);
  }
  if (IsCustomFormat(CurrentFormat)) PrepareCustomValue();
  else if (IsExcelFormat(CurrentFormat)) ExcelSerialToText();
  NormalizeValue();
  return CurrentValue;
}

// The form of the result follows the size and the text of the number: "0.5" becomes 12:00:00,
// "45296" becomes 2024-01-05 and "45296.25" becomes 2024-01-05 06:00:00. A point alone brings the
// time part, so "45296.0" ends in 00:00:00. Text that is no number counts as 0. The finite test is
// needed because NaN compares false with both bounds.
void TDateFormatParser::ExcelSerialToText() {
  // Serial numbers are written with a point whatever the settings say.
  TFormatSettings pointSettings = FSettings;
  pointSettings.DecimalSeparator = '.';
  double serial = 0;
  if (!TryStrToFloat(CurrentValue, serial, pointSettings)) serial = 0;
  // 0001-01-01 and the end of 9999-12-31 bound the dates a TDateTime can name.
  if (!std::isfinite(serial) || serial < -693593.0 || serial >= 2958466.0)
    throw EConvertError("'" + CurrentValue + "' is not a valid date and time");
  if (serial < 1) CurrentValue = FormatDateTime("hh:nn:ss", serial, FSettings);
  else if (ContainsText(CurrentValue, ".")) CurrentValue = FormatDateTime("yyyy-mm-dd hh:nn:ss", serial, FSettings);
  else CurrentValue = FormatDateTime("yyyy-mm-dd", serial, FSettings);
}

bool TDateFormatParser::IsISODateFormat() const { return ContainsText(CurrentFormat, "ISODate"); }

bool TDateFormatParser::HasTimeZone() const { return ContainsText(CurrentFormat, "TZR") || IsISODateFormat(); }

// The offset goes before the zone word, because the word is looked for only at the end: "10:20:30
// GMT+0200" becomes "10:20:30 GMT", then "10:20:30". The clock time is kept as written, not
// shifted to another zone.
void TDateFormatParser::RemoveTimeZone() {
  if (!HasTimeZone()) return;
  // The offset is cut where it stands, at the end; the same digits earlier in
  // the value (a minute of "30" and an offset of "30") stay.
  TRegExMatch m;
  if (TimeZoneExpression().Match(CurrentValue, m)) {
    CurrentValue.erase(m.Index(), m.Length());
    TrimRight(CurrentValue);
  }
  for (const char* zone : {"GMT", "UTC"}) {
    if (EndsWithIgnoreCase(CurrentValue, zone)) {
      CurrentValue.erase(FindIgnoreCase(CurrentValue, zone));
      TrimRight(CurrentValue);
    }
  }
}

void TDateFormatParser::UnwrapISODate() {
  if (!IsISODateFormat()) return;
  if (FindIgnoreCase(CurrentValue, "ISODATE(\"") == std::string::npos) return;
  // The view points into CurrentValue itself, so its text is copied out before the assignment
  // replaces it.
  CurrentValue = std::string(ISODateInner(CurrentValue));
}

void TDateFormatParser::ReplaceTSeparator() {
  // Only a "T" between the date's and the time's digits is a separator; the
  // "T" of a weekday or month word stays.
  for (std::size_t i = 1; i + 1 < CurrentValue.size(); ++i) {
    const char c = CurrentValue[i];
    if ((c == 'T' || c == 't') && std::isdigit(static_cast<unsigned char>(CurrentValue[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(CurrentValue[i + 1]))) {
      CurrentValue[i] = ' ';
      return;
    }
  }
}

void TDateFormatParser::RemoveTrailingZ() {
  if (!CurrentValue.empty() && (CurrentValue.back() == 'Z' || CurrentValue.back() == 'z')) CurrentValue.pop_back();
}

// A yes is remembered per format, so later values in it are translated without asking again; a no
// is not, since a later value may be the first with a local marker.
bool TDateFormatParser::NeedsAmPmTranslation() {
  if (Contains(FAmPmCache, CurrentFormat)) return true;
  if (ContainsText(CurrentFormat, "AM") && FTranslator->HasLocalAmPm(CurrentValue)) {
    FAmPmCache.push_back(CurrentFormat);
    return true;
  }
  return false;
}

void TDateFormatParser::TranslateAmPm() {
  if (NeedsAmPmTranslation()) CurrentValue = FTranslator->TranslateAmPm(CurrentValue);
}

// Works as NeedsAmPmTranslation does, with a cache of its own; dd-mon-yy passes the test on the
// name, yyyy-mm-dd does not.
bool TDateFormatParser::NeedsMonthTranslation() {
  if (Contains(FMonthCache, CurrentFormat)) return true;
  if (ContainsIgnoreCase(CurrentFormat, "MON") && FTranslator->HasLocalMonthName(CurrentValue)) {
    FMonthCache.push_back(CurrentFormat);
    return true;
  }
  return false;
}

void TDateFormatParser::TranslateMonthNames() {
  if (NeedsMonthTranslation()) CurrentValue = FTranslator->TranslateMonthNames(CurrentValue);
}

// Remembers the last name, which spares the lookup while values of one format follow each other. A
// failed lookup gives -1 and is repeated each time, because only rows from 0 up are answered from
// memory.
int TDateFormatParser::PatternRow(const std::string& genericFormat) {
  if (FLastParseRow >= 0 && genericFormat == FLastParseFormat) return FLastParseRow;
  int row = FDetector->IndexOf(genericFormat);
  if (row < 0) {
    // A format in the database's syntax stands for its generic name.
    auto it = FDBFormatIndex.find(genericFormat);
    if (it != FDBFormatIndex.end()) row = FDetector->IndexOf(FDBFormats[it->second].second);
  }
  FLastParseFormat = genericFormat;
  FLastParseRow = row;
  return row;
}

// An unknown format or a value that does not fit it gives 1900-01-01, which looks the same as that
// date itself.
TDateTime TDateFormatParser::ParseDateTime(std::string_view value, const std::string& genericFormat) {
  EnsureReady();
  const TDateTime notMatched = EncodeDate(1900, 1, 1);
  const int row = PatternRow(genericFormat);
  if (row < 0) return notMatched;
  std::string_view text = TDateFormatDetector::TrimValue(value);
  // Declared outside the block because text goes on pointing into it.
  std::string unquoted;
  if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
    unquoted = TDateFormatDetector::Unquote(text);
    text = unquoted;
  }
  const std::string& name = FDetector->Patterns()[static_cast<std::size_t>(row)].Name;
  if (IsExcelFormat(name)) {
    // A serial number is already the date.
    if (!FDetector->CaselessExpression(static_cast<std::size_t>(row)).IsMatch(text)) return notMatched;
    double serial = 0;
    TFormatSettings pointSettings = FSettings;
    pointSettings.DecimalSeparator = '.';
    return TryStrToFloat(text, serial, pointSettings) ? serial : notMatched;
  }
  if (name == "ISODate") {
    // The wrapped timestamp is parsed in its own layout.
    const std::string inner(ISODateInner(text));
    const std::string& innerFormat = FDetector->Detect(inner);
    // Refusing an ISODate inside another keeps the call below from recursing more than once.
    if (innerFormat == "ISODate" || innerFormat == TDateFormatDetector::CannotDetect()) return notMatched;
    return ParseDateTime(inner, innerFormat);
  }
  return ParseRow(text, static_cast<std::size_t>(row));
}

TDateTime TDateFormatParser::ParseRow(std::string_view text, std::size_t row) {
  const TDateTime notMatched = EncodeDate(1900, 1, 1);
  if (!FDetector->CaselessExpression(row).Match(text, FMatch)) return notMatched;
  const std::vector<TDateToken>& tokens = FDetector->Patterns()[row].GroupTokens;
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
  int century = -1, year2 = -1;
  std::string_view amPm;
  // GroupCount includes the whole match as group 0, hence the minus one here and g + 1 below.
  const std::size_t groups = std::min(tokens.size(), FMatch.GroupCount() - 1);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::string_view group = FMatch.Group(g + 1);
    switch (tokens[g]) {
    case TDateToken::Year4: year = GroupNumber(group, year); break;
    case TDateToken::Year2: year2 = GroupNumber(group, -1); break;
    case TDateToken::Century: century = GroupNumber(group, -1); break;
    case TDateToken::Month: month = GroupNumber(group, month); break;
    case TDateToken::MonthWord:
      // A word that names no month is an error, never silently January.
      month = StrToInt(UStringUtil::Trim(FTranslator->MonthWordToNumber(TDateFormatDetector::TrimValue(group))));
      break;
    case TDateToken::Day: day = GroupNumber(group, day); break;
    case TDateToken::Hour: hour = GroupNumber(group, hour); break;
    case TDateToken::Minute: minute = GroupNumber(group, minute); break;
    case TDateToken::Second: second = GroupNumber(group, second); break;
    case TDateToken::Fraction: msec = FractionMSec(group); break;
    case TDateToken::AmPm: amPm = group; break;
    case TDateToken::None: break;
    }
  }
  // Settled after the loop, when both parts are known. "19991231" has century 19 and year 99,
  // giving 1999; "240105" has no century and gives 20 * 100 + 24 = 2024, so a bare "99" means
  // 2099.
  if (year2 >= 0) year = (century >= 0 ? century : 20) * 100 + year2;
  if (!amPm.empty()) {
    // The 12-hour clock: 12 AM is midnight, 12 PM noon.
    std::string word(amPm);
    if (FTranslator->HasLocalAmPm(word)) word = FTranslator->TranslateAmPm(word);
    if (ContainsIgnoreCase(word, "PM")) {
      // 3 PM becomes 15, while 12 PM and hours already on the 24-hour clock stay.
      if (hour < 12) hour += 12;
    } else if (ContainsIgnoreCase(word, "AM")) {
      if (hour == 12) hour = 0;
    }
  }
  // The expressions let through parts such as hour 24, month 0 or day 31 in a short month; they
  // are passed on as they are, so the outcome for them rests with EncodeDateTime.
  return EncodeDateTime(year, month, day, hour, minute, second, msec);
}
