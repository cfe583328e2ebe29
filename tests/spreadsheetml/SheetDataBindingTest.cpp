// The worksheet root and its streamed cell data: rows, cells, formulas,
// columns, merged areas and hyperlinks through one reusable object each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BindingTestUtil.h"

namespace {

// Rows and cells as the writer's events hand them out.
struct TCellSpec {
  std::string r;
  int s = 0;
  uint8_t t = 1; // n
  std::string v;
  std::string formula;
  int si = 65535;
};
struct TRowSpec {
  int r = 0;
  std::vector<TCellSpec> cells;
};

void AttachRows(TXPGDocXLSX& doc, const std::vector<TRowSpec>& rows) {
  TCT_SheetData* data = doc.GetWorksheet()->sheetData.get();
  auto next = std::make_shared<std::size_t>(0);
  auto cell = std::make_shared<std::size_t>(0);
  data->OnWriteRow = [&rows, next, cell](TCT_Row& row, bool& More) {
    if (*next == rows.size()) return;
    row.Clear();
    row.r = rows[(*next)++].r;
    *cell = 0;
    More = true;
  };
  data->row->OnWriteCell = [&rows, next, cell](TCT_Cell& c, bool& More) {
    const std::vector<TCellSpec>& cells = rows[*next - 1].cells;
    if (*cell == cells.size()) return;
    const TCellSpec& spec = cells[(*cell)++];
    c.r = spec.r;
    c.s = spec.s;
    c.t = spec.t;
    c.v = spec.v;
    c.f->Text = spec.formula;
    c.f->si = spec.si;
    More = true;
  };
}

} // namespace

