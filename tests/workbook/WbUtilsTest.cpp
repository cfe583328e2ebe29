/*
 * Checks the workbook helpers that turn zero-based column and row numbers into A1-style text and
 * back, then those for error texts, colours and formula tokens. Formatting is tested first against
 * fixed strings, and the round-trip test then feeds that output into the parsers, so a fault on
 * either side shows up there. Parsers report through a bool and output arguments, with one
 * exception-throwing case. Colour values move from theme, palette or RGB form to one resolved
 * number, which the tint tests examine as hue, lightness and saturation. The tests share no state.
 */
#include <gtest/gtest.h>

#include "UException.h"
#include "WbUtils.h"

using namespace WbUtils;

TEST(CellRefs, FormatsReferences) {
  EXPECT_EQ(ColRowToRefStr(0, 0), "A1");
  EXPECT_EQ(ColRowToRefStr(26, 9), "AA10");
  EXPECT_EQ(ColRowToRefStr(16383, 1048575), "XFD1048576");
  EXPECT_EQ(ColRowToRefStrAbs(1, 2, true, false), "$B3");
  EXPECT_EQ(ColRowToRefStrAbs(1, 2, false, true), "B$3");
  EXPECT_EQ(AreaToRefStr(0, 0, 0, 0), "A1:A1");
  EXPECT_EQ(AreaToRefStrAbs(0, 0, 2, 3, true, true, false, true), "$A$1:C$4");
  // The top bit of each packed value marks it absolute and the rest is the zero-based index:
  // 0x8001 is column 1 with "$", giving $B, and 0x80000004 is row 4, giving $5.
  EXPECT_EQ(PackedAreaToRefStr(0x8001, 0x80000004u, 3, 9), "$B$5:D10");
  TXLSCellArea a;
  EXPECT_EQ(a.AsRefStr(), "");
  a.Assign(0, 0, 0, 0);
  // Unlike AreaToRefStr, which writes "A1:A1", AsRefStr shortens a one-cell area to a single
  // reference.
  EXPECT_EQ(a.AsRefStr(), "A1");
  a.Assign(0, 0, 2, 4);
  EXPECT_EQ(a.AsRefStr(), "A1:C5");
}

TEST(CellRefs, ColumnLettersAtTheBoundaries) {
  // Letters have no zero digit, so lengths change at 26 and 702 (26 + 676). XFD is 24*676 + 6*26 +
  // 4 = 16384, less one for the zero base.
  const std::pair<int, const char*> cases[] = {{0, "A"},     {25, "Z"},     {26, "AA"},    {701, "ZZ"},
                                               {702, "AAA"}, {1377, "AZZ"}, {1378, "BAA"}, {16383, "XFD"}};
  for (const auto& [col, letters] : cases) EXPECT_EQ(ColToStr(col), letters) << col;
}

// Every column's reference reads back as itself, with and without "$".
TEST(CellRefs, EveryColumnRoundTrips) {
  for (int col = 0; col <= XLS_MAXCOL; ++col) {
    for (int row : {0, 41, XLS_MAXROW}) {
      const std::string ref = ColRowToRefStr(col, row);
      // Starts at -1, which no column or row equals, so outputs left unwritten cannot pass.
      int c = -1, r = -1;
      ASSERT_TRUE(RefStrToColRow(ref, c, r)) << ref;
      ASSERT_EQ(c, col) << ref;
      ASSERT_EQ(r, row) << ref;
      bool ca = false, ra = false;
      ASSERT_TRUE(RefStrToColRowAbs(ColRowToRefStrAbs(col, row, true, true), c, r, ca, ra));
      ASSERT_TRUE(ca && ra);
      ASSERT_EQ(c, col);
      int only = -1;
      ASSERT_TRUE(ColStrToCol(ColToStr(col), only));
      ASSERT_EQ(only, col);
    }
  }
}

// The limits are tested one step past the end: XFE is column 16384 and A1048577 is row 1048576.
// The long digit and letter runs must be refused, not wrapped into a valid number. Outputs are
// compared only for accepted texts, so nothing is promised about them after a failure.
TEST(CellRefs, ParsingAcceptsAndRejects) {
  struct Case {
    const char* text;
    bool ok;
    int col, row;
  } cases[] = {
      {"A1", true, 0, 0},           {"$A$1", true, 0, 0},         {"$B$3", true, 1, 2},
      {"XFD1048576", true, 16383, 1048575},
      {"1A", false, 0, 0},          {"A", false, 0, 0},           {"AAAA1", false, 0, 0},
      {"A1048577", false, 0, 0},    {"a1", false, 0, 0},          {"A0", false, 0, 0},
      {"", false, 0, 0},            {"XFE1", false, 0, 0},        {"ZZZ1", false, 0, 0},
      {"A99999999999999999999", false, 0, 0},                     {"AAAAAAAAAAAAAA1", false, 0, 0},
      {"A$1$", false, 0, 0},        {"A 1", false, 0, 0},         {"$$A1", false, 0, 0},
  };
  for (const auto& c : cases) {
    int col = -7, row = -7;
    EXPECT_EQ(RefStrToColRow(c.text, col, row), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(col, c.col) << c.text;
      EXPECT_EQ(row, c.row) << c.text;
    }
  }
}

