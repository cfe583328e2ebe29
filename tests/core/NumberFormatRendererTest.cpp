#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "UNumberFormatRenderer.h"

namespace {
struct TRenderCase {
  double Value;
  const char* Text;  // a text cell's value; nullptr for a number
  bool Date1904;
  const char* Code;
  const char* Shown;
};

// What Gnumeric and LibreOffice show for each cell (make_number_format_cases.py).
const TRenderCase OutsideCases[] = {
#include "NumberFormatCases.inc"
};
} // namespace

TEST(NumberFormatRenderer, ShowsWhatOtherSpreadsheetProgramsShow) {
  for (const TRenderCase& c : OutsideCases) {
    const std::string shown = c.Text ? TNumberFormatRenderer::FormatText(c.Text, c.Code)
                                     : TNumberFormatRenderer::FormatNumber(c.Value, c.Code, c.Date1904);
    EXPECT_EQ(shown, c.Shown) << (c.Text ? c.Text : std::to_string(c.Value)) << " under " << c.Code
                              << (c.Date1904 ? " (1904)" : "");
  }
}

// Codes come from files: odd or damaged ones, and values at the ends of the
// double range, give a bounded text and never a crash (the sanitizers watch).
TEST(NumberFormatRenderer, OddCodesAndValuesGiveABoundedText) {
  struct {
    double Value;
    std::string Code;
    std::string Shown;
  } cases[] = {
      {std::nan(""), "0.00", "#NUM!"},
      {1e300, "?/?", "1E+300"},  // no numerator could hold it
      {5e-324, "General", "4.94066E-324"},
      {-1, "yyyy-mm-dd", "-1"},  // before the first date
      {3e6, "yyyy", "3000000"},  // after the last one
      {45306.75, "[hhhhhhhhhhhh]", "000001087362"},
      {1.5, "\"unterminated", "unterminated"},
      {1.5, "0.0[Red", "1.5[Red"},
      {1.5, "0.0_", "1.5 "},
      {12.5, std::string(50000, ',') + "0", "13"},
      // Scaled past the double range: no digits stand for it, General does.
      {0.5, "0" + std::string(400, '%'), "0.5"},
      {1e308, "0%", "1E+308"},
      {-1e308, "0.0%", "-1E+308"},
      {1e308, "0.00E+00%", "1E+308"},
      {1e308, "# ?/?%", "1E+308"},
      {-1e308, "0%;(0%)", "1E+308"},  // the section writes its own sign
      {-5, "m/d;@", "-5"},  // a negative number is no date, but keeps its sign
  };
  for (const auto& c : cases)
    EXPECT_EQ(TNumberFormatRenderer::FormatNumber(c.Value, c.Code), c.Shown) << c.Code.substr(0, 40);
}

// The locale tags of the system's long date and time show the program's
// fixed forms, whatever the code holds besides but a time's 12-hour clock
// (Friday 5 January 2024, 18:00).
TEST(NumberFormatRenderer, SystemDateAndTimeTagsShowTheProgramsForms) {
  struct {
    std::string Code;
    std::string Shown;
  } cases[] = {
      {"[$-F800]dddd, mmmm dd, yyyy", "Friday, January 5, 2024"},
      {"[$-F800]", "Friday, January 5, 2024"},
      {"[$-f800]yyyy", "Friday, January 5, 2024"},
      {"[$-F400]h:mm:ss AM/PM", "06:00:00 PM"},
      {"[$-F400]h:mm a/p", "06:00:00 p"},
      {"[$-F400]h:mm", "18:00:00"},
      {"[$-F400]", "18:00:00"},
      {"[$-409]h:mm AM/PM", "6:00 PM"},  // any other locale tag is dropped
      {"[$-F8000]d", "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(TNumberFormatRenderer::FormatNumber(45296.75, c.Code), c.Shown) << c.Code;
}
