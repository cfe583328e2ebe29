// The styles part: containers, cell formats, alignment, protection, cell and
// table styles, colours.
#include <gtest/gtest.h>

#include "BindingTestUtil.h"

namespace {
const std::string StylesNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
} // namespace

TEST(StylesBinding, MinimalStyleSheet) {
  TBindingDoc d;
  TCT_Stylesheet* ss = d.Doc.GetStyleSheet();
  ss->fonts->count = 2;
  ss->fonts->font.Add();
  ss->fonts->font.Add();
  ss->cellStyleXfs->count = 1;
  ss->cellStyleXfs->xf.Add();
  ss->cellXfs->count = 1;
  ss->cellXfs->xf.Add();
  ss->cellStyles->count = 1;
  TCT_CellStyle* normal = ss->cellStyles->cellStyle.Add();
  normal->name = "Normal";
  normal->builtinId = 0;
  EXPECT_EQ(d.Save<TCT_Stylesheet>(),
            std::string(XmlDecl) +
                "<styleSheet>\r<fonts count=\"2\" />\r<cellStyleXfs count=\"1\" >\r<xf numFmtId=\"0\" fontId=\"0\" "
                "fillId=\"0\" borderId=\"0\" xfId=\"0\" />\r</cellStyleXfs>\r<cellXfs count=\"1\" >\r<xf "
                "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" />\r</cellXfs>\r<cellStyles "
                "count=\"1\" >\r<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\" />\r</cellStyles>\r</styleSheet>\r");
}

TEST(StylesBinding, ProtectionAndAlignmentOfAnXf) {
  TXPGDocXLSX doc;
  const struct {
    const char* what;
    void (*set)(TCT_Xf&);
    const char* children;
  } cases[] = {
      {"locked, not hidden", [](TCT_Xf&) {}, ""},
      {"not locked", [](TCT_Xf& x) { x.protection->locked = false; }, "<protection locked=\"0\" />\r"},
      {"locked and hidden", [](TCT_Xf& x) { x.protection->hidden = true; }, "<protection hidden=\"1\" />\r"},
      {"general set explicitly", [](TCT_Xf& x) { x.alignment->horizontal = 0; }, "<alignment horizontal=\"general\" />\r"},
      {"wrapped and indented",
       [](TCT_Xf& x) {
         x.alignment->vertical = 1;
         x.alignment->wrapText = true;
         x.alignment->indent = 2;
       },
       "<alignment vertical=\"center\" wrapText=\"1\" indent=\"2\" />\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCT_Xf xf(&doc);
    xf.numFmtId = 164;
    xf.applyNumberFormat = true;
    c.set(xf);
    const std::string attrs = "numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" ";
    const std::string expected = *c.children ? "<xf " + attrs + ">\r" + c.children + "</xf>\r" : "<xf " + attrs + "/>\r";
    EXPECT_EQ(WrittenAs(xf, "xf"), expected);
  }
}

TEST(StylesBinding, TableStyles) {
  TXPGDocXLSX doc;
  TCT_TableStyles ts(&doc);
  ts.count = 2;
  ts.defaultTableStyle = "TableStyleMedium2";
  TCT_TableStyle* a = ts.tableStyle.Add();
  a->name = "Mine";
  TCT_TableStyleElement* e = a->tableStyleElement.Add();
  e->type = 1; // headerRow
  e->size = 1;
  e->dxfId = 0;
  TCT_TableStyle* b = ts.tableStyle.Add();
  b->name = "Pivot only";
  b->table = false;
  b->count = 1;
  b->tableStyleElement.Add()->dxfId = 3;
  EXPECT_EQ(WrittenAs(ts, "tableStyles"),
            "<tableStyles count=\"2\" defaultTableStyle=\"TableStyleMedium2\" >\r<tableStyle name=\"Mine\" >\r"
            "<tableStyleElement type=\"headerRow\" />\r</tableStyle>\r<tableStyle name=\"Pivot only\" table=\"0\" "
            "count=\"1\" >\r<tableStyleElement dxfId=\"3\" />\r</tableStyle>\r</tableStyles>\r");
}

TEST(StylesBinding, ReadingKeepsDocumentOrderAndPresence) {
  TBindingDoc d;
  d.Load(Part("<styleSheet " + StylesNs +
              "><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0&quot;x&quot;\"/></numFmts>"
              "<cellXfs count=\"2\"><xf numFmtId=\"164\" fontId=\"1\" applyFont=\"true\"><alignment "
              "horizontal=\"center\" vertical=\"weird\"/></xf><xf borderId=\"2\"><protection hidden=\"1\"/></xf>"
              "</cellXfs><tableStyles count=\"0\"/><colors><indexedColors><rgbColor rgb=\"00000000\"/>"
              "<rgbColor rgb=\"00FF0000\"/><rgbColor rgb=\"FFFFFFFF\"/></indexedColors><mruColors><color "
              "rgb=\"FF123456\"/></mruColors></colors></styleSheet>"));
  TCT_Stylesheet* ss = d.Doc.GetStyleSheet();
  EXPECT_EQ(ss->numFmts->numFmt[0]->formatCode, "0.0\"x\"");
  ASSERT_EQ(ss->cellXfs->xf.Count(), 2);
  const TCT_Xf* x0 = ss->cellXfs->xf[0];
  const TCT_Xf* x1 = ss->cellXfs->xf[1];
  EXPECT_EQ(x0->numFmtId, 164);
  EXPECT_TRUE(x0->applyFont);
  EXPECT_TRUE(x0->alignment->WasRead());
  EXPECT_EQ(x0->alignment->horizontal, 2); // center
  EXPECT_EQ(x0->alignment->vertical, 0);   // unknown: top
  EXPECT_FALSE(x0->protection->WasRead());
  EXPECT_EQ(x1->borderId, 2);
  EXPECT_TRUE(x1->protection->WasRead());
  EXPECT_TRUE(x1->protection->locked); // absent locked reads as locked
  EXPECT_TRUE(x1->protection->hidden);
  EXPECT_TRUE(ss->tableStyles->WasRead());
  EXPECT_EQ(static_cast<uint32_t>(ss->colors->indexedColors->rgbColor[2]->rgb), 0xFFFFFFFFu);
  EXPECT_EQ(WrittenAs(*ss->colors, "colors"),
            "<colors>\r<indexedColors>\r<rgbColor rgb=\"00000000\" />\r<rgbColor rgb=\"00FF0000\" />\r"
            "<rgbColor rgb=\"FFFFFFFF\" />\r</indexedColors>\r"
            "<mruColors>\r<color rgb=\"FF123456\" />\r</mruColors>\r</colors>\r");
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
}