TEST(CellRefs, AbsoluteFlagsAndConversionError) {
  int c, r;
  bool ca, ra;
  ASSERT_TRUE(RefStrToColRowAbs("A$10", c, r, ca, ra));
  EXPECT_EQ(r, 9);
  EXPECT_TRUE(ra);
  EXPECT_FALSE(ca);
  // A text without a row number raises here, while RefStrToColRow returns false for "A". Too many
  // column letters still return false, so callers have both outcomes to handle.
  EXPECT_THROW(RefStrToColRowAbs("AB", c, r, ca, ra), EConvertError);
  EXPECT_FALSE(RefStrToColRowAbs("AAAA$1", c, r, ca, ra));
}

TEST(CellRefs, Areas) {
  int c1, r1, c2, r2;
  ASSERT_TRUE(AreaStrToColRow("Sheet1!B2:C5", c1, r1, c2, r2));
  // The extra parentheses keep the preprocessor from splitting the braced lists at their commas.
  EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{1, 1, 2, 4}));
  // Whole columns span every row, and whole rows below span every column.
  ASSERT_TRUE(AreaStrToColRow("A:C", c1, r1, c2, r2));
  EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{0, 0, 2, XLS_MAXROW}));
  ASSERT_TRUE(AreaStrToColRow("2:5", c1, r1, c2, r2));
  EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{0, 1, XLS_MAXCOL, 4}));
  ASSERT_TRUE(AreaStrToColRow("Sheet1!A1", c1, r1, c2, r2));
  EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{0, 0, 0, 0}));
  ASSERT_TRUE(AreaStrToColRow("$B:$B", c1, r1, c2, r2));
  EXPECT_EQ(c1, 1);
  // Reversed corners are refused, not swapped, as are a missing corner and anything one past the
  // sheet's limits.
  for (const char* bad : {"C:A", "5:2", "A1:", "AAAA:B", "1:1048577", "B:XFE", ":A1"})
    EXPECT_FALSE(AreaStrToColRow(bad, c1, r1, c2, r2)) << bad;

  bool a1, a2, a3, a4;
  ASSERT_TRUE(AreaStrToColRowAbs("$A1:B$2", c1, r1, c2, r2, a1, a2, a3, a4));
  EXPECT_TRUE(a1);
  EXPECT_FALSE(a2);
  EXPECT_FALSE(a3);
  EXPECT_TRUE(a4);
  // The variant with flags needs both corners, though AreaStrToColRow takes a lone cell.
  EXPECT_FALSE(AreaStrToColRowAbs("A1", c1, r1, c2, r2, a1, a2, a3, a4));
}

TEST(CellRefs, RefStrToCellArea) {
  TXLSCellArea a;
  // A sheet prefix is not accepted here, and the area is left at -1.
  RefStrToCellArea(std::string_view("Sheet1!A1"), a);
  EXPECT_EQ(a.Col1, -1);
  EXPECT_EQ(a.Row2, -1);
  RefStrToCellArea(std::string_view("B:B"), a);
  EXPECT_EQ(a.Col1, 1);
  EXPECT_EQ(a.Col2, 1);
  EXPECT_EQ(a.Row1, 0);
  EXPECT_EQ(a.Row2, XLS_MAXROW);
  RefStrToCellArea(std::string_view("7:7"), a);
  EXPECT_EQ(a.Row1, 6);
  EXPECT_EQ(a.Col2, XLS_MAXCOL);
  // The cast selects the pointer overload. The area still holds row 7 from the call before, so
  // this also shows that a null text clears it.
  RefStrToCellArea(static_cast<const std::string*>(nullptr), a);
  EXPECT_FALSE(a.IsValid());
}

TEST(ValueTexts, ErrorTexts) {
  EXPECT_EQ(ErrorTextToCellError("#N/A"), errNA);
  // Matching is case-sensitive.
  EXPECT_EQ(ErrorTextToCellError("#n/a"), errUnknown);
  EXPECT_EQ(ErrorTextToCellError("#DIV/0!"), errDiv0);
  EXPECT_EQ(CellErrorToErrorText(errDiv0), "#DIV/0!");
  EXPECT_EQ(CellErrorToErrorText(9), "_ERROR_ERROR_");
  EXPECT_EQ(CellErrorToErrorText(0x80 | errRef), "#REF!");  // only the low 7 bits count
  EXPECT_EQ(BoolTrueText, "TRUE");
  EXPECT_EQ(BoolFalseText, "FALSE");
}

