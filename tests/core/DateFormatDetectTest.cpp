/*
 * Checks the date format detector against the shared sample table and hand-picked values, then the
 * translator that turns local AM/PM and month words into English. Position ties the detector's
 * data together: a pattern, its expression and its group tokens share one index, which IndexOf
 * finds from the name. Moving a row therefore breaks the fixed indexes used here, and adding one
 * changes the expected total.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "UDateFormatDetector.h"
#include "UDateLocaleTranslator.h"
#include "DateFormatSamples.h"


TEST(DateFormatDetectTest, TableHoldsEveryRowInOrderWithItsValues) {
  TDateFormatDetector detector;
  const auto& patterns = detector.Patterns();
  // A fatal check, because the loop below uses the same index in both tables.
  ASSERT_EQ(patterns.size(), std::size(kDateFormatRows));
  ASSERT_EQ(patterns.size(), 88u);
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const TDetectRow& row = kDateFormatRows[i];
    SCOPED_TRACE("row " + std::to_string(i + 1) + " " + row.Name);
    EXPECT_EQ(patterns[i].Name, row.Name);
    // The expressions see upper-cased values.
    const std::string matching = [&] {
      std::string s = row.Matching;
      // toupper is undefined for negative values, so bytes above 127 go through unsigned char.
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return s;
    }();
    const std::string notMatching = [&] {
      std::string s = row.NotMatching;
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return s;
    }();
    EXPECT_TRUE(detector.Expression(i).IsMatch(matching)) << matching;
    EXPECT_FALSE(detector.Expression(i).IsMatch(notMatching)) << notMatching;
    // Detect gets the sample as written, so it has to fold case itself, and no other row may claim
    // the sample first.
    EXPECT_EQ(detector.Detect(row.Matching), row.Name);
    EXPECT_EQ(detector.IndexOf(row.Name), static_cast<int>(i));
  }
}

TEST(DateFormatDetectTest, NamesAreUniqueIgnoringCaseAndFoundIgnoringCase) {
  TDateFormatDetector detector;
  EXPECT_EQ(detector.IndexOf("YYYY-MM-DD"), 40);
  EXPECT_EQ(detector.IndexOf("excel date"), 86);
  EXPECT_EQ(detector.IndexOf("no such format"), -1);
  // If two names differed only in case, both lookups would give the same index and one of the two
  // checks would fail.
  for (std::size_t i = 0; i < detector.Patterns().size(); ++i)
    EXPECT_EQ(detector.IndexOf(detector.Patterns()[i].Name), static_cast<int>(i));
}

TEST(DateFormatDetectTest, GroupsAreKnownByTheirPlace) {
  TDateFormatDetector detector;
  // Tokens say what each captured group means by position, so a missing or extra token would shift
  // the meaning of the groups after it.
  for (std::size_t i = 0; i < detector.Patterns().size(); ++i)
    EXPECT_EQ(detector.Patterns()[i].GroupTokens.size(), detector.Expression(i).GroupCount())
        << detector.Patterns()[i].Name;
  // The two-digit fraction is a fraction, the century of yyyymmdd a century.
  const auto& ff = detector.Patterns()[static_cast<std::size_t>(detector.IndexOf("yyyy-mm-dd hh24:mi:ss.ff"))];
  EXPECT_EQ(ff.GroupTokens.back(), TDateToken::Fraction);
  const auto& ymd = detector.Patterns()[static_cast<std::size_t>(detector.IndexOf("yyyymmdd"))];
  // The four-digit year is captured in two halves: 20240605 gives 20 as the century and 24 as the
  // year within it.
  EXPECT_EQ(ymd.GroupTokens.front(), TDateToken::Century);
  EXPECT_EQ(ymd.GroupTokens[1], TDateToken::Year2);
  // The expansion keeps the written expression text.
  EXPECT_EQ(detector.Patterns()[2].Expression, R"(^(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])/(\d{4})$)");
  EXPECT_EQ(detector.Patterns()[73].Expression,
            R"(^([1|2][0-9]|3[0-1]|0?[0-9])-(1[0-2]|0?[0-9])-(\d{2})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])$)");
}

TEST(DateFormatDetectTest, ValuesOfTheDocumentedCases) {
  TDateFormatDetector d;
  // 05/06/2024 fits both month-first and day-first and must come out month first; 25/06/2024 can
  // only be day first. Surrounding blanks and quotes are ignored, even one kind of quote inside
  // the other, but a point with no digits after it spoils the match. Bytes that are not valid
  // UTF-8 must give the normal "Cannot Detect" result.
  struct {
    const char* Value;
    const char* Format;
  } cases[] = {
      {"05/06/2024", "mm/dd/yyyy"},
      {"25/06/2024", "dd/mm/yyyy"},
      {"2024-06-05", "yyyy-mm-dd"},
      {"2024-06-05 10:20:30", "yyyy-mm-dd hh24:mi:ss"},
      {"2024-06-05T10:20:30", "yyyy-mm-ddThh24:mi:ss"},
      {"2024-06-05t10:20:30", "yyyy-mm-ddThh24:mi:ss"},
      {"20240605", "yyyymmdd"},
      {"24060", "Excel Date"},
      {"0.5", "Excel Time"},
      {"45000.25", "Excel DateTime"},
      {"\"2024-06-05\"", "yyyy-mm-dd"},
      {"'2024-06-05'", "yyyy-mm-dd"},
      {"\"'2024-06-05'\"", "yyyy-mm-dd"},
      {"  2024-06-05\t\r\n", "yyyy-mm-dd"},
      {"isodate(\"2024\")", "ISODate"},
      {"IsoDate", "ISODate"},
      {"jun 5, 2024", "mon dd, yyyy"},
      {"2024-06-05 10:20:30 utc", "yyyy-mm-dd hh24:mi:ss UTC"},
      {"2024-06-05-10.20.30.000000", "yyyy-mm-dd-hh24.mi.ss.ffffff"},
      {"hello", "Cannot Detect"},
      {"", "Cannot Detect"},
      {"   ", "Cannot Detect"},
      {"\"\"", "Cannot Detect"},
      {"2024-06-05 10:20:30.", "Cannot Detect"},
      {"\xff\xfe", "Cannot Detect"},
  };
  for (const auto& c : cases) EXPECT_EQ(d.Detect(c.Value), c.Format) << c.Value;
}

TEST(DateFormatDetectTest, ExpressionsAreSharedNotRecompiled) {
  TDateFormatDetector a, b;
  // Addresses are compared, not contents: two detectors must hand out the very same table and
  // compiled expression.
  EXPECT_EQ(&a.Patterns(), &b.Patterns());
  EXPECT_EQ(&a.Expression(0), &b.Expression(0));
}

TEST(DateLocaleTranslatorTest, EnglishWordsPassUnchanged) {
  TDateLocaleTranslator t;
  EXPECT_TRUE(t.HasLocalAmPm("10:20 PM"));
  EXPECT_EQ(t.TranslateAmPm("10:20 PM"), "10:20 PM");
  EXPECT_FALSE(t.HasLocalAmPm("10:20 pm")); // case-sensitive
  EXPECT_TRUE(t.HasLocalMonthName("5 Jun 2024"));
  // The month word comes out in lower case even when it was English already.
  EXPECT_EQ(t.TranslateMonthNames("5 Jun 2024"), "5 jun 2024");
  EXPECT_EQ(t.MonthWordToNumber("Jun"), "6");
  EXPECT_EQ(t.MonthWordToNumber("DEC"), "12");
  // A word that names no month is returned as it came, so a caller can't take the result for a
  // number without checking.
  EXPECT_EQ(t.MonthWordToNumber("xyz"), "xyz");
}

TEST(DateLocaleTranslatorTest, OtherLocaleWordsBecomeEnglish) {
  TDateLocaleTranslator t("上午", "下午",
                          {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"});
  EXPECT_TRUE(t.HasLocalAmPm("2024/06/05 下午 10:20:30"));
  EXPECT_EQ(t.TranslateAmPm("2024/06/05 下午 10:20:30"), "2024/06/05 PM 10:20:30");
  EXPECT_EQ(t.TranslateAmPm("上午 上午"), "AM 上午"); // the first occurrence only
  // Once local words are set, the English ones no longer count as local.
  EXPECT_FALSE(t.HasLocalAmPm("10:20 PM"));
  // "1月" is part of "11月": months are tried in calendar order, first occurrence each.
  EXPECT_EQ(t.TranslateMonthNames("5 6月 2024"), "5 jun 2024");
  EXPECT_EQ(t.MonthWordToNumber("6月"), "6");
  // Month numbers still accept the English short names beside the local ones.
  EXPECT_EQ(t.MonthWordToNumber("Jun"), "6");
  TDateLocaleTranslator fr("AM", "PM",
                           {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.",
                            "déc."});
  EXPECT_EQ(fr.MonthWordToNumber("août"), "8");
  EXPECT_EQ(fr.MonthWordToNumber("déc."), "12");
}
