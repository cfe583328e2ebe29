/*
 * GoogleTest cases that fix the behaviour of a workbook's style sheet: its default content, how
 * equality and hashes agree, how uses of cell formats and fonts are counted, and what a purge
 * removes. The cases that need a style sheet build their own, so no state passes between tests.
 * Items are added to its lists, tied together through cell formats, then counted through the XF
 * editor. Compact or a release of font runs then frees what nothing holds, and the tests check
 * both the survivors and their Index values, which must match list positions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestSupport.h"

#include "UException.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"

namespace {
TWbColor Theme(int index) {
  TWbColor c;
  c.ColorType = wctTheme;
  c.Index = static_cast<uint8_t>(index);
  return c;
}

// The probe belongs to no list. Its colour, family and scheme equal those of the default font, so
// in a search against that font just the name and size decide: ("calibri", 11) matches it and
// ("Calibri", 11.5) does not.
std::unique_ptr<TWbFont> MakeProbe(const std::string& name, double size) {
  auto f = std::make_unique<TWbFont>();
  f->SetName(name);
  f->SetSize(size);
  f->SetColor(Theme(1));
  f->SetFamily(2);
  f->SetScheme(2);
  return f;
}

// A cell format with its own font, as a reader or the Excel writer makes one.
TWbXF* AddXFWithFont(TWbDataStyleSheet& ss, const std::string& fontName) {
  // The font gets no reference here and the format is not marked as used. Tests that need counts
  // must call UseXF or AddRef themselves; until then the font is held just by the format pointing
  // at it.
  TWbFont* font = ss.Fonts().Add();
  font->SetName(fontName);
  font->SetSize(10);
  TWbXF* xf = ss.XFs().Add();
  // The defaults come first because they give the format a font of their own; the font passed in
  // must be set after them.
  ss.SetXFDefaults(*xf);
  xf->SetFont(font);
  return xf;
}
} // namespace

TEST(StyleSheet, Defaults) {
  TWbDataStyleSheet ss;
  ASSERT_EQ(ss.Fonts().Count(), 1);
  const TWbFont* f = ss.Fonts().GetDefaultFont();
  EXPECT_EQ(f->GetName(), "Calibri");
  EXPECT_EQ(f->GetSize(), 11);
  EXPECT_EQ(f->GetColor().ColorType, wctTheme);
  EXPECT_EQ(f->GetColor().Index, 1);
  EXPECT_EQ(f->GetFamily(), 2);
  EXPECT_EQ(f->GetScheme(), 2);
  EXPECT_TRUE(f->Locked());
  // Two fills are there from the start, none at 0 and gray125 at 1, so the first fill a test adds
  // gets index 2, while fonts and borders start at 1.
  ASSERT_EQ(ss.Fills().Count(), 2);
  EXPECT_EQ(ss.Fills().GetItems(0)->GetPatternType(), efpNone);
  EXPECT_EQ(ss.Fills().GetItems(1)->GetPatternType(), efpGray125);
  EXPECT_EQ(ss.Borders().Count(), 1);
  EXPECT_EQ(ss.NumberFormats().Count(), 50);
  EXPECT_EQ(ss.XFs().Count(), 1);
  EXPECT_EQ(ss.StyleXFs().Count(), 1);
  ASSERT_EQ(ss.CellStyles().Count(), 1);
  EXPECT_EQ(ss.CellStyles().GetItems(0)->GetName(), "Normal");
  // The Normal style exists without a format, so code that walks the cell styles has to expect a
  // null GetXF.
  EXPECT_EQ(ss.CellStyles().GetItems(0)->GetXF(), nullptr);
  EXPECT_EQ(ss.DXFs().Count(), 0);
  EXPECT_EQ(ss.TableStyles().Count(), 0);
  // The locked counts equal the list counts checked above. That is what keeps the default items
  // through a purge even though nothing has counted a reference on them.
  const std::pair<TXLSStyleObjectList*, int> locked[] = {
      {&ss.Fonts(), 1}, {&ss.Fills(), 2}, {&ss.Borders(), 1}, {&ss.NumberFormats(), 50}, {&ss.XFs(), 1}};
  for (const auto& [list, n] : locked) EXPECT_EQ(list->LockedCount(), n);
  const TWbXF* xf0 = ss.XFs().GetDefaultXF();
  EXPECT_EQ(xf0->GetFont(), ss.Fonts().GetItems(0));
  EXPECT_EQ(xf0->GetFill(), ss.Fills().GetItems(0));
  EXPECT_EQ(xf0->GetBorder(), ss.Borders().GetItems(0));
  EXPECT_EQ(xf0->GetNumberFormat(), ss.NumberFormats().GetItems(0));
  EXPECT_EQ(xf0->GetProtection(), 1);
  EXPECT_EQ(xf0->Alignment().Vertical, 2);
  EXPECT_TRUE(xf0->IsDefault());
  int h, v;
  ss.GetDPI(h, v);
  EXPECT_EQ(h, 96);
  EXPECT_EQ(v, 96);
}

TEST(StyleSheet, BuiltInNumberFormats) {
  TWbDataStyleSheet ss;
  // A built-in format's id is its position in the list, and an id without a text, such as 30,
  // still has an empty item there. The question marks are escaped because two of them before a
  // slash form a trigraph for a backslash where a compiler still honours trigraphs.
  const std::pair<int, const char*> texts[] = {{0, ""},           {1, "0"},          {14, "m/d/yy"},
                                               {15, "d-mmm-yy"},  {21, "h:mm:ss"},   {13, "# \?\?/\?\?"},
                                               {48, "##0.0E+0"},  {49, "@"},         {30, ""},
                                               {17, "mmm-yy"},    {37, "#,##0_);(#,##0)"}};
  for (const auto& [id, text] : texts) EXPECT_EQ(ss.NumberFormats().GetItems(id)->GetValue(), text) << id;
  EXPECT_STREQ(OldBiffNumberFormats[17], "#\" \"\?\?/\?\?");
  EXPECT_STREQ(OldBiffNumberFormats[9], "#,##0\\ \"kr\";\\-#,##0\\ \"kr\"");
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(ss.NumberFormats().GetItems(i)->IsUserDefined()) << i;
  // Valid ids run from 0 to 49 here, so 50 is the first one past the end and must throw instead of
  // returning null.
  EXPECT_THROW(ss.NumberFormats().GetItems(50), Exception);
}

TEST(StyleSheet, SetFormat) {
  TWbDataStyleSheet ss;
  TWbNumberFormats& nf = ss.NumberFormats();
  // Setting id 164 on a list of 50 fills positions 50 to 163 with empty formats first, so that
  // position and id stay equal: 50 + 114 + 1 = 165 items.
  TWbNumberFormat* f = nf.SetFormat("0.000", 164);
  EXPECT_EQ(nf.Count(), 165);
  EXPECT_EQ(f->Index, 164);
  for (int i = 50; i < 164; ++i) {
    EXPECT_EQ(nf.GetItems(i)->GetValue(), "");
    EXPECT_FALSE(nf.GetItems(i)->IsUserDefined());
  }
  EXPECT_TRUE(f->IsUserDefined());
  // Id 2 is already taken by a built-in format. SetFormat replaces its text in place and marks it
  // changed and user defined, so the count stays at 165.
  TWbNumberFormat* two = nf.SetFormat("0.0", 2);
  EXPECT_TRUE(two->GetChanged());
  EXPECT_TRUE(two->IsUserDefined());
  EXPECT_EQ(nf.Count(), 165);
  // A locked format keeps its text on Assign.
  TWbNumberFormat custom;
  custom.SetValue("0%");
  nf.GetItems(3)->Assign(custom);
  EXPECT_EQ(nf.GetItems(3)->GetValue(), "#,##0");
  // Format 164 came from SetFormat and is not locked, so the same Assign that left format 3 alone
  // does replace the text here.
  nf.GetItems(164)->Assign(custom);
  EXPECT_EQ(nf.GetItems(164)->GetValue(), "0%");
}

TEST(StyleSheet, FontFindAndCommentFont) {
  TWbDataStyleSheet ss;
  EXPECT_EQ(ss.Fonts().Find(*MakeProbe("calibri", 11)), ss.Fonts().GetItems(0));
  EXPECT_EQ(ss.Fonts().Find(*MakeProbe("Calibri", 11.5)), nullptr);
  EXPECT_EQ(ss.Fonts().Find(*MakeProbe("Arial", 11)), nullptr);
  // The first call adds the comment font and the second finds it again, so the count goes from 1
  // to 2 and stays there. It is locked, so a purge leaves it even when no comment uses it. The
  // bold one is a separate font.
  TWbFont* c1 = ss.Fonts().GetCommentFont(false);
  TWbFont* c2 = ss.Fonts().GetCommentFont(false);
  EXPECT_EQ(c1, c2);
  EXPECT_TRUE(c1->Locked());
  EXPECT_EQ(ss.Fonts().Count(), 2);
  TWbFont* bold = ss.Fonts().GetCommentFont(true);
  EXPECT_NE(bold, c1);
  EXPECT_EQ(ss.Fonts().Count(), 3);
}

// Equal objects must have equal hashes, or a lookup by hash would miss them. For fonts this means
// that the hash has to fold the case of the name just as Equal does. The unequal hashes are
// expected for these values; in general two different objects may share a hash.
TEST(StyleSheet, HashesFollowEquality) {
  auto pa = MakeProbe("Calibri", 11), pb = MakeProbe("CALIBRI", 11);
  TWbFont& a = *pa;
  TWbFont& b = *pb;
  EXPECT_TRUE(a.Equal(b));
  EXPECT_EQ(a.GetHash(), b.GetHash());
  b.SetSize(12);
  EXPECT_FALSE(a.Equal(b));
  EXPECT_NE(a.GetHash(), b.GetHash());

  TWbFill p, q;
  p.SetPatternType(efpSolid);
  p.SetFgColor(WbUtils::RGBToWbColor(0xFFFF0000));
  q.SetPatternType(efpSolid);
  q.SetFgColor(WbUtils::RGBToWbColor(0xFFFF0000));
  EXPECT_TRUE(p.Equal(q));
  EXPECT_EQ(p.GetHash(), q.GetHash());
  TWbFill g;
  g.SetIsGradient(true);
  // Asked both ways, so that neither a pattern fill compared with a gradient nor a gradient
  // compared with a pattern passes as equal.
  EXPECT_FALSE(p.Equal(g));
  EXPECT_FALSE(g.Equal(p));

  TWbNumberFormat n1, n2;
  n1.SetValue("0.00");
  n2.SetValue("0.00");
  EXPECT_EQ(n1.GetHash(), n2.GetHash());
  n2.SetValue("0.0");
  EXPECT_NE(n1.GetHash(), n2.GetHash());
}

TEST(StyleSheet, GradientAssign) {
  TWbFill src, dst;
  src.SetIsGradient(true);
  src.GetGradient()->Stops.AddStop(Theme(4), 0);
  src.GetGradient()->Stops.AddStop(WbUtils::RGBToWbColor(0xFF00FF00), 1);
  src.GetGradient()->Degree = 90;
  // The target starts as a solid pattern fill, so Assign has to change its kind as well as copy
  // the stops and the angle.
  dst.SetPatternType(efpSolid);
  dst.Assign(src);
  EXPECT_TRUE(dst.GetIsGradient());
  EXPECT_TRUE(dst.Equal(src));
  // Moving a stop in the copy must not move it in the source. If both fills shared one gradient,
  // the change would show in both and they would still be equal.
  dst.GetGradient()->Stops.GetItems(1)->Position = 0.5;
  EXPECT_FALSE(dst.Equal(src));
  // Switching back to a pattern drops the gradient, so GetGradient returns null and callers have
  // to check GetIsGradient or the pointer first.
  dst.SetIsGradient(false);
  EXPECT_EQ(dst.GetGradient(), nullptr);
}

TEST(StyleSheet, BorderDump) {
  TWbBorder b;
  b.Diagonal().Style = cbsThin;
  b.SetOptions(1);
  std::string text;
  // Indent level 1 puts two spaces before the label. Sides without a line are left out of the dump
  // altogether, which the loop below checks by their labels.
  b.DebugText(1, text);
  EXPECT_NE(text.find("  Diagonal: "), std::string::npos);
  EXPECT_NE(text.find("Style: Thin"), std::string::npos);
  EXPECT_NE(text.find("DiagonalDown"), std::string::npos);
  for (const char* other : {"Left: ", "Top: ", "Right: ", "Bottom: ", "Horizontal: ", "Vertical: "})
    EXPECT_EQ(text.find(other), std::string::npos) << other;
  TWbBorder c;
  c.Diagonal().Style = cbsThin;
  c.SetOptions(1);
  EXPECT_TRUE(b.Equal(c));
  // Style and options still match at this point, so the colour of the diagonal alone makes the
  // borders differ.
  c.Diagonal().Color = WbUtils::IndexToWbColor(10);
  EXPECT_FALSE(b.Equal(c));
}

TEST(StyleSheet, FontDumpAndLogFont) {
  auto pf = MakeProbe("A very long font name that does not fit", 10.5);
  TWbFont& f = *pf;
  f.SetStyle(xfsBold | xfsItalic);
  f.SetUnderline(xulDouble);
  std::string text;
  f.DebugText(0, text);
  for (const char* label : {"Name   : ", "Size   : 10.5", "Family : 2", "Style  : Bold Italic", "Underline: Double",
                            "Scheme : Minor", "Color  :", "Color type:Theme: 1", "Tint: 0.00"})
    EXPECT_NE(text.find(label), std::string::npos) << label;
  TLogFontW lf;
  f.GetLogFont(lf);
  // GetLogFont gives the height in twentieths of a point and keeps the half point: 10.5 * 20 =
  // 210. GetHandle below works in pixels instead.
  EXPECT_EQ(lf.lfHeight, 210);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 0);  // only single underline shows
  // The name has 39 characters and is cut to 31, which leaves the last place of the 32-character
  // face name for the terminating zero.
  EXPECT_EQ(std::u16string(lf.lfFaceName).size(), 31u);
  // 10 * 96 / 72 = 13.3, rounded to 13; the minus sign asks for the character height instead of
  // the cell height. The first call fixes the result: asking for 300 dpi afterwards returns the
  // same object, still with the height for 96.
  const TLogFontW* h = f.GetHandle(96);
  EXPECT_EQ(h->lfHeight, -13);  // whole points: 10 pt at 96 dpi
  EXPECT_EQ(h->lfOutPrecision, 7);
  EXPECT_EQ(f.GetHandle(300), h);  // cached whatever the resolution
}

TEST(StyleSheet, DefaultMetricsFollowFontZero) {
  TWbDataStyleSheet ss;
  EXPECT_EQ(ss.Fonts().DefaultDigitWidth(), 7);
  // 11 points at 96 dpi are 11 * 96 / 72 = 14.67 pixels, rounded to 15. After the change to 20
  // points it is 26.67, rounded to 27.
  EXPECT_EQ(ss.Fonts().DefaultFontHeight(), -15);
  // The lock on font 0 keeps it in the list but does not stop its setters. A size of 0 must still
  // leave a usable digit width of 7.
  ss.Fonts().GetItems(0)->SetSize(0);
  EXPECT_EQ(ss.Fonts().DefaultDigitWidth(), 7);
  ss.Fonts().GetItems(0)->SetSize(20);
  EXPECT_EQ(ss.Fonts().DefaultFontHeight(), -27);
  EXPECT_GT(ss.Fonts().DefaultDigitWidth(), 7);
}

TEST(StyleSheet, CellStyles) {
  TWbDataStyleSheet ss;
  EXPECT_EQ(ss.CellStyles().Find("NORMAL"), ss.CellStyles().GetItems(0));
  // The bytes C3 A1 are a small a with an acute accent in UTF-8, so this name is not "Normal" and
  // a second style is added. The last line finds it again because just its ASCII letters differ in
  // case.
  TWbCellStyle* s = ss.CellStyles().FindOrAdd("norm\xC3\xA1l");
  EXPECT_EQ(ss.CellStyles().Count(), 2);
  EXPECT_EQ(ss.CellStyles().Find("NORM\xC3\x81L"), nullptr);  // only ASCII letters fold
  EXPECT_EQ(ss.CellStyles().FindOrAdd("NORM\xC3\xA1L"), s);
}

TEST(StyleSheet, XFsAssignAndEquality) {
  TWbDataStyleSheet ss;
  TWbXF* a = ss.XFs().Add();
  ss.SetXFDefaults(*a);
  TWbXF* b = ss.XFs().Add();
  b->Assign(*a);
  EXPECT_TRUE(a->Equal(*b));
  EXPECT_EQ(a->GetHash(), b->GetHash());
  b->SetQuotePrefix(true);
  EXPECT_FALSE(a->Equal(*b));
  // The flag is put back before the next step, so that the missing font alone explains the
  // inequality. Equal has to cope with a null font on one side.
  b->SetQuotePrefix(false);
  b->SetFont(nullptr);
  EXPECT_FALSE(a->Equal(*b));
  // A format cannot be its own style format: the call is ignored and the pointer stays null, so
  // following style formats cannot loop on one item.
  a->SetStyleXF(a);
  EXPECT_EQ(a->GetStyleXF(), nullptr);
  a->SetApply(0x3F);
  b->Assign(*a);
  EXPECT_EQ(b->GetApply(), 0);  // apply flags are not copied
}

TEST(StyleSheet, DxfsAndTableStyles) {
  TWbDataStyleSheet ss;
  TWbDXF* d = ss.DXFs().Add();
  d->CreateFont()->SetName("Arial");
  // The message is compared word for word, spelling included, so a change to its text fails here.
  // A part of a differential format can be created once; a second call throws and does not replace
  // the first.
  EXPECT_EQ(ErrorOf([&] { d->CreateFont(); }), "DXF->Font is allready set");
  d->CreateFill();
  EXPECT_THROW(d->CreateFill(), Exception);
  EXPECT_NO_THROW(d->GetHash());
  // Differential formats can be hashed but not compared, and table styles cannot be hashed, so
  // neither can go through code that looks for an equal item.
  TWbDXF other;
  EXPECT_THROW(d->Equal(other), Exception);
  TWbTableStyle* t = ss.TableStyles().Add();
  t->Name = "Mine";
  t->Elements.Add()->DXF = d;
  // A new element starts with size 1 and type 255 until a reader or caller sets them.
  EXPECT_EQ(t->Elements.GetItems(0)->Size, 1);
  EXPECT_EQ(t->Elements.GetItems(0)->ElementType, 255);
  EXPECT_THROW(t->GetHash(), Exception);
  ss.TableStyles().DefaultTableStyle = "Mine";
  // Clear also resets the name of the default table style, which would otherwise name a style that
  // is gone. The pointers d and t are not used after it.
  ss.Clear();
  EXPECT_EQ(ss.TableStyles().Count(), 0);
  EXPECT_EQ(ss.TableStyles().DefaultTableStyle, "");
  EXPECT_EQ(ss.DXFs().Count(), 0);
}

TEST(XFEditor, ReferenceCountsBalance) {
  TWbDataStyleSheet ss;
  TWbXFEditor& ed = ss.XFEditor();
  TWbXF* xf = AddXFWithFont(ss, "Arial");
  // Using a format also counts references on its parts, so the parts are watched along with the
  // format itself. The counts are compared with those taken before, not with zero.
  std::vector<TXLSStyleObject*> parts = {xf, xf->GetFont(), xf->GetFill(), xf->GetBorder(), xf->GetNumberFormat()};
  std::vector<int> before;
  for (auto* p : parts) before.push_back(p->RefCount());
  // Cells take and drop their formats in any order.
  for (int i = 0; i < 5; ++i) ed.UseXFIndex(xf->Index);
  ed.UseXF(xf);
  // Five uses by index and one by pointer are matched by six releases. Both ways of taking a
  // format go through the same counts, so it does not matter which one a cell used.
  for (int i = 0; i < 6; ++i) ed.ReleaseXF(xf);
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i]->RefCount(), before[i]) << i;
  TWbXF* def = ed.UseDefaultXF();
  EXPECT_EQ(def, ss.XFs().GetItems(0));
  EXPECT_EQ(def->RefCount(), 1);
  EXPECT_EQ(ss.Fonts().GetItems(0)->RefCount(), 1);
  ed.ReleaseXF(def);
  EXPECT_EQ(ss.Fonts().GetItems(0)->RefCount(), 0);
}

TEST(XFEditor, UseFontAndRuns) {
  TWbDataStyleSheet ss;
  TWbXFEditor& ed = ss.XFEditor();
  // UseFont looks for an equal font in the list and counts a reference on it; it does not add one.
  // A font that is not there is an error.
  EXPECT_EQ(ErrorOf([&] { ed.UseFont(*MakeProbe("Nope", 9)); }), "Can not find font");
  TWbFont* runFont = ss.Fonts().Add();
  runFont->SetName("Courier");
  runFont->SetSize(9);
  TWbFont probe;
  probe.Assign(*runFont);
  EXPECT_EQ(ed.UseFont(probe), runFont);
  TWbFontRun runs[2] = {{0, runFont}, {3, runFont}};
  // The count argument decides how many runs are taken. The array has two, but one is passed, so
  // the font goes from one reference (UseFont) to 2, not 3.
  ed.UseFontRuns(runs, 1);
  EXPECT_EQ(runFont->RefCount(), 2);
  ed.ReleaseFontRuns(runs, 1);
  EXPECT_EQ(ss.Fonts().Count(), 2);
  ed.ReleaseFontRuns(runs, 1);  // the last reference: the font goes at once
  EXPECT_EQ(ss.Fonts().Count(), 1);
}

TEST(XFEditor, ReleasingRunFontsSparesFontsOfFormats) {
  TWbDataStyleSheet ss;
  TWbXF* xf = AddXFWithFont(ss, "Shared");
  TWbFont* font = xf->GetFont();
  font->AddRef();  // a rich-text run's reference, nothing from the format
  TWbFontRun run{0, font};
  // This release takes the font's count from 1 to 0. Unlike in the test before, the font must
  // stay, because the format still points at it; freeing it on the count alone would leave that
  // pointer dangling.
  ss.XFEditor().ReleaseFontRuns(&run, 1);
  ASSERT_EQ(ss.Fonts().Count(), 2);
  EXPECT_EQ(xf->GetFont()->GetName(), "Shared");
}

TEST(Compact, UnreferencedTrailingFontGoes) {
  TWbDataStyleSheet ss;
  TWbFont* f = ss.Fonts().Add();
  f->SetName("Loose");
  // The added font has no reference, no lock and no format pointing at it, so it goes. Font 0 has
  // no reference either and stays because of its lock.
  ss.Compact();
  EXPECT_EQ(ss.Fonts().Count(), 1);
  EXPECT_EQ(ss.Fonts().Find(*MakeProbe("Loose", 0)), nullptr);
}

TEST(Compact, CellFormatsFromTheEndOrNilSlots) {
  {
    // The used format sits at 1 with the unused ones after it at 2 and 3, so the list can simply
    // be cut down to two items.
    TWbDataStyleSheet ss;
    TWbXF* x1 = AddXFWithFont(ss, "F1");
    AddXFWithFont(ss, "F2");
    AddXFWithFont(ss, "F3");
    ss.XFEditor().UseXF(x1);
    ss.Compact();
    ASSERT_EQ(ss.XFs().Count(), 2);
    EXPECT_EQ(ss.XFs().GetItems(1), x1);
    EXPECT_EQ(ss.Fonts().Count(), 2);  // F2 and F3 went with their formats
    EXPECT_EQ(x1->GetFont()->Index, 1);
  }
  {
    // Here the used format is last, at 3. Cells hold formats by index, so it cannot move, and the
    // freed slots 1 and 2 become null. Fonts are held by pointer, so their list does close up, and
    // F3 moves from index 3 to 1.
    TWbDataStyleSheet ss;
    AddXFWithFont(ss, "F1");
    AddXFWithFont(ss, "F2");
    TWbXF* x3 = AddXFWithFont(ss, "F3");
    ss.XFEditor().UseXF(x3);
    ss.Compact();
    ASSERT_EQ(ss.XFs().Count(), 4);
    EXPECT_EQ(ss.XFs().GetItems(1), nullptr);
    EXPECT_EQ(ss.XFs().GetItems(2), nullptr);
    EXPECT_EQ(x3->Index, 3);
    EXPECT_EQ(ss.Fonts().Count(), 2);
    EXPECT_EQ(x3->GetFont()->GetName(), "F3");
    EXPECT_EQ(x3->GetFont()->Index, 1);
  }
}

TEST(Compact, TwoCellsOneReleaseSurvives) {
  TWbDataStyleSheet ss;
  for (int i = 0; i < 5; ++i) AddXFWithFont(ss, "F" + std::to_string(i));
  TWbXF* x5 = ss.XFs().GetItems(5);
  ss.XFEditor().UseXFIndex(5);
  ss.XFEditor().UseXFIndex(5);
  // Two uses less one release leave one reference, so format 5 must survive. Its font is F4
  // because the formats start at 1, after the default. Slots 1 to 4 are emptied, yet the count
  // stays at 6.
  ss.XFEditor().ReleaseXF(x5);
  ss.Compact();
  ASSERT_EQ(ss.XFs().Count(), 6);
  EXPECT_EQ(ss.XFs().GetItems(5), x5);
  EXPECT_EQ(x5->RefCount(), 1);
  EXPECT_EQ(x5->GetFont()->GetName(), "F4");
}

// Formats that point at a part without having counted a reference on it (a
// style format, a format a reader filled) keep the part alive.
TEST(Compact, PurgeNeverFreesAPartStillInUse) {
  TWbDataStyleSheet ss;
  TWbFont* styleFont = ss.Fonts().Add();
  styleFont->SetName("StyleFont");
  TWbFill* styleFill = ss.Fills().Add();
  styleFill->SetPatternType(efpSolid);
  TWbBorder* styleBorder = ss.Borders().Add();
  styleBorder->Left().Style = cbsThick;
  TWbXF* styleXF = ss.StyleXFs().Add();
  ss.SetXFDefaults(*styleXF);
  styleXF->SetFont(styleFont);
  styleXF->SetFill(styleFill);
  styleXF->SetBorder(styleBorder);
  ss.CellStyles().FindOrAdd("Heading")->SetXF(styleXF);

  TWbXF* cellXF = AddXFWithFont(ss, "CellFont");
  ss.XFEditor().UseXF(cellXF);
  // UseXF had counted one reference on the font and this takes it away, so the count says unused
  // while a used format still points at the font.
  cellXF->GetFont()->Release();  // a holder released more than it took

  ss.Compact();
  // The default font, StyleFont and CellFont make three. The style format's parts were never
  // counted, so they stay just because the purge also looks at what style formats point at.
  EXPECT_EQ(ss.Fonts().Count(), 3);
  EXPECT_EQ(ss.Fills().Count(), 3);
  EXPECT_EQ(ss.Borders().Count(), 2);
  EXPECT_EQ(styleXF->GetFont()->GetName(), "StyleFont");
  EXPECT_EQ(styleXF->GetBorder()->Left().Style, cbsThick);
  EXPECT_EQ(cellXF->GetFont()->GetName(), "CellFont");
  for (int i = 0; i < ss.Fonts().Count(); ++i) EXPECT_EQ(ss.Fonts().GetItems(i)->Index, i);
}

// A read workbook holds, in every list, items in use beside items nothing
// uses, in any order. The purge keeps what a counted reference, a lock, a
// remaining cell format or a style format holds, in its order, and renumbers
// it; what only the formats it freed used goes with them. Cell formats leave
// the list only from its end (a slot emptied before stops that) and keep
// their slots elsewhere, as cells hold them by index; number formats, style
// formats, cell styles and differential formats all stay.
TEST(Compact, KeepsWhatIsHeldInEveryListInItsOrder) {
  TWbDataStyleSheet ss;
  TWbXFEditor& ed = ss.XFEditor();
  // Lets one scenario run on fonts, fills and borders alike. Add and Set hide the item type; the
  // casts in the Set functions hold because a list's items are given back only to the setter of
  // that same list.
  struct TPartList {
    const char* Name;
    TXLSStyleObjectList& List;
    std::function<TXLSStyleObject*()> Add;
    std::function<void(TWbXF&, TXLSStyleObject*)> Set;
    // One item of each kind, in the order added.
    TXLSStyleObject *ByCell = nullptr, *Unused = nullptr, *ByStyleFormat = nullptr, *Locked = nullptr,
                    *Counted = nullptr, *ByFreedFormat = nullptr, *ByDeletedFormat = nullptr, *UnusedLast = nullptr;
    std::vector<TXLSStyleObject*> Kept = {};
  };
  TPartList lists[] = {
      {"fonts", ss.Fonts(), [&] { return ss.Fonts().Add(); },
       [](TWbXF& xf, TXLSStyleObject* o) { xf.SetFont(static_cast<TWbFont*>(o)); }},
      {"fills", ss.Fills(), [&] { return ss.Fills().Add(); },
       [](TWbXF& xf, TXLSStyleObject* o) { xf.SetFill(static_cast<TWbFill*>(o)); }},
      {"borders", ss.Borders(), [&] { return ss.Borders().Add(); },
       [](TWbXF& xf, TXLSStyleObject* o) { xf.SetBorder(static_cast<TWbBorder*>(o)); }},
  };
  for (TPartList& l : lists) {
    for (int i = 0; i < l.List.Count(); ++i) l.Kept.push_back(l.List.GetItems(i));  // the locked defaults
    // The items are created in this order after the defaults, so in the fonts ByCell gets index 1,
    // Unused 2, ByStyleFormat 3, and so on up to UnusedLast at 8. Kept is filled in the same
    // order, as the purge must not reorder what stays.
    for (TXLSStyleObject** kind : {&l.ByCell, &l.Unused, &l.ByStyleFormat, &l.Locked, &l.Counted, &l.ByFreedFormat,
                                   &l.ByDeletedFormat, &l.UnusedLast})
      *kind = l.Add();
    l.Locked->SetLocked(true);
    l.Counted->AddRef();  // a rich-text run's font, say
    l.Kept.insert(l.Kept.end(), {l.ByCell, l.ByStyleFormat, l.Locked, l.Counted});
  }
  TWbNumberFormat* custom = ss.NumberFormats().SetFormat("0.000", 164);  // 50 .. 163 unused and empty
  // The argument picks one kind of item, and the format gets that item from all three lists. With
  // nullptr it keeps the default parts.
  auto addXF = [&](TXLSStyleObject* TPartList::*kind) {
    TWbXF* xf = ss.XFs().Add();
    ss.SetXFDefaults(*xf);
    if (kind)
      for (TPartList& l : lists) l.Set(*xf, l.*kind);
    return xf;
  };
  // The formats land at these indexes: byCell 1, the one to be freed 2, locked 3, an emptied slot
  // 4, then 5 and 6, which nothing uses.
  TWbXF* byCell = addXF(&TPartList::ByCell);
  byCell->SetNumberFormat(custom);
  ed.UseXF(byCell);
  addXF(&TPartList::ByFreedFormat);
  TWbXF* locked = addXF(nullptr);
  locked->SetLocked(true);
  addXF(nullptr);
  // Leaves a null slot in the middle of the list before the purge, which is where cutting from the
  // end has to stop.
  ss.XFs().FreeItem(4);
  addXF(&TPartList::ByDeletedFormat);
  addXF(nullptr);
  TWbXF* styleXF = ss.StyleXFs().Add();
  ss.SetXFDefaults(*styleXF);
  for (TPartList& l : lists) l.Set(*styleXF, l.ByStyleFormat);
  ss.CellStyles().FindOrAdd("Heading")->SetXF(styleXF);
  ss.CellStyles().FindOrAdd("Spare");
  ss.DXFs().Add()->CreateFont()->SetName("Red");
  ss.DXFs().Add();
  auto itemsOf = [](const TXLSStyleObjectList& list) {
    std::vector<TXLSStyleObject*> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.GetItems(i));
    return items;
  };
  // Pointers are noted before the purge and compared after it, so a removed, replaced or reordered
  // item would show. The empty number formats 50 to 163 are among them.
  const std::vector<TXLSStyleObject*> formats = itemsOf(ss.NumberFormats()), styleXFs = itemsOf(ss.StyleXFs()),
                                      cellStyles = itemsOf(ss.CellStyles()), dxfs = itemsOf(ss.DXFs());

  ss.Compact();

  for (const TPartList& l : lists) {
    SCOPED_TRACE(l.Name);
    EXPECT_EQ(itemsOf(l.List), l.Kept);
  }
  // Formats 6 and 5 are cut from the end, then the null slot 4 stops the cutting. Format 2 is
  // freed but leaves its slot, and 3 stays because it is locked, which gives five slots.
  EXPECT_EQ(itemsOf(ss.XFs()), (std::vector<TXLSStyleObject*>{ss.XFs().GetItems(0), byCell, nullptr, locked, nullptr}));
  EXPECT_EQ(itemsOf(ss.NumberFormats()), formats);
  EXPECT_EQ(itemsOf(ss.StyleXFs()), styleXFs);
  EXPECT_EQ(itemsOf(ss.CellStyles()), cellStyles);
  EXPECT_EQ(itemsOf(ss.DXFs()), dxfs);
  for (TXLSStyleObjectList* list : std::initializer_list<TXLSStyleObjectList*>{
           &ss.Fonts(), &ss.Fills(), &ss.Borders(), &ss.XFs(), &ss.NumberFormats(), &ss.StyleXFs(), &ss.CellStyles(),
           &ss.DXFs()})
    for (int i = 0; i < list->Count(); ++i) {
      const TXLSStyleObject* item = list->GetItems(i);
      // An emptied slot has no Index to check, so it is compared with its own position and passes.
      EXPECT_EQ(item ? item->Index : i, i);
    }
  // The formats that stay point at the parts they pointed at, under their new indexes.
  EXPECT_EQ(byCell->GetFont()->Index, 1);
  // Fills have two defaults where fonts and borders have one, so the same item is one index higher
  // here. The style format's parts moved from 3 to 2, or from 4 to 3 for the fill, when the unused
  // item before them went.
  EXPECT_EQ(byCell->GetFill()->Index, 2);
  EXPECT_EQ(byCell->GetBorder()->Index, 1);
  EXPECT_EQ(byCell->GetNumberFormat()->Index, 164);
  EXPECT_EQ(styleXF->GetFont()->Index, 2);
  EXPECT_EQ(styleXF->GetFill()->Index, 3);
  EXPECT_EQ(styleXF->GetBorder()->Index, 2);
}

TEST(Compact, CheckPurgeWaitsForItsTurn) {
  TWbDataStyleSheet ss;
  ss.Fonts().Add()->SetName("Loose");
  // One call fewer than the interval must leave the loose font alone. The next call purges and
  // sets the counter back to 0, so the wait starts again.
  for (int i = 0; i < TWbXFEditor::PurgeInterval - 1; ++i) ss.XFEditor().CheckPurge();
  EXPECT_EQ(ss.Fonts().Count(), 2);
  ss.XFEditor().CheckPurge();
  EXPECT_EQ(ss.Fonts().Count(), 1);
  EXPECT_EQ(ss.XFEditor().PurgeCounter, 0);
}

TEST(StyleSheet, LockAllKeepsTemplateItems) {
  TWbDataStyleSheet ss;
  ss.Fonts().Add()->SetName("Template");
  ss.Borders().Add();
  // Locks what is in the lists at this moment, so a template's font and border outlive the purge
  // without a reference. The locked count of 2 is the default font plus the template's.
  ss.XFEditor().LockAll();
  ss.Compact();
  EXPECT_EQ(ss.Fonts().Count(), 2);
  EXPECT_EQ(ss.Borders().Count(), 2);
  EXPECT_EQ(ss.Fonts().LockedCount(), 2);
}

TEST(StyleSheet, ResolveIndexedColors) {
  TWbDataStyleSheet ss;
  TWbFill* fill = ss.Fills().Add();
  fill->SetFgColor(WbUtils::IndexToWbColor(12));
  // The RGB value is cleared by hand here and below, so that a right value afterwards can only
  // come from ResolveIndexedColors looking up the index. Fills, fonts and recently used colours
  // are all covered.
  fill->FgColor().RGB = 0;
  TWbFont* font = ss.Fonts().Add();
  font->SetColor(WbUtils::IndexToWbColor(10));
  font->Color().RGB = 0;
  ss.MRUColors().AddColor(WbUtils::IndexToWbColor(13))->Color.RGB = 0;
  ss.ResolveIndexedColors();
  EXPECT_EQ(fill->GetFgColor().RGB, WbUtils::NewWorkbookPalette().Colors[12]);
  EXPECT_EQ(font->GetColor().RGB, 0x000000FFu);
  EXPECT_EQ(ss.MRUColors().GetItems(0)->Color.RGB, WbUtils::NewWorkbookPalette().Colors[13]);
}

// The index finds what a look through every font finds: the first equal font
// (names folded, a theme colour's tint within its tolerance), fonts added
// after it was made, and the right ones after a font before them went.
TEST(FontFinder, FindsTheFontFindFinds) {
  TWbDataStyleSheet ss;
  TWbFonts& fonts = ss.Fonts();
  // Made while the list holds just the default font, so the fonts added below test that the finder
  // notices growth.
  TWbFontFinder finder(fonts);
  const auto add = [&](const std::string& name, double size, double tint = 0) {
    TWbFont* f = fonts.Add();
    f->Assign(*MakeProbe(name, size));
    f->Color().Tint = tint;
    return f;
  };
  add("Arial", 10);
  add("Arial", 12);
  add("ARIAL", 10);  // equal to the first Arial 10: never found
  add("Größe", 9, 0.25);
  // Compares the finder with the plain search for the same probe, then returns the font so that
  // the caller can check which one it was.
  const auto same = [&](const std::string& name, double size, double tint = 0) {
    auto probe = MakeProbe(name, size);
    probe->Color().Tint = tint;
    TWbFont* found = finder.Find(*probe);
    EXPECT_EQ(found, fonts.Find(*probe)) << name << " " << size;
    return found;
  };
  EXPECT_EQ(same("arial", 10), fonts.GetItems(1));
  EXPECT_EQ(same("Arial", 12), fonts.GetItems(2));
  // Case folding maps one letter to one letter: the sharp s does not match SS. The next probe
  // keeps the sharp s and differs in the case of the other letters, with a tint 0.00005 off, which
  // is within the tolerance.
  EXPECT_EQ(same("GRÖSSE", 9, 0.25), nullptr);
  EXPECT_EQ(same("GRÖßE", 9, 0.25005), fonts.GetItems(4));
  EXPECT_EQ(same("Arial", 11), nullptr);
  EXPECT_EQ(same("calibri", 11), fonts.GetItems(0));
  TWbFont* later = add("Arial", 11);
  EXPECT_EQ(same("Arial", 11), later);
  // Removing the first Arial 10 moves the later fonts down by one. The equal ARIAL 10, hidden
  // behind it until now, goes from 3 to 2 and becomes the match, and Arial 12 goes from 2 to 1. An
  // index that kept old positions would return the wrong fonts.
  fonts.Delete(1);
  EXPECT_EQ(same("Arial", 10), fonts.GetItems(2));
  EXPECT_EQ(same("Arial", 11), later);
  EXPECT_EQ(same("Arial", 12), fonts.GetItems(1));
}

// Strings let go together (the table cleared) free their runs' fonts: those
// no reference and no cell format holds go, in one pass; the others keep
// their order, as deleting each at once would leave them.
TEST(XFEditor, FontsFreedByStringsLetGoTogetherGoInOnePass) {
  TWbDataStyleSheet ss;
  // Declared after the style sheet, so it is destroyed before the sheet it points to.
  TWbDataSST sst(&ss);
  TWbFonts& fonts = ss.Fonts();
  std::vector<TWbFont*> runFonts;
  for (int i = 0; i < 6; ++i) {
    TWbFont* f = fonts.Add();
    f->Assign(*MakeProbe("Run " + std::to_string(i), 10));
    runFonts.push_back(f);
  }
  TWbXF* xf = AddXFWithFont(ss, "Of a format");
  TWbFont* ofFormat = xf->GetFont();
  runFonts[4]->SetLocked(true);
  runFonts[5]->AddRef();  // held elsewhere too
  // Run 1 is listed twice, so two strings hold it and it may go only when both have let it go. The
  // references are counted before a string is appended, and the table gives them back when it lets
  // the string go.
  for (TWbFont* f : {runFonts[0], runFonts[1], runFonts[2], runFonts[3], runFonts[4], runFonts[5], ofFormat, runFonts[1]}) {
    TWbFontRun runs[1] = {{0, f}};
    ss.XFEditor().UseFontRuns(runs, 1);
    sst.AppendRichString("text", runs, 1);
  }
  sst.Clear();
  std::vector<std::string> left;
  for (int i = 0; i < fonts.Count(); ++i) {
    left.push_back(fonts.GetItems(i)->GetName());
    EXPECT_EQ(fonts.GetItems(i)->Index, i);
  }
  // Run 0 to Run 3 drop to no references and go. Run 4 stays by its lock, Run 5 by the extra
  // reference, which is the one still counted below, and the last by the format pointing at it.
  EXPECT_EQ(left, (std::vector<std::string>{"Calibri", "Run 4", "Run 5", "Of a format"}));
  EXPECT_EQ(runFonts[5]->RefCount(), 1);
  // Past the clear, a string let go frees its fonts at once again.
  TWbFont* alone = fonts.Add();
  alone->Assign(*MakeProbe("Alone", 10));
  TWbFontRun run{0, alone};
  ss.XFEditor().UseFontRuns(&run, 1);
  // The font is the fifth in the list, and this string holds its one reference. Letting the string
  // go has to bring the count back to 4 without another Clear or purge.
  sst.Release(sst.AppendRichString("once", &run, 1));
  EXPECT_EQ(fonts.Count(), 4);
}