TEST(SheetDataBinding, WritesRowsAndCellsByTheirRules) {
  struct TCase {
    const char* what;
    std::vector<TRowSpec> rows;
    std::string expected;
  };
  const std::vector<TCase> cases = {
      {"no rows: sheetData is still a start and end tag", {}, "<worksheet>|<sheetData>|</sheetData>|</worksheet>|"},
      {"a row with r 0 and nothing else is skipped",
       {{0, {}}, {2, {}}},
       "<worksheet>|<sheetData>|<row r=\"2\" >|</row>|</sheetData>|</worksheet>|"},
      {"a row with r 0 that holds cells keeps them",
       {{0, {{"A1", 0, 1, "1", "", 65535}, {"B1", 0, 1, "2", "", 65535}}}},
       "<worksheet>|<sheetData>|<row>|<c r=\"A1\" >|<v>1</v>|</c>|<c r=\"B1\" >|<v>2</v>|</c>|</row>|</sheetData>|"
       "</worksheet>|"},
      {"numeric cell and a cell with only r and s",
       {{1, {{"A1", 3, 1, "1.5", "", 65535}, {"B1", 2, 1, "", "", 65535}}}},
       "<worksheet>|<sheetData>|<row r=\"1\" >|<c r=\"A1\" s=\"3\" >|<v>1.5</v>|</c>|<c r=\"B1\" s=\"2\" />|"
       "</row>|</sheetData>|</worksheet>|"},
      {"formula with a cached value; si only when set",
       {{1, {{"C1", 0, 1, "3", "A1+B1", 65535}, {"D1", 0, 1, "4", "A1*2", 0}}}},
       "<worksheet>|<sheetData>|<row r=\"1\" >|<c r=\"C1\" >|<f>A1+B1</f>|<v>3</v>|</c>|"
       "<c r=\"D1\" >|<f si=\"0\" >A1*2</f>|<v>4</v>|</c>|</row>|</sheetData>|</worksheet>|"},
      {"shared-string cell carries t",
       {{7, {{"A7", 0, 4, "12", "", 65535}}}},
       "<worksheet>|<sheetData>|<row r=\"7\" >|<c r=\"A7\" t=\"s\" >|<v>12</v>|</c>|</row>|</sheetData>|</worksheet>|"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBindingDoc d;
    AttachRows(d.Doc, c.rows);
    EXPECT_EQ(Shown(d.Save<TCT_Worksheet>()), c.expected);
  }
}

TEST(SheetDataBinding, ReadsCellsBeforeTheirRow) {
  TBindingDoc d;
  TCT_SheetData* data = d.Doc.GetWorksheet()->sheetData.get();
  std::vector<std::string> events;
  data->row->OnReadCell = [&](TCT_Cell& c) {
    events.push_back("cell " + c.r + " t" + std::to_string(c.t) + " s" + std::to_string(c.s) + " v=" + c.v +
                     (c.f->Text.empty() ? "" : " f=" + c.f->Text));
  };
  data->OnReadRow = [&](TCT_Row& r) {
    events.push_back("row " + std::to_string(r.r) + " spans " + std::to_string(r.spans.Count()));
  };
  d.Load(std::string("<worksheet xmlns=\"") + std::string(MainNs) +
         "\"><sheetData><row r=\"2\" spans=\"1:3  4:5\"><c r=\"B2\" t=\"s\"><v>7</v></c><c r=\"C2\" t=\"N\" s=\"4\">"
         "<f>B2*2</f><v>14</v></c><extLst><ext uri=\"u\"/></extLst><c r=\"D2\"/></row><row r=\"3\"/></sheetData>"
         "</worksheet>");
  EXPECT_EQ(events, (std::vector<std::string>{"cell B2 t4 s0 v=7", "cell C2 t1 s4 v=14 f=B2*2", "cell D2 t1 s0 v=",
                                              "row 2 spans 2", "row 3 spans 0"}));
  // The row's extLst is not one of its children: reported with what it holds
  // (the row takes its attributes), and the cells after it are still read.
  EXPECT_EQ(d.Warnings, (std::vector<std::string>{"Row 0: Unknown Element \"extLst\"", "Row 0: Unknown Element \"ext\"",
                                                   "Row 0: Unknown Attribute \"uri\""}));
}

TEST(SheetDataBinding, AnUnknownAttributeOnEveryRowIsReportedOncePerPart) {
  std::string rows;
  for (int i = 1; i <= 50; ++i) {
    const std::string n = std::to_string(i);
    rows += "<row r=\"" + n + "\" x14ac:dyDescent=\"0.25\" q=\"1\"><c r=\"A" + n + "\" z=\"1\"><v>1</v></c></row>";
  }
  const std::string xml = std::string("<worksheet xmlns=\"") + std::string(MainNs) + "\"><sheetData>" + rows +
                          "</sheetData></worksheet>";
  TBindingDoc d;
  int cells = 0;
  d.Doc.GetWorksheet()->sheetData->row->OnReadCell = [&](TCT_Cell&) { ++cells; };
  d.Load(xml);
  EXPECT_EQ(cells, 50);
  EXPECT_EQ(d.Warnings, (std::vector<std::string>{"Row 0: Unknown Attribute \"x14ac:dyDescent\"",
                                                   "Row 0: Unknown Attribute \"q\"",
                                                   "Row 0: Unknown Attribute \"z\""}));
  // The next part read after the worksheet is cleared reports them afresh.
  d.Doc.GetWorksheet()->Clear();
  d.Warnings.clear();
  d.Load(xml);
  EXPECT_EQ(d.Warnings.size(), 3u);
}

TEST(SheetDataBinding, MergedAreasAndHyperlinksAskTheirEventFirstWithoutItem) {
  const std::vector<std::string> areas = {"A1:B2", "C3:D4"};
  std::size_t nextArea = 0;
  std::vector<bool> probes;
  TBindingDoc d;
  TCT_Worksheet* ws = d.Doc.GetWorksheet();
  ws->mergeCells->OnWriteMergeCell = [&](TCT_MergeCell* item, bool& More) {
    if (!item) {
      probes.push_back(true);
      More = !areas.empty();
      return;
    }
    if (nextArea == areas.size()) return;
    item->ref = areas[nextArea++];
    More = true;
  };
  bool linkGiven = false;
  ws->hyperlinks->OnWriteHyperlink = [&](TCT_Hyperlink* item, bool& More) {
    if (!item) {
      More = true;
      return;
    }
    if (linkGiven) return;
    item->ref = "A1";
    item->r_id = "rId1";
    linkGiven = true;
    More = true;
  };
  EXPECT_EQ(Shown(d.Save<TCT_Worksheet>()),
            "<worksheet>|<sheetData>|</sheetData>|<mergeCells>|<mergeCell ref=\"A1:B2\" />|<mergeCell ref=\"C3:D4\" />|"
            "</mergeCells>|<hyperlinks>|<hyperlink ref=\"A1\" r:id=\"rId1\" />|</hyperlinks>|</worksheet>|");
  EXPECT_EQ(probes.size(), 1u);

  // With nothing to hand out and no count, neither element is written; a
  // count alone writes mergeCells as an empty tag.
  TBindingDoc e;
  e.Doc.GetWorksheet()->mergeCells->OnWriteMergeCell = [](TCT_MergeCell*, bool&) {};
  e.Doc.GetWorksheet()->hyperlinks->OnWriteHyperlink = [](TCT_Hyperlink*, bool&) {};
  EXPECT_EQ(Shown(e.Save<TCT_Worksheet>()), "<worksheet>|<sheetData>|</sheetData>|</worksheet>|");
  e.Doc.GetWorksheet()->mergeCells->count = 3;
  EXPECT_EQ(Shown(e.Save<TCT_Worksheet>()),
            "<worksheet>|<sheetData>|</sheetData>|<mergeCells count=\"3\" />|</worksheet>|");
}

TEST(SheetDataBinding, ColumnsGoThroughTheDocumentsEvents) {
  TBindingDoc d;
  std::vector<std::string> read;
  d.Doc.OnReadCol = [&](TCT_Col& c) {
    read.push_back(std::to_string(c.min) + "-" + std::to_string(c.max) + " w" + std::to_string(c.width) +
                   (c.customWidth ? " custom" : ""));
  };
  d.Load(std::string("<worksheet xmlns=\"") + std::string(MainNs) +
         "\"><cols><col min=\"1\" max=\"2\" width=\"12.5\" customWidth=\"1\"/><col min=\"5\" max=\"5\"/></cols>"
         "<sheetData/></worksheet>");
  EXPECT_EQ(read, (std::vector<std::string>{"1-2 w12.500000 custom", "5-5 w0.000000"}));
  EXPECT_EQ(d.Doc.GetWorksheet()->cols.Count(), 1);
  EXPECT_TRUE(d.Warnings.empty());

  TBindingDoc w;
  int given = 0;
  w.Doc.OnWriteCol = [&](TCT_Col& c, bool& More) {
    if (given == 2) return;
    c.min = c.max = ++given;
    c.width = given * 10.25;
    More = true;
  };
  w.Doc.GetWorksheet()->cols.Add();
  EXPECT_EQ(Shown(w.Save<TCT_Worksheet>()),
            "<worksheet>|<cols>|<col min=\"1\" max=\"1\" width=\"10.25\" />|<col min=\"2\" max=\"2\" width=\"20.5\" />|"
            "</cols>|<sheetData>|</sheetData>|</worksheet>|");
}

TEST(SheetDataBinding, NothingOfOneSheetReachesTheNextThroughTheSameDocument) {
  TBindingDoc d;
  TCT_Worksheet* ws = d.Doc.GetWorksheet();
  // First sheet: columns, a merged area, a hyperlink, settings and a row.
  ws->cols.Add();
  int cols = 0;
  d.Doc.OnWriteCol = [&](TCT_Col& c, bool& More) {
    if (cols++) return;
    c.min = c.max = 1;
    c.width = 20;
    More = true;
  };
  ws->mergeCells->count = 1;
  ws->dimension->ref = "A1:B2";
  ws->sheetFormatPr->defaultRowHeight = 15;
  ws->pageSetup->orientation = 2;
  ws->pageMargins->left = 0.7;
  ws->sheetViews->sheetView.Add()->tabSelected = true;
  ws->rowBreaks->brk.Add()->id = 4;
  ws->drawing->r_id = "rId2";
  ws->protectedRanges->protectedRange.Add()->name = "p";
  const std::string first = d.Save<TCT_Worksheet>();
  EXPECT_NE(first.find("<mergeCells"), std::string::npos);
  EXPECT_NE(first.find("<pageSetup orientation=\"landscape\""), std::string::npos);
  // The events stay set; the cols item, the count and the settings are gone.
  ws->Clear();
  cols = 0;
  EXPECT_EQ(Shown(d.Save<TCT_Worksheet>()), "<worksheet>|<sheetData>|</sheetData>|</worksheet>|");
}
