#include <gtest/gtest.h>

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
