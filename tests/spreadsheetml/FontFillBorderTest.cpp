// Colours, font properties, fonts, fills and borders: what is written for
// which values, and what reading makes of the elements.
#include <gtest/gtest.h>

#include "BindingTestUtil.h"

namespace {
// Checks the style objects from single colours up to whole borders. Tables of small setter
// functions cover writing: a fresh object is changed by one setter and its text compared. Literal
// styleSheet parts cover reading, and several tests write the loaded object again to see what
// survives. Enumerated values are plain numbers here, so the tests also pin which number stands
// for which literal.
const std::string FontsNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// The styles part around a fonts list, read into d.
void ReadFonts(TBindingDoc& d, const std::string& fonts) {
  // The count is fixed at 1 whatever is passed in. One test below hands over three fonts and finds
  // all of them, so reading does not depend on it.
  d.Load(Part("<styleSheet " + FontsNs + "><fonts count=\"1\">" + fonts + "</fonts></styleSheet>"));
}
} // namespace

TEST(ColorBinding, WrittenAttributesFollowTheSetValues) {
  TXPGDocXLSX doc;
  const struct {
    const char* what;
    // A plain function pointer, so the setters in the table must be lambdas without captures.
    void (*set)(TCT_Color&);
    const char* expected;
  } cases[] = {
      {"nothing set", [](TCT_Color&) {}, ""},
      {"indexed 0", [](TCT_Color& c) { c.indexed = 0; }, "<color indexed=\"0\" />\r"},
      {"opaque green", [](TCT_Color& c) { c.rgb = static_cast<int32_t>(0xFF00FF00u); }, "<color rgb=\"FF00FF00\" />\r"},
      {"red without alpha", [](TCT_Color& c) { c.rgb = 0x00FF0000; }, "<color rgb=\"FF0000\" />\r"},
      {"opaque white", [](TCT_Color& c) { c.SetRgb(0xFFFFFFFFu); }, "<color rgb=\"FFFFFFFF\" />\r"},
      {"black without alpha", [](TCT_Color& c) { c.SetRgb(0); }, "<color rgb=\"000000\" />\r"},
      {"theme and tint", [](TCT_Color& c) { c.theme = 1; c.tint = -0.25; }, "<color theme=\"1\" tint=\"-0.25\" />\r"},
      {"automatic", [](TCT_Color& c) { c.auto_ = true; }, "<color auto=\"1\" />\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new colour for each case, since a value left from the last one would add an attribute.
    TCT_Color color(&doc);
    c.set(color);
    // The alpha byte decides the number of digits: 0xFF00FF00 gives "FF00FF00", while 0x00FF0000
    // gives the six digits "FF0000".
    EXPECT_EQ(WrittenAs(color, "color"), c.expected);
  }
}

TEST(ColorBinding, OpaqueWhiteSurvivesReadAndWrite) {
  TBindingDoc d;
  ReadFonts(d, "<font><color rgb=\"FFFFFFFF\"/></font>");
  TCT_Color* c = d.Doc.GetStyleSheet()->fonts->font[0]->color.get();
  // As a signed 32-bit number opaque white is -1, so presence is asked through HasRgb and the
  // value is compared unsigned.
  EXPECT_TRUE(c->HasRgb());
  EXPECT_EQ(static_cast<uint32_t>(c->rgb), 0xFFFFFFFFu);
  EXPECT_EQ(WrittenAs(*c, "color"), "<color rgb=\"FFFFFFFF\" />\r");
  // Clear must also forget that a colour was present, or the tag would still be written.
  c->Clear();
  EXPECT_EQ(WrittenAs(*c, "color"), "");
}

TEST(ColorBinding, BadRgbReadsAsZero) {
  TBindingDoc d;
  ReadFonts(d, "<font><color rgb=\"XYZ\"/></font>");
  // Unreadable digits give 0, the same number as black without alpha.
  EXPECT_EQ(d.Doc.GetStyleSheet()->fonts->font[0]->color->rgb, 0);
}

TEST(FontBinding, PropertiesAreWrittenAsEmptyTags) {
  TXPGDocXLSX doc;
  // A true flag is a bare tag. A false one appears as val="0" only when Present is set. For the
  // underline, 0 is single and written bare, 1 is double, and 4 means none and leaves no tag.
  const struct {
    const char* what;
    void (*set)(TCT_Font&);
    const char* expected;
  } cases[] = {
      {"nothing set", [](TCT_Font&) {}, "<font/>\r"},
      {"bold", [](TCT_Font& f) { f.b->val = true; }, "<font>\r<b/>\r</font>\r"},
      {"bold off kept", [](TCT_Font& f) { f.b->Present = true; }, "<font>\r<b val=\"0\" />\r</font>\r"},
      {"single underline", [](TCT_Font& f) { f.u->val = 0; }, "<font>\r<u/>\r</font>\r"},
      {"double underline", [](TCT_Font& f) { f.u->val = 1; }, "<font>\r<u val=\"double\" />\r</font>\r"},
      {"no underline", [](TCT_Font& f) { f.u->val = 4; }, "<font/>\r"},
      {"charset and family 0", [](TCT_Font& f) { f.charset->val = 0; f.family->val = 0; }, "<font/>\r"},
      {"name, size, family, scheme",
       [](TCT_Font& f) {
         f.name->val = "Calibri";
         f.family->val = 2;
         f.sz->val = 11;
         f.scheme->val = 2;
       },
       "<font>\r<name val=\"Calibri\" />\r<family val=\"2\" />\r<sz val=\"11\" />\r<scheme val=\"minor\" />\r</font>\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The font is written as an item of a list, where one with nothing set still gives a tag; a
    // lone colour with nothing set gives an empty string.
    TCT_Fonts fonts(&doc);
    c.set(*fonts.font.Add());
    EXPECT_EQ(WrittenItems(fonts.font, "font"), c.expected);
  }
}

TEST(FontBinding, ReadingPropertyElements) {
  TBindingDoc d;
  // Covers a tag without val, explicit false values in two spellings, and literals or numbers that
  // cannot be understood.
  ReadFonts(d, "<font><b/><i val=\"0\"/><strike val=\"yes\"/><u/><sz val=\"9.5\"/></font>"
               "<font><u val=\"double\"/><b val=\"false\"/><vertAlign val=\"superscript\"/></font>"
               "<font><u val=\"bogus\"/><family val=\"x\"/></font>");
  TCT_Font* f = d.Doc.GetStyleSheet()->fonts->font[0];
  // A bare tag means true.
  EXPECT_TRUE(f->b->val);
  EXPECT_FALSE(f->i->val);
  // WasRead tells an italic switched off in the file from one that is absent, like outline below;
  // val is false for i, so it could not show that the tag was there.
  EXPECT_TRUE(f->i->WasRead());
  EXPECT_TRUE(f->strike->val); // only false, 0 and f read as false
  EXPECT_EQ(f->u->val, 0);     // single
  EXPECT_EQ(f->sz->val, 9.5);
  EXPECT_FALSE(f->outline->WasRead());
  f = d.Doc.GetStyleSheet()->fonts->font[1];
  EXPECT_EQ(f->u->val, 1); // double
  EXPECT_FALSE(f->b->val);
  EXPECT_EQ(f->vertAlign->val, 1);
  f = d.Doc.GetStyleSheet()->fonts->font[2];
  EXPECT_EQ(f->u->val, 0); // an unknown literal reads as the first, single
  // Text that is not a number reads as 0.
  EXPECT_EQ(f->family->val, 0);
}

TEST(FontBinding, ExplicitFalseSurvivesReadAndWrite) {
  // Differential formats switch bold and italic off with val 0.
  TBindingDoc d;
  d.Load(Part("<styleSheet " + FontsNs + "><dxfs count=\"1\"><dxf><font><b val=\"0\"/><i/></font></dxf></dxfs></styleSheet>"));
  TCT_Dxf* dxf = d.Doc.GetStyleSheet()->dxfs->dxf[0];
  // The bold tag keeps its val="0" because it was read, and the italic one stays bare because true
  // needs no val.
  EXPECT_EQ(WrittenAs(*dxf, "dxf"), "<dxf>\r<font>\r<b val=\"0\" />\r<i/>\r</font>\r</dxf>\r");
}

TEST(FillBinding, PatternAndGradientFills) {
  TBindingDoc d;
  d.Load(Part("<styleSheet " + FontsNs + "><fills count=\"3\"><fill><patternFill patternType=\"Solid\"><fgColor "
              "rgb=\"FFFFFF00\"/><bgColor indexed=\"64\"/></patternFill></fill><fill><patternFill "
              "patternType=\"diagonal\"/></fill><fill><gradientFill degree=\"90\"><stop position=\"0\"><color "
              "theme=\"0\"/></stop><stop position=\"0.5\"/><stop position=\"1\"><color theme=\"4\"/></stop>"
              "</gradientFill></fill></fills></styleSheet>"));
  const TCT_Fills& fills = *d.Doc.GetStyleSheet()->fills;
  EXPECT_EQ(fills.fill[0]->patternFill->patternType, 1); // solid, whatever the letter case
  EXPECT_EQ(fills.fill[1]->patternFill->patternType, 0); // unknown: none
  // The literal comes back in lower case, although it was read as "Solid".
  EXPECT_EQ(WrittenAs(*fills.fill[0], "fill"),
            "<fill>\r<patternFill patternType=\"solid\" >\r<fgColor rgb=\"FFFFFF00\" />\r<bgColor indexed=\"64\" "
            "/>\r</patternFill>\r</fill>\r");
  // Position 0 is written even though it is zero. The middle stop has no colour and becomes an
  // empty tag without a color child.
  EXPECT_EQ(WrittenAs(*fills.fill[2], "fill"),
            "<fill>\r<gradientFill degree=\"90\" >\r<stop position=\"0\" >\r<color theme=\"0\" />\r</stop>\r<stop "
            "position=\"0.5\" />\r<stop position=\"1\" >\r<color theme=\"4\" />\r</stop>\r</gradientFill>\r</fill>\r");
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
}

TEST(BorderBinding, SidesAndFlags) {
  TXPGDocXLSX doc;
  TCT_Borders borders(&doc);
  borders.border.Add(); // outline true, no flags, no side: not assigned
  TCT_Border* b = borders.border.Add();
  b->left->style = 1; // thin
  b->bottom->style = 6; // double
  // The cast is needed because 0xFF0000FF does not fit a signed 32-bit number.
  b->bottom->color->rgb = static_cast<int32_t>(0xFF0000FFu);
  b->diagonalUp = true;
  b->outline = false;
  // The unassigned first border still takes its place in the list as an empty tag, so the second
  // keeps index 1. Sides that were not set leave no tag, and outline is written because false
  // differs from its default.
  EXPECT_EQ(WrittenItems(borders.border, "border"),
            "<border/>\r<border diagonalUp=\"1\" outline=\"0\" >\r<left style=\"thin\" />\r<bottom style=\"double\" "
            ">\r<color rgb=\"FF0000FF\" />\r</bottom>\r</border>\r");

  TBindingDoc d;
  d.Load(Part("<styleSheet " + FontsNs + "><borders count=\"1\"><border diagonalDown=\"1\"><left style=\"thick\"/><right "
              "style=\"fancy\"/><diagonal><color auto=\"1\"/></diagonal></border></borders></styleSheet>"));
  const TCT_Border* r = d.Doc.GetStyleSheet()->borders->border[0];
  EXPECT_TRUE(r->diagonalDown);
  // The attribute is missing in the text, so the default true must hold after reading.
  EXPECT_TRUE(r->outline);
  EXPECT_EQ(r->left->style, 5);  // thick
  EXPECT_EQ(r->right->style, 0); // unknown: none
  EXPECT_TRUE(r->diagonal->color->auto_);
}
