// Writing a sheet of 20,000 rows costs about as many allocations as one of
// 1,000 rows: rows and cells go from the cell store through one reused row
// and cell object into the deflating entry. Counted through the global
// allocation functions (this program's only counting source file).
#include <gtest/gtest.h>

#include "../workbook/WorkbookFixture.h"
#include "AllocationCount.h"
#include "XLSCellMMU.h"
#include "XLSWriteXLSX.h"
#include "XLSZip.h"

namespace {
long AllocationsToWrite(int rows) {
  TTestBook book;
  TXLSCellMMU& cells = book.GetItems(0)->Cells();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 8; ++c) {
      if (c % 2) cells.StoreString(c, r, "text " + std::to_string((r + c) % 100), 0);
      else cells.StoreFloat(c, r, r * 0.25 + c, 0);
    }
  book.BeforeWrite();
  book.Manager.BeforeWrite();
  TMemoryStream out;
  out.SetSize(static_cast<int64_t>(rows) * 400 + (1 << 20)); // the output's growth is not the writer's
  out.SetPosition(0);
  // One deflate stream: the block workers allocate per block, not per cell.
  XLSZip::SetDeflateThreads(1);
  const long before = g_allocations.load();
  TXLSWriteXLSX writer(&book.Manager, nullptr);
  writer.Write(out);
  const long used = g_allocations.load() - before;
  XLSZip::SetDeflateThreads(0);
  return used;
}
} // namespace

TEST(XLSWriteXLSXAllocations, DoNotGrowWithTheRows) {
  const long small = AllocationsToWrite(1000);
  const long large = AllocationsToWrite(20000);
  EXPECT_LT(large - small, 40) << small << " allocations for 1,000 rows, " << large << " for 20,000";
}
