// The worksheet and chart-sheet parts of the fixture workbooks of other
// producers (merged cells, hyperlinks, panes, page setup, print titles, column
// widths, row heights, a chart sheet), read and written back through the
// bindings and compared with their originals element by element by expat; a
// second pass must write the same bytes again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BindingRoundTrip.h"
#include "BindingTestUtil.h"

namespace fs = std::filesystem;
using namespace XpgRoundTrip;

namespace {

// A row's attributes as read, for handing back while writing.
struct TKeptRow {
  int32_t r, s, outlineLevel;
  std::string spans;
  bool customFormat, hidden, customHeight, collapsed, thickTop, thickBot, ph;
  double ht;
  std::vector<std::unique_ptr<TCT_Cell>> cells;
};

struct TKeptCol {
  int32_t min, max, style, outlineLevel;
  double width;
  bool hidden, bestFit, customWidth, phonetic, collapsed;
};

struct TKeptLink {
  std::string ref, rid, location, tooltip, display;
};

// Read events that keep every streamed item of a worksheet and write events
// that hand them back in order. Cells are kept whole: the reusable cell is
// swapped for a fresh one on reading and for the kept one on writing.
struct TSheetItems {
  std::vector<TKeptRow> Rows;
  std::vector<TKeptCol> Cols;
  std::vector<std::string> Merged;
  std::vector<TKeptLink> Links;
  std::size_t NextRow = 0, NextCell = 0, NextCol = 0, NextMerged = 0, NextLink = 0;

  void Attach(TXPGDocXLSX& doc) {
    TCT_Worksheet* ws = doc.GetWorksheet();
    TCT_SheetData* data = ws->sheetData.get();
    TCT_Row* row = data->row.get();
    Rows.emplace_back(); // the cells of the row being read
    row->OnReadCell = [this, row, &doc](TCT_Cell&) {
      Rows.back().cells.push_back(std::move(row->c));
      row->c = std::make_unique<TCT_Cell>(&doc);
    };
    data->OnReadRow = [this](TCT_Row& r) {
      TKeptRow& k = Rows.back();
      k.r = r.r;
      XPGValue::JoinStringList(r.spans, k.spans);
      k.s = r.s;
      k.customFormat = r.customFormat;
      k.ht = r.ht;
      k.hidden = r.hidden;
      k.customHeight = r.customHeight;
      k.outlineLevel = r.outlineLevel;
      k.collapsed = r.collapsed;
      k.thickTop = r.thickTop;
      k.thickBot = r.thickBot;
      k.ph = r.ph;
      Rows.emplace_back();
    };
    data->OnWriteRow = [this](TCT_Row& r, bool& More) {
      if (NextRow + 1 >= Rows.size()) return;
      const TKeptRow& k = Rows[NextRow++];
      r.Clear();
      r.r = k.r;
      XPGValue::ReadStringList(k.spans, r.spans);
      r.s = k.s;
      r.customFormat = k.customFormat;
      r.ht = k.ht;
      r.hidden = k.hidden;
      r.customHeight = k.customHeight;
      r.outlineLevel = k.outlineLevel;
      r.collapsed = k.collapsed;
      r.thickTop = k.thickTop;
      r.thickBot = k.thickBot;
      r.ph = k.ph;
      NextCell = 0;
      More = true;
    };
    row->OnWriteCell = [this, row](TCT_Cell&, bool& More) {
      std::vector<std::unique_ptr<TCT_Cell>>& cells = Rows[NextRow - 1].cells;
      if (NextCell == cells.size()) return;
      std::swap(row->c, cells[NextCell++]);
      More = true;
    };
    doc.OnReadCol = [this](TCT_Col& c) {
      Cols.push_back({c.min, c.max, c.style, c.outlineLevel, c.width, c.hidden, c.bestFit, c.customWidth, c.phonetic,
                      c.collapsed});
    };
    doc.OnWriteCol = [this](TCT_Col& c, bool& More) {
      if (NextCol == Cols.size()) return;
      const TKeptCol& k = Cols[NextCol++];
      c.min = k.min;
      c.max = k.max;
      c.style = k.style;
      c.outlineLevel = k.outlineLevel;
      c.width = k.width;
      c.hidden = k.hidden;
      c.bestFit = k.bestFit;
      c.customWidth = k.customWidth;
      c.phonetic = k.phonetic;
      c.collapsed = k.collapsed;
      More = true;
    };
    ws->mergeCells->OnReadMergeCell = [this](TCT_MergeCell& m) { Merged.push_back(m.ref); };
    ws->mergeCells->OnWriteMergeCell = [this](TCT_MergeCell* m, bool& More) {
      if (!m) {
        More = !Merged.empty();
        return;
      }
      if (NextMerged == Merged.size()) return;
      m->ref = Merged[NextMerged++];
      More = true;
    };
    ws->hyperlinks->OnReadHyperlink = [this](TCT_Hyperlink& h) {
      Links.push_back({h.ref, h.r_id, h.location, h.tooltip, h.display});
    };
    ws->hyperlinks->OnWriteHyperlink = [this](TCT_Hyperlink* h, bool& More) {
      if (!h) {
        More = !Links.empty();
        return;
      }
      if (NextLink == Links.size()) return;
      const TKeptLink& k = Links[NextLink++];
      h->ref = k.ref;
      h->r_id = k.rid;
      h->location = k.location;
      h->tooltip = k.tooltip;
      h->display = k.display;
      More = true;
    };
  }
};

struct TSheetPartResult {
  std::string Written;
  XpgRoundTrip::TUnknownNames Unknown;
  std::size_t Rows = 0, Cols = 0, Merged = 0, Links = 0;
};

TSheetPartResult SheetPartRoundTrip(const std::string& xml, bool chartsheet) {
  TSheetPartResult r;
  TXPGDocXLSX doc;
  r.Unknown.Attach(doc);
  TSheetItems items;
  items.Attach(doc);
  TXbBufferStream in(xml);
  doc.LoadFromStream(in);
  XpgRoundTrip::KeepNamespaceDeclarations(doc);
  TXbMemoryStream out;
  if (chartsheet) {
    doc.SaveToStream<TCT_Chartsheet>(out);
    doc.GetChartsheet()->Clear();
  } else {
    doc.SaveToStream<TCT_Worksheet>(out);
    doc.GetWorksheet()->Clear();
  }
  r.Written = out.Data();
  r.Rows = items.Rows.size() - 1;
  r.Cols = items.Cols.size();
  r.Merged = items.Merged.size();
  r.Links = items.Links.size();
  return r;
}

} // namespace