TEST(Colors, PaletteOfANewWorkbook) {
  TWbPalette palette;
  // Spoils two entries so that Reset has something to restore.
  palette.Colors[10] = 0x123456;
  palette.Colors[3] = 0x654321;
  palette.Reset();
  for (const TWbPalette* p : std::initializer_list<const TWbPalette*>{&palette, &NewWorkbookPalette()}) {
    for (int i = 0; i <= 8; ++i) EXPECT_EQ(p->Colors[i], 0u) << i;
    EXPECT_EQ(p->Colors[10], 0x000000FFu);
    EXPECT_EQ(p->Colors[12], 0x00FF0000u);  // blue
    EXPECT_EQ(p->Colors[63], 0x00333333u);
    EXPECT_EQ(p->Colors[64], 0x0F000000u);
  }
  EXPECT_EQ(DefaultPalette[16], 0x00000080u);  // 800000 as RRGGBB
}

TEST(Colors, Resolution) {
  TWbColor theme;
  theme.ColorType = wctTheme;
  theme.Index = 4;
  // Resolved colours keep red in the low byte: 4F red, 81 green, BD blue.
  EXPECT_EQ(ResolveWbColor(theme), 0x00BD814Fu);
  theme.Tint = 0.5;
  const uint32_t lighter = ResolveWbColor(theme);
  const THLS base = RGBToHLS(0x00BD814F);
  const THLS light = RGBToHLS(lighter);
  // A positive tint moves lightness that share of the way to 255, a negative one towards 0. From
  // about 134, 0.5 gives about 194.5 and -0.5 gives 67. The tolerance absorbs rounding through
  // RGB.
  EXPECT_NEAR(light.L, (base.L + 255) / 2.0, 1.5);
  EXPECT_NEAR(light.H, base.H, 2);
  theme.Tint = -0.5;
  EXPECT_NEAR(RGBToHLS(ResolveWbColor(theme)).L, base.L / 2.0, 1.5);

  // The input is ARGB, so alpha is dropped and red and blue change places.
  EXPECT_EQ(ResolveWbColor(RGBToWbColor(0xFF102030)), 0x00302010u);
  EXPECT_EQ(ResolveWbColor(IndexToWbColor(10)), 0x000000FFu);
  TWbColor auto_;
  EXPECT_EQ(ResolveWbColor(auto_), 0u);
  TWbColor far;
  far.ColorType = wctTheme;
  far.Index = 40;
  EXPECT_EQ(ResolveWbColor(far), 0u);

  // An index past the palette comes back as 64.
  const TWbColor bad = IndexToWbColor(70);
  EXPECT_EQ(bad.Index, 64);
  EXPECT_EQ(bad.RGB, 0xF0000000u);
}

TEST(Colors, HlsRoundTripOfGreys) {
  for (int l : {0, 1, 127, 128, 200, 255}) {
    const uint32_t grey = static_cast<uint32_t>(l * 0x010101);
    const THLS h = RGBToHLS(grey);
    EXPECT_EQ(h.S, 0);
    EXPECT_EQ(HLSToRGB(h.H, h.L, h.S), grey);
  }
  EXPECT_EQ(TintLighten(100, 0), 100);
  EXPECT_EQ(TintDarken(100, -1), 0);
  EXPECT_EQ(TintLighten(100, 1), 255);
}

TEST(Colors, EqualityAndHash) {
  TWbColor a, b;
  a.ColorType = b.ColorType = wctTheme;
  a.Index = b.Index = 3;
  a.Tint = 0.2;
  // Tints 0.00005 apart count as equal, 0.01 apart do not.
  b.Tint = 0.20005;
  EXPECT_TRUE(WbColorEqual(a, b));
  b.Tint = 0.21;
  EXPECT_FALSE(WbColorEqual(a, b));
  TWbColor u1, u2;
  u1.ColorType = u2.ColorType = wctUnassigned;
  // Unassigned colours are unequal even to each other.
  EXPECT_FALSE(WbColorEqual(u1, u2));
  TWbColor x, y;
  x.RGB = 1;
  y.RGB = 2;
  EXPECT_TRUE(WbColorEqual(x, y));  // automatic colours are all alike
  // The hash ignores RGB here, as equality does, so equal automatic colours hash alike.
  EXPECT_EQ(WbColorHash(x), 1);
  EXPECT_EQ(WbColorHash(RGBToWbColor(0x10)), 2 + 0x10);
  // The same number under different colour types is not the same colour.
  EXPECT_FALSE(WbColorEqual(IndexToWbColor(3), RGBToWbColor(3)));
  // 0x44 becomes the reference-class form of the same token, 0x24. A token already in that class,
  // and 0x80, pass through unchanged.
  EXPECT_EQ(TokenToRefClass(0x44), 0x24);
  EXPECT_EQ(TokenToRefClass(0x24), 0x24);
  EXPECT_EQ(TokenToRefClass(0x80), 0x80);
}
