/*
 * Covers the way from raw text to a date: detecting a column's format from sample rows, cleaning a
 * value into text with PrepareValue, and reading it with ParseDateTime. The base parser is tested
 * as it is, and two subclasses override its hooks to try other format spellings and cleaning
 * steps. The matchers at the end propose a column's format through a parser that their owner
 * supplies. Most tests are tables of value, format and expected text, so a new case is usually one
 * more row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DateFormatSamples.h"
#include "UDateFormatMatcher.h"
#include "UDateFormatParser.h"
#include "UException.h"
#include "UUnicode.h"

namespace {

// A database kind that spells formats in upper case, has one format of its
// own and cleans values the way a kind with time zones and ISO wrappers does.
class TUpperDateFormatParser : public TDateFormatParser {
public:
  // Values in this format bypass the date cleaning and go to PrepareCustomValue, which is how
  // "abc" becomes "custom:abc".
  void InitCustomFormats() override { FCustomFormats.push_back("MYFMT"); }
  void PrepareCustomValue() override { CurrentValue = "custom:" + CurrentValue; }
  std::string TranslateFormat(const std::string& genericName) override { return UUnicode::UpperCase(genericName); }
  // The steps work on CurrentValue one after another. The ISODate wrapper is taken off before the
  // zone and the T are dealt with, because both stand inside its quotes:
  // ISODate("2024-06-05T10:20:30.123+02:00") ends as 2024-06-05 10:20:30.123.
  void NormalizeValue() override {
    TranslateAmPm();
    TranslateMonthNames();
    UnwrapISODate();
    RemoveTimeZone();
    ReplaceTSeparator();
    RemoveTrailingZ();
  }
  // Lets a test read which format name the last call settled on.
  const std::string& Current() const { return CurrentFormat; }
};

// Spells "yyyy.mm.dd" and "yyyymmdd" alike.
class TCollidingDateFormatParser : public TDateFormatParser {
public:
  // Gives two generic names one spelling, to show which of them a lookup by spelling then finds.
  std::string TranslateFormat(const std::string& genericName) override {
    return genericName == "yyyymmdd" ? "yyyy.mm.dd" : genericName;
  }
};

// Minutes are written nn because mm is the month. Milliseconds are included so that a rounded or
// lost fraction shows up in the comparison.
std::string Text(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value); }

} // namespace

TEST(DateFormatParserTest, ParseDateTimeTable) {
  TDateFormatParser parser;
  // Text that does not fit its format, or an unknown format, gives 1900-01-01 instead of an error,
  // and a time without a date is placed on that same day. With PM, hours below 12 gain 12, while
  // 12 and 13 stay; 12 AM becomes 0. Two-digit years land in this century, so 990101 is 2099.
  // Fractions are read by place value: .12 is 120 ms, and .999999 is cut to 999 ms, since rounding
  // would carry into the next second. Zone offsets are dropped without shifting the clock.
  struct {
    const char* Value;
    const char* Format;
    const char* Expected;
  } cases[] = {
      {"05/06/2024", "mm/dd/yyyy", "2024-05-06 00:00:00.000"},
      {"2024-06-05 10:20:30.123", "yyyy-mm-dd hh24:mi:ss.fff", "2024-06-05 10:20:30.123"},
      {"hello", "mm/dd/yyyy", "1900-01-01 00:00:00.000"},
      {"2024-06-05", "no such format", "1900-01-01 00:00:00.000"},
      // The offset's hour and minutes are not the local time.
      {"2024-06-05T10:20:30+02:00", "yyyy-mm-ddThh24:mi:ssTZR", "2024-06-05 10:20:30.000"},
      {"2024-06-05T10:20:30-0530", "yyyy-mm-ddThh24:mi:ssTZR", "2024-06-05 10:20:30.000"},
      {"05/Jun/2024:10:20:30 +0200", "dd/mon/yyyy:hh24:mi:ss TZR", "2024-06-05 10:20:30.000"},
      {"Wed Jun 05 2024 10:20:30 GMT+0200", "dy mon dd yyyy hh24:mi:ss GMTTZR", "2024-06-05 10:20:30.000"},
      // Letters compare as detection compares them, quotes and blanks go.
      {"2024-06-05t10:20:30z", "yyyy-mm-ddThh24:mi:ssZ", "2024-06-05 10:20:30.000"},
      {" \"2024-06-05\" ", "yyyy-mm-dd", "2024-06-05 00:00:00.000"},
      {"2024-06-05", "YYYY-MM-DD", "2024-06-05 00:00:00.000"},
      // The 12-hour clock.
      {"12:30:00 PM", "hh24:mi:ss AM", "1900-01-01 12:30:00.000"},
      {"12:30:00 AM", "hh24:mi:ss AM", "1900-01-01 00:30:00.000"},
      {"01:30:00 pm", "hh24:mi:ss AM", "1900-01-01 13:30:00.000"},
      {"13:30:00 PM", "hh24:mi:ss AM", "1900-01-01 13:30:00.000"},
      {"11:59:59 AM", "hh24:mi:ss AM", "1900-01-01 11:59:59.000"},
      {"Jun 5 2024 10:20:30:123PM", "mon dd yyyy hh:mi:ss:fffAM", "2024-06-05 22:20:30.123"},
      {"2024/06/05 PM 10:20:30", "yyyy/mm/dd AM hh:mi:ss", "2024-06-05 22:20:30.000"},
      {"06/05/24 12:05 AM", "mm/dd/yy hh:mi AM", "2024-06-05 00:05:00.000"},
      // A two-digit fraction is a fraction; yyyymmdd keeps its century.
      {"2024-06-05 10:20:30.12", "yyyy-mm-dd hh24:mi:ss.ff", "2024-06-05 10:20:30.120"},
      {"19990101", "yyyymmdd", "1999-01-01 00:00:00.000"},
      {"20240605", "yyyymmdd", "2024-06-05 00:00:00.000"},
      {"990101", "yymmdd", "2099-01-01 00:00:00.000"},
      {"240605", "yymmdd", "2024-06-05 00:00:00.000"},
      // Fractions scaled to milliseconds, digits past them cut off.
      {"2024-06-05 10:20:30.1", "yyyy-mm-dd hh24:mi:ss.f", "2024-06-05 10:20:30.100"},
      {"2024-06-05 10:20:30.123456", "yyyy-mm-dd hh24:mi:ss.ffffff", "2024-06-05 10:20:30.123"},
      {"2024-06-05 10:20:30.999999", "yyyy-mm-dd hh24:mi:ss.ffffff", "2024-06-05 10:20:30.999"},
      {"2024-06-05 10:20:30.1234567", "yyyy-mm-dd hh24:mi:ss.fffffff", "2024-06-05 10:20:30.123"},
      {"2024-06-05 10:20:30.123456789", "yyyy-mm-dd hh24:mi:ss.fffffffff", "2024-06-05 10:20:30.123"},
      {"2024-06-05-10.20.30.000001", "yyyy-mm-dd-hh24.mi.ss.ffffff", "2024-06-05 10:20:30.000"},
      // Month words.
      {"5 Jun 2024", "dd mon yyyy", "2024-06-05 00:00:00.000"},
      {"05-dec-24", "dd-mon-yy", "2024-12-05 00:00:00.000"},
      {"Wed, 05 Jun 2024 10:20:30 +0200", "dy, dd mon yyyy hh24:mi:ss TZR", "2024-06-05 10:20:30.000"},
      // Day first for the row whose name says so.
      {"25-06-24 10:20", "dd-mm-yy hh24:mi", "2024-06-25 10:20:00.000"},
      // Serial numbers are dates already; the wrapped ISO timestamp is read in its own layout.
      {"45000.5", "Excel DateTime", "2023-03-15 12:00:00.000"},
      {"45000", "Excel Date", "2023-03-15 00:00:00.000"},
      {"0.25", "Excel Time", "1899-12-30 06:00:00.000"},
      {"ISODate(\"2024-06-05T10:20:30.123Z\")", "ISODate", "2024-06-05 10:20:30.123"},
      {"ISODate(\"garbage\")", "ISODate", "1900-01-01 00:00:00.000"},
  };
  for (const auto& c : cases) {
    // The compared texts are only dates, so the trace names the value and format of a failing row.
    SCOPED_TRACE(std::string(c.Value) + " as " + c.Format);
    EXPECT_EQ(Text(parser.ParseDateTime(c.Value, c.Format)), c.Expected);
  }
}

TEST(DateFormatParserTest, ParseDateTimeRaisesForImpossibleParts) {
  TDateFormatParser parser;
  // These values have the right shape for their format but hold a part that can't exist. That
  // raises EConvertError, whereas a value of the wrong shape quietly gives 1900-01-01, so callers
  // have to expect both outcomes.
  struct {
    const char* Value;
    const char* Format;
  } cases[] = {
      {"24:00:00", "hh24:mi:ss"},             // hour 24
      {"2024-02-30", "yyyy-mm-dd"},           // no such day
      {"5 Foo 2024", "dd mon yyyy"},          // a word that names no month
      {"5 June 2024", "dd mon yyyy"},         // only the short names are months
      {"2024-06-05 24:10:00", "yyyy-mm-dd hh24:mi:ss"},
  };
  for (const auto& c : cases) EXPECT_THROW(parser.ParseDateTime(c.Value, c.Format), EConvertError) << c.Value;
}

TEST(DateFormatParserTest, EveryDetectedValueParsesInItsFormat) {
  TDateFormatParser parser;
  // The parser's answer for text that doesn't fit. A sample that was detected but not matched when
  // parsed would come back as this date, so any other date shows that the two agree.
  const TDateTime notMatched = EncodeDate(1900, 1, 1);
  for (const TDetectRow& row : kDateFormatRows) {
    SCOPED_TRACE(std::string(row.Name) + ": " + row.Matching);
    TDateTime value = 0;
    // A throw ends the whole test here, and the trace above says at which sample.
    ASSERT_NO_THROW(value = parser.ParseDateTime(row.Matching, row.Name));
    EXPECT_NE(value, notMatched);
  }
}

TEST(DateFormatParserTest, PrepareValueTurnsSerialsIntoText) {
  TDateFormatParser parser;
  // PrepareValue returns text, not a date. Serials count days from 1899-12-30, so 1 is 1899-12-31
  // and 60 is 1900-02-28, and the fraction is the part of a day: 0.25 is 06:00. Whether a time is
  // written depends on the point in the text, not on the fraction's value, so 45000.0 gets
  // 00:00:00 and 45000 does not. "detect per record" picks the format from the value itself and
  // leaves one that is no serial unchanged.
  struct {
    const char* Value;
    const char* Format;
    const char* Expected;
  } cases[] = {
      {"45000.5", "Excel DateTime", "2023-03-15 12:00:00"},
      {"45000", "Excel Date", "2023-03-15"},
      {"45000.0", "Excel Date", "2023-03-15 00:00:00"}, // a point means a time part
      {"0.25", "Excel Time", "06:00:00"},
      {"0", "Excel Time", "00:00:00"},
      {"1", "Excel Date", "1899-12-31"},
      {"60", "Excel Date", "1900-02-28"},
      {"2958465.5", "Excel DateTime", "9999-12-31 12:00:00"},
      {"45000.5", "detect per record", "2023-03-15 12:00:00"},
      {"45000.5", "Detect Per Record", "2023-03-15 12:00:00"},
      {"2024-06-05", "detect per record", "2024-06-05"},
      {"2024-06-05 10:20:30", "yyyy-mm-dd hh24:mi:ss", "2024-06-05 10:20:30"},
      {"", "Excel Date", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parser.PrepareValue(c.Value, c.Format), c.Expected) << c.Value;
  // 2958465 is 9999-12-31, the last day accepted, so the next serial raises.
  EXPECT_THROW(parser.PrepareValue("2958466", "Excel Date"), EConvertError);
  // This number doesn't fit in 32 bits; it must raise as well, not wrap round to some valid day.
  EXPECT_THROW(parser.PrepareValue("99999999999", "Excel DateTime"), EConvertError);
}

TEST(DateFormatParserTest, SerialsReadWithAPointWhateverTheSettings) {
  // The settings shape the written text but not how a serial is read: 45000.5 is still split at
  // the point although the decimal separator is a comma, while the time comes out as 12.00.00.
  TFormatSettings comma = TFormatSettings::Default();
  comma.DecimalSeparator = ',';
  comma.TimeSeparator = '.';
  TDateFormatParser parser(comma);
  EXPECT_EQ(parser.PrepareValue("45000.5", "Excel DateTime"), "2023-03-15 12.00.00");
  EXPECT_EQ(parser.PrepareValue("0.75", "Excel Time"), "18.00.00");
  // Colons return here because Text formats without the parser's settings.
  EXPECT_EQ(Text(parser.ParseDateTime("45000.5", "Excel DateTime")), "2023-03-15 12:00:00.000");
}

TEST(DateFormatParserTest, KindSpellingCustomFormatsAndCleaning) {
  TUpperDateFormatParser parser;
  // Even the default format is handed out in the kind's own spelling.
  EXPECT_EQ(parser.GetDefaultFormat(), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_TRUE(parser.IsCustomFormat("MYFMT"));
  EXPECT_FALSE(parser.IsCustomFormat("yyyy-mm-dd"));
  EXPECT_EQ(parser.PrepareValue("abc", "MYFMT"), "custom:abc");
  // Formats come in the kind's spelling and are known by their generic name.
  EXPECT_EQ(parser.PrepareValue("45000.5", "EXCEL DATETIME"), "2023-03-15 12:00:00");
  EXPECT_EQ(parser.Current(), "Excel DateTime");
  // ISODate is a name and not a layout, so the database gets the full timestamp layout in its
  // place.
  EXPECT_EQ(parser.GetDBFormat("isodate"), "YYYY-MM-DDTHH24:MI:SS.FFFTZR");
  EXPECT_EQ(parser.GetDBFormat("yyyy-mm-dd"), "YYYY-MM-DD");

  // The offset is removed and the clock time is left alone: 10:20:30+02:00 stays 10:20:30. All
  // seven fraction digits survive, because the value is still text here; the cut to milliseconds
  // happens in ParseDateTime. A format name in the kind's upper-case spelling works like the
  // generic one.
  struct {
    const char* Value;
    const char* Format;
    const char* Expected;
  } cases[] = {
      {"2024-06-05T10:20:30+02:00", "yyyy-mm-ddThh24:mi:ssTZR", "2024-06-05 10:20:30"},
      {"2024-06-05T10:20:30Z", "yyyy-mm-ddThh24:mi:ssZ", "2024-06-05 10:20:30"},
      {"ISODate(\"2024-06-05T10:20:30.123Z\")", "ISODate", "2024-06-05 10:20:30.123"},
      {"ISODate(\"2024-06-05T10:20:30.123+02:00\")", "ISODate", "2024-06-05 10:20:30.123"},
      {"Wed Jun 05 2024 10:20:30 GMT+0200", "dy mon dd yyyy hh24:mi:ss GMTTZR", "Wed jun 05 2024 10:20:30"},
      {"2024-06-05 10:20:30.1234567 +02:00", "YYYY-MM-DD HH24:MI:SS.FFFFFFF TZR", "2024-06-05 10:20:30.1234567"},
      // The offset is cut where it stands, not where its digits first appear.
      {"10:20:30 10", "yyyy-mm-dd hh24:mi:ss.fffffff TZR", "10:20:30"},
      // The T of a weekday is no separator (month names come out in the English words).
      {"Tue, 04 Jun 2024", "dy, dd mon yyyy", "Tue, 04 jun 2024"},
      // Formats without a zone keep their digits.
      {"2024-06-05 10:20:30", "yyyy-mm-dd hh24:mi:ss", "2024-06-05 10:20:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(parser.PrepareValue(c.Value, c.Format), c.Expected) << c.Value;
}

TEST(DateFormatParserTest, LocalWordsAreTranslatedAndRemembered) {
  TUpperDateFormatParser parser;
  // The parser takes ownership of the translator and uses its words from now on.
  parser.SetTranslator(std::make_unique<TDateLocaleTranslator>(
      "上午", "下午",
      std::array<std::string, 12>{"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.",
                                  "nov.", "déc."}));
  EXPECT_EQ(parser.PrepareValue("2024/06/05 下午 10:20:30", "yyyy/mm/dd AM hh:mi:ss"), "2024/06/05 PM 10:20:30");
  // The cache holds format names, not values: a format is noted once a local word was found in a
  // value of it. AM/PM words and month names are kept in separate lists.
  EXPECT_EQ(parser.AmPmCache(), std::vector<std::string>{"yyyy/mm/dd AM hh:mi:ss"});
  EXPECT_EQ(parser.PrepareValue("5 juin 2024", "dd mon yyyy"), "5 jun 2024");
  EXPECT_EQ(parser.MonthCache(), std::vector<std::string>{"dd mon yyyy"});
  // Detection starts afresh.
  parser.DetectFormat("2024-06-05");
  EXPECT_TRUE(parser.AmPmCache().empty());
  EXPECT_TRUE(parser.MonthCache().empty());
  // Parsing reads local words as well.
  EXPECT_EQ(Text(parser.ParseDateTime("5 août 2024", "dd mon yyyy")), "2024-08-05 00:00:00.000");
  EXPECT_EQ(Text(parser.ParseDateTime("2024/06/05 下午 10:20:30", "yyyy/mm/dd AM hh:mi:ss")),
            "2024-06-05 22:20:30.000");
}

TEST(DateFormatParserTest, ColumnDetectionTakesTheLastUsableSample) {
  TDateFormatParser parser;
  // Empty cells and N/A in any case are passed over and the last remaining cell decides. In the
  // second table that is 05/06/2024, although a full timestamp stands above it.
  const TSampleRows spec = {{"05/06/2024"}, {""}, {"N/A"}, {"2024-06-05 10:20:30"}};
  EXPECT_EQ(parser.DetectColumnFormat(spec, 0), "yyyy-mm-dd hh24:mi:ss");
  const TSampleRows later = {{"x", "2024-06-05 10:20:30"}, {"x", "05/06/2024"}, {"x", "n/a"}, {"x", ""}};
  EXPECT_EQ(parser.DetectColumnFormat(later, 1), "mm/dd/yyyy");
  // With nothing to detect, no rows, or a column outside the row on either side, the answer is the
  // default format, so the caller always gets one it can use.
  EXPECT_EQ(parser.DetectColumnFormat({{"hello"}, {"world"}}, 0), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(parser.DetectColumnFormat({}, 0), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(parser.DetectColumnFormat({{"a"}}, 1), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(parser.DetectColumnFormat({{"a"}}, -1), "yyyy-mm-dd hh24:mi:ss");
  // A short later row is passed over.
  EXPECT_EQ(parser.DetectColumnFormat({{"a", "2024-06-05"}, {"b"}}, 1), "yyyy-mm-dd");

  // The raw form reports failure instead of using the default, in two spellings: capitals when
  // there are no rows or no such column, mixed case when the deciding value is not recognised.
  // Comparing with one of them alone misses the other.
  EXPECT_EQ(parser.DetectColumnFormatRaw({}, 0), "CANNOT DETECT");
  EXPECT_EQ(parser.DetectColumnFormatRaw({{"a"}}, 3), "CANNOT DETECT");
  EXPECT_EQ(parser.DetectColumnFormatRaw({{"2024-06-05"}, {""}}, 0), "yyyy-mm-dd");
  // Only empty cells are passed over here. N/A counts as the last value and hides the date above
  // it.
  EXPECT_EQ(parser.DetectColumnFormatRaw({{"2024-06-05"}, {"N/A"}}, 0), "Cannot Detect");
  EXPECT_EQ(parser.DetectColumnFormatRaw({{""}, {""}}, 0), "Cannot Detect");

  TUpperDateFormatParser upper;
  EXPECT_EQ(upper.DetectColumnFormat(later, 1), "MM/DD/YYYY");
  EXPECT_EQ(upper.DetectColumnFormat({{"hello"}}, 0), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_EQ(upper.DetectDBFormat("2024-06-05"), "YYYY-MM-DD");
  EXPECT_EQ(upper.DetectDBFormat("hello"), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_EQ(upper.DetectColumnFormatRaw(later, 1), "Cannot Detect"); // "n/a" is the last non-empty value
  // The raw form returns the generic name even when the kind has a spelling of its own.
  EXPECT_EQ(upper.DetectColumnFormatRaw({{"05/06/2024"}, {""}}, 0), "mm/dd/yyyy");
}

TEST(DateFormatParserTest, FormatListAndDatabaseSpellings) {
  TDateFormatParser parser;
  const auto& list = parser.GetFormatList();
  // The 88 patterns follow "Auto Detect", so a format's place in this list is one higher than its
  // pattern index.
  ASSERT_EQ(list.size(), 89u);
  EXPECT_EQ(list.front(), "Auto Detect");
  EXPECT_EQ(list[1], "dd/mon/yyyy:hh24:mi:ss TZR");
  EXPECT_EQ(list.back(), "Excel DateTime");
  EXPECT_EQ(parser.FormatPatterns().size(), 88u);

  // Two generic names in one spelling: the spelling keeps its first place and
  // stands for the later name.
  TCollidingDateFormatParser colliding;
  const auto& formats = colliding.DBFormats();
  // The collision merges two of the 88 entries. The shared spelling stays at index 3 but now leads
  // to yyyymmdd, and in the format list it is at 4, after "Auto Detect".
  EXPECT_EQ(formats.size(), 87u);
  EXPECT_EQ(formats[3].first, "yyyy.mm.dd");
  EXPECT_EQ(formats[3].second, "yyyymmdd");
  EXPECT_EQ(formats[13].second, "yyyymmddhh24miss");
  EXPECT_EQ(colliding.GetFormatList()[4], "yyyy.mm.dd");
  EXPECT_EQ(colliding.PrepareValue("45000", "Excel Date"), "2023-03-15");
}

TEST(DateFormatMatcherTest, BaseProposesNothing) {
  // An empty string means that no date format is proposed for the column.
  TDateFormatMatcher matcher;
  EXPECT_EQ(matcher.MatchColumnFormat("d", 0, {{"2024-06-05"}}), "");
  EXPECT_TRUE(matcher.GetFormatList().empty());
}

TEST(DateFormatMatcherTest, FileMatcherProposesDatesButNotSerials) {
  std::unique_ptr<TDateFormatParser> parser = std::make_unique<TDateFormatParser>();
  // The matcher gets a function, not a pointer, and the lambda reads the variable by reference. A
  // stored pointer would dangle as soon as the parser is replaced below.
  TFileDateFormatMatcher matcher([&parser] { return parser.get(); });
  // The detector knows 45000 as a serial date and 0.5 as a serial time, but the matcher turns
  // those answers down, so a column of plain numbers in a file is not proposed as dates.
  struct {
    TSampleRows Rows;
    const char* Expected;
  } cases[] = {
      {{{"2024-06-05"}}, "yyyy-mm-dd"},
      {{{"45000"}, {"45001"}}, ""},     // serial numbers
      {{{"45000.5"}}, ""},
      {{{"0.5"}}, ""},
      {{{"202406"}}, ""},               // year and month
      {{{"hello"}}, ""},
      {{}, ""},
      {{{"2024-06-05"}, {"N/A"}}, ""},  // the last non-empty value decides
  };
  for (const auto& c : cases) EXPECT_EQ(matcher.MatchColumnFormat("field", 0, c.Rows), c.Expected);
  EXPECT_EQ(matcher.GetFormatList().size(), 89u);

  // The owner's current parser is used, also after it was replaced.
  parser = std::make_unique<TUpperDateFormatParser>();
  EXPECT_EQ(matcher.MatchColumnFormat("field", 0, {{"2024-06-05"}}), "YYYY-MM-DD");
  // With no parser at all the matcher answers as the base class does: no format and an empty list.
  parser.reset();
  EXPECT_EQ(matcher.MatchColumnFormat("field", 0, {{"2024-06-05"}}), "");
  EXPECT_TRUE(matcher.GetFormatList().empty());
}

TEST(DateFormatMatcherTest, ClearDestItemInfoEmptiesEverything) {
  // All four members start with something other than their cleared value, so one that is left out
  // of the clearing shows.
  TDestItemInfo item{"name", "yyyy-mm-dd", "NULL", true};
  ClearDestItemInfo(item);
  EXPECT_EQ(item.Name, "");
  EXPECT_EQ(item.DateFormat, "");
  EXPECT_EQ(item.NullMarker, "");
  EXPECT_FALSE(item.Flag);
}