TEST(WorksheetRoundTrip, FixtureSheetsSurviveReadAndWrite) {
  std::string why;
  if (!PythonAvailable(why)) SKIP_OR_FAIL(why);
  const fs::path dir = MakeTestDir("worksheet_round_trip");
  const std::vector<fs::path> books = FixtureBooks();
  ASSERT_GE(books.size(), 5u);

  int worksheets = 0, chartsheets = 0;
  std::size_t rows = 0, cols = 0, merged = 0, links = 0;
  for (const fs::path& book : books) {
    for (const std::string& part : EntryNames(book.string())) {
      const bool chartsheet = part.starts_with("xl/chartsheets/") && part.ends_with(".xml");
      if (!chartsheet && !(part.starts_with("xl/worksheets/") && part.ends_with(".xml"))) continue;
      if (part.find("/_rels/") != std::string::npos) continue;
      SCOPED_TRACE(book.filename().string() + " " + part);
      bool found = false;
      const std::string xml = ReadEntry(book.string(), part, found);
      ASSERT_TRUE(found);
      const TSheetPartResult first = SheetPartRoundTrip(xml, chartsheet);
      const TSheetPartResult second = SheetPartRoundTrip(first.Written, chartsheet);
      EXPECT_EQ(second.Written, first.Written);
      EXPECT_TRUE(second.Unknown.Empty()) << (second.Unknown.Elements.empty() ? "" : second.Unknown.Elements[0]);
      // Every element and attribute of these sheets is known: nothing is lost.
      for (const std::string& name : first.Unknown.Elements) ADD_FAILURE() << "unknown element " << name;
      for (const std::string& name : first.Unknown.Attributes) ADD_FAILURE() << "unknown attribute " << name;
      ExpectSameElements(dir, PartStem(book, part), xml, first.Written, first.Unknown);
      (chartsheet ? chartsheets : worksheets) += 1;
      rows += first.Rows;
      cols += first.Cols;
      merged += first.Merged;
      links += first.Links;
    }
  }
  EXPECT_EQ(worksheets, 16);
  EXPECT_EQ(chartsheets, 1);
  // The streamed items were all met (20,001 rows in one fixture alone).
  EXPECT_GT(rows, 20001u);
  EXPECT_GE(cols, 5u);
  EXPECT_GE(merged, 4u);
  EXPECT_GE(links, 3u);
}
