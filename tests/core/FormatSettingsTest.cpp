#include <gtest/gtest.h>

#include "UDateTime.h"
#include "UException.h"
#include "UFormatSettings.h"

TEST(FormatSettings, NumbersAreLocaleFree) {
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(FloatToStr(100), "100");
  EXPECT_EQ(FloatToStr(0.1 + 0.2), "0.30000000000000004");
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(-2.25, comma), "-2,25");
  double v = 0;
  EXPECT_TRUE(TryStrToFloat(" 45000.5 ", v));
  EXPECT_DOUBLE_EQ(v, 45000.5);
  EXPECT_TRUE(TryStrToFloat("45000,5", v, comma));
  EXPECT_DOUBLE_EQ(v, 45000.5);
  EXPECT_FALSE(TryStrToFloat("45000.5", v, comma));
  EXPECT_FALSE(TryStrToFloat("1.5x", v));
  EXPECT_FALSE(TryStrToFloat("", v));
  EXPECT_THROW(StrToFloat("abc"), EConvertError);
  EXPECT_EQ(StrToInt("+42"), 42);
  EXPECT_EQ(StrToIntDef("4 2", -1), -1);
  EXPECT_EQ(StrToIntDef("99999999999", -1), -1);
  EXPECT_THROW(StrToInt("x"), EConvertError);
}

TEST(DateTime, SerialDatesMatchTheSpreadsheetEpoch) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_DOUBLE_EQ(EncodeDate(1900, 3, 1), 61);
  EXPECT_DOUBLE_EQ(EncodeDate(2023, 3, 15) + EncodeTime(12, 0, 0, 0), 45000.5);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  TDateTimeParts p = DecodeDateTime(45000.5);
  EXPECT_EQ(p.Year, 2023);
  EXPECT_EQ(p.Month, 3);
  EXPECT_EQ(p.Day, 15);
  EXPECT_EQ(p.Hour, 12);
  // A time that rounds to midnight carries into the next day.
  p = DecodeDateTime(EncodeDate(2020, 12, 31) + 0.9999999999);
  EXPECT_EQ(p.Year, 2021);
  EXPECT_EQ(p.Hour, 0);
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999)), "2024-02-29 23:59:58");
}

TEST(DateTime, FormatPatterns) {
  const TDateTime t = EncodeDateTime(2024, 1, 5, 7, 8, 9, 45);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd hh:mm:ss:zzz", "2024-01-05 07:08:09:045"}, // mm after an hour is minutes
      {"yy/m/d h:n:s", "24-1-5 7:8:9"},
      {"dd mmm yyyy", "05 Jan 2024"},
      {"dddd", "Friday"},
      {"hh:nn am/pm", "07:08 am"},
      {"'mm' yyyy", "mm 2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, t), c.text) << c.pattern;
  EXPECT_EQ(FormatDateTime("h AM/PM", EncodeTime(0, 30, 0, 0)), "12 AM");
}
