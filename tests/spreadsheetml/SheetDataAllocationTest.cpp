// A sheet of 100,000 rows is written and read through the bindings with as
// many allocations as a sheet of 1,000 rows: rows and cells go through one
// reused object each. Counted through the global allocation functions.
#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "AllocationCount.h"
#include "BindingTestUtil.h"
#include "XLSXmlValues.h"

namespace {

class TSink : public TXbOutputStream {
public:
  std::string* Keep = nullptr;
  void Write(const void* d, std::size_t n) override {
    if (Keep) Keep->append(static_cast<const char*>(d), n);
  }
};

constexpr int CellsPerRow = 6;

// Writes the rows through a document's events: numbers, shared strings, a
// formula, spans and a row height, as an export writes them.
long AllocationsToWrite(int rows, std::string* keep = nullptr) {
  TSink sink;
  sink.Keep = keep;
  if (keep) keep->reserve(static_cast<std::size_t>(rows) * 400);
  TXPGDocXLSX doc;
  TCT_Worksheet* ws = doc.GetWorksheet();
  doc.Root().Namespaces.AddNameValue("xmlns", MainNs);
  int row = 0, col = 0;
  char ref[24], value[40];
  ws->sheetData->OnWriteRow = [&](TCT_Row& r, bool& More) {
    if (row == rows) return;
    r.Clear();
    r.r = ++row;
    if (row % 3 == 0) r.ht = 20.25;
    r.spans.Add("1:6");
    col = 0;
    More = true;
  };
  ws->sheetData->row->OnWriteCell = [&](TCT_Cell& c, bool& More) {
    if (col == CellsPerRow) return;
    ref[0] = static_cast<char>('A' + col);
    c.r.assign(ref, static_cast<std::size_t>(std::to_chars(ref + 1, ref + sizeof ref, row).ptr - ref));
    c.s = col % 2;
    if (col == 1) {
      c.t = 4; // s
      c.v.assign(value, static_cast<std::size_t>(std::to_chars(value, value + 20, row % 977).ptr - value));
    } else {
      c.v.assign(value, XmlFloatToBuf(row * 0.75 + col, value));
    }
    if (col == 5) c.f->Text = "SUM(A1:E1)*1000000";
    ++col;
    More = true;
  };
  const long before = g_allocations;
  doc.SaveToStream<TCT_Worksheet>(sink);
  ws->Clear();
  return g_allocations - before;
}

long AllocationsToRead(const std::string& xml, long& cells) {
  TXPGDocXLSX doc;
  TCT_Worksheet* ws = doc.GetWorksheet();
  double sum = 0;
  ws->sheetData->row->OnReadCell = [&](TCT_Cell& c) {
    ++cells;
    sum += static_cast<double>(c.r.size() + c.v.size() + c.f->Text.size());
  };
  ws->sheetData->OnReadRow = [&](TCT_Row& r) { sum += r.r + r.ht + r.spans.Count(); };
  TXbBufferStream in(xml);
  const long before = g_allocations;
  doc.LoadFromStream(in);
  return g_allocations - before + (sum < 0);
}

} // namespace

TEST(SheetDataAllocation, HundredThousandRowsCostNoMoreThanAThousand) {
  const long small = AllocationsToWrite(1000);
  EXPECT_GT(small, 0); // the counting is live: the writer's buffers are allocated
  EXPECT_EQ(AllocationsToWrite(100000), small);

  std::string smallPart, largePart;
  AllocationsToWrite(1000, &smallPart);
  AllocationsToWrite(100000, &largePart);
  ASSERT_GT(largePart.size(), 20000000u);
  long smallCells = 0, largeCells = 0, warmUp = 0;
  // The first read builds the runtime's lookup tables once per process.
  AllocationsToRead(smallPart, warmUp);
  const long smallRead = AllocationsToRead(smallPart, smallCells);
  const long largeRead = AllocationsToRead(largePart, largeCells);
  EXPECT_EQ(smallCells, 1000 * CellsPerRow);
  EXPECT_EQ(warmUp, smallCells);
  EXPECT_EQ(largeCells, 100000 * CellsPerRow);
  EXPECT_GT(smallRead, 0);
  EXPECT_EQ(largeRead, smallRead);
}
