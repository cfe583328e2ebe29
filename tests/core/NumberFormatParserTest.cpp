/*
 * Table-driven checks of a parser that guesses a number format from a piece of text and then
 * rewrites the text as a plain number. Detection depends on the text and the decimal separator
 * given to the constructor, so the tables build a new parser for each row. Conversion also takes
 * the format and a target, "SQL" or "DB", and the target decides which decimal mark comes out. One
 * test feeds the detected format straight into the conversion, while the conversion table names
 * its formats by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "UException.h"
#include "UNumberFormatParser.h"

TEST(NumberFormatParserTest, DetectionTable) {
  // The same comma can mean two things. "1,234" is grouped thousands when the separator is a
  // point, but a decimal when it is a comma. "0,123" counts as a decimal under both, as a group of
  // thousands does not start with a lone zero. Hex is detected in upper case only, so "ff" stays
  // nfNormal.
  struct {
    const char* Text;
    char Separator;
    TNumberFormat Expected;
  } cases[] = {
      {"1,5", '.', nfNethedland},
      {"1,234", '.', nfNormal}, // a thousands separator here
      {"1,234", ',', nfNethedland},
      {"0,123", '.', nfNethedland},
      {"0,123", ',', nfNethedland},
      {"1,234,567", '.', nfNormal},
      {"1.234,56", '.', nfNethedland},
      {"12,50-", '.', nfNethedland},
      {"12.50-", '.', nfNethedland},
      {"5-", '.', nfNethedland},
      {"1,", '.', nfNormal}, // nothing after the comma
      {"TRUE", '.', nfBoolean},
      {" no ", '.', nfBoolean},
      {"Y", '.', nfBoolean},
      {"是", '.', nfBoolean},
      {"否", '.', nfBoolean},
      {"FF", '.', nfHex},
      {"1A2B", '.', nfHex},
      {"ff", '.', nfNormal},
      {"123", '.', nfNormal},
      {"$5", '.', nfDollar},
      {" US$1,200", '.', nfDollar},
      {"NumberInt(42)", '.', nfNumberInt},
      {"NumberLong(9876543210)", '.', nfNumberLong},
      {"'42'", '.', nfNormal},
      {"", '.', nfNormal},
      {"-3.5", '.', nfNormal},
  };
  for (const auto& c : cases) {
    TNumberFormatParser parser(c.Separator);
    // The separator is printed too, because some texts appear twice with different separators and
    // the text alone would not tell which row failed.
    EXPECT_EQ(parser.DetectFormat(c.Text), c.Expected) << c.Text << " with '" << c.Separator << "'";
  }
}

TEST(NumberFormatParserTest, ConversionTable) {
  // "SQL" results carry a point whatever the separator is, while "DB" follows the parser's
  // separator: with ',' the nfNormal text "1.5" becomes "1,5" for "DB". Under nfNormal a comma is
  // dropped as grouping, so "1,5" gives "15" even in a comma locale. nfDollar only loses its
  // prefix, so the comma in "US$1,200" stays.
  struct {
    const char* Text;
    TNumberFormat Format;
    char Separator;
    const char* Target;
    const char* Expected;
  } cases[] = {
      {"12,50-", nfNethedland, '.', "SQL", "-12.50"},
      {"1.234,56", nfNethedland, '.', "SQL", "1234.56"},
      {"12.50-", nfNethedland, '.', "SQL", "-12.50"}, // the point is the decimal mark here
      {"0,123", nfNethedland, '.', "SQL", "0.123"},
      {"12,50-", nfNethedland, '.', "DB", "-12.50"},
      {"1,234", nfNethedland, ',', "SQL", "1.234"},
      // A comma locale's database takes the text as it is, the sign in front.
      {"1.234,56", nfNethedland, ',', "DB", "1.234,56"},
      {"12,50-", nfNethedland, ',', "DB", "-12,50"},
      // Only the trailing sign moves; nothing before it is cut.
      {"1e-5-", nfNethedland, '.', "SQL", "-1e-5"},
      {"-5-", nfNethedland, '.', "SQL", "--5"},
      {"1-2-", nfNethedland, ',', "DB", "-1-2"},
      {"TRUE", nfBoolean, '.', "SQL", "1"},
      {"yes", nfBoolean, '.', "SQL", "1"},
      {"是", nfBoolean, '.', "SQL", "1"},
      {"no", nfBoolean, '.', "SQL", "0"},
      {"否", nfBoolean, '.', "SQL", "0"},
      {"1", nfBoolean, '.', "SQL", "1"},
      {"0", nfBoolean, '.', "SQL", "0"},
      {" 1 ", nfBoolean, '.', "DB", "1"},
      {"maybe", nfBoolean, '.', "SQL", "0"},
      {"FF", nfHex, '.', "SQL", "255"},
      {"ff", nfHex, '.', "SQL", "255"},
      {"7FFFFFFFFFFFFFFF", nfHex, '.', "SQL", "9223372036854775807"},
      {"FFFFFFFFFFFFFFFF", nfHex, '.', "SQL", "18446744073709551615"},
      {"US$1,200", nfDollar, '.', "SQL", "1,200"},
      {"$5.25", nfDollar, ',', "DB", "5.25"},
      {"NumberLong(9876543210)", nfNumberLong, '.', "SQL", "9876543210"},
      {"NumberInt(42)", nfNumberInt, '.', "SQL", "42"},
      {" NumberInt(7) ", nfNumberInt, '.', "SQL", "7"},
      {"NumberInt 7", nfNumberInt, '.', "SQL", "NumberInt 7"}, // no wrapper: kept whole
      {"1,234,567", nfNormal, '.', "SQL", "1234567"},
      {"1,000.5", nfNormal, '.', "DB", "1000.5"},
      {"1.5", nfNormal, ',', "DB", "1,5"},
      {"1,5", nfNormal, ',', "SQL", "15"},
      {"1,000.5", nfUndefined, '.', "SQL", "1000.5"},
      {"'42'", nfNormal, '.', "SQL", "42"},
      {"'it''s'", nfNormal, '.', "SQL", "it's"},
      {"\"7\"", nfNormal, '.', "SQL", "7"},
      {" 42 ", nfNormal, '.', "SQL", "42"},
      {"", nfNormal, '.', "DB", ""},
  };
  for (const auto& c : cases) {
    TNumberFormatParser parser(c.Separator);
    // The format is passed in rather than detected, which lets rows cover pairs that detection
    // would not produce, such as "ff" read as nfHex giving 255, or "maybe" read as nfBoolean
    // giving 0.
    EXPECT_EQ(parser.ToNumberText(c.Text, c.Format, c.Target), c.Expected)
        << c.Text << " as " << NumberFormatName(c.Format) << " for " << c.Target << " with '" << c.Separator << "'";
  }
}

TEST(NumberFormatParserTest, DetectThenConvertAsAColumnDoes) {
  TNumberFormatParser parser('.');
  struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"12,50-", "-12.50"}, {"1.234,56", "1234.56"}, {"TRUE", "1"}, {"no", "0"},
      {"FF", "255"},        {"US$1,200", "1,200"},   {"NumberLong(9876543210)", "9876543210"},
      {"'42'", "42"},       {"1,234", "1234"},
  };
  // Both halves must agree for a row to pass: "1,234" is detected as nfNormal, whose conversion
  // drops the comma and gives "1234", whereas reading it as nfNethedland would not.
  for (const auto& c : cases)
    EXPECT_EQ(parser.ToNumberText(c.Text, parser.DetectFormat(c.Text), "SQL"), c.Expected) << c.Text;
}

TEST(NumberFormatParserTest, ANonHexValueInAHexColumnRaises) {
  TNumberFormatParser parser;
  EXPECT_THROW(parser.ToNumberText("XYZ", nfHex, "SQL"), EConvertError);
  // Empty text is an error for hex, unlike nfNormal, where it converts to empty text.
  EXPECT_THROW(parser.ToNumberText("", nfHex, "SQL"), EConvertError);
  EXPECT_THROW(parser.ToNumberText("1FFFFFFFFFFFFFFFF", nfHex, "SQL"), EConvertError); // past 64 bits
  try {
    parser.ToNumberText("G1", nfHex, "DB");
  } catch (const EConvertError& e) {
    // The message quotes the rejected text and speaks of an integer, not of hex.
    EXPECT_STREQ(e.what(), "'G1' is not a valid integer value");
  }
}

TEST(NumberFormatParserTest, DefaultsAndNames) {
  EXPECT_EQ(TNumberFormatParser().DecimalSeparator(), '.');
  EXPECT_EQ(NumberFormatName(nfNethedland), "nfNethedland");
  EXPECT_EQ(NumberFormatName(nfNumberLong), "nfNumberLong");
  EXPECT_EQ(NumberFormatName(nfUndefined), "nfUndefined");
  EXPECT_EQ(NumberFormatName(nfNormal), "nfNormal");
}
