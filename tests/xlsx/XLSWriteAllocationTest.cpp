// Writing a sheet of 20,000 rows costs about as many allocations as one of
// 1,000 rows: rows and cells go from the cell store through one reused row
// and cell object into the deflating entry. Counted through the global
// allocation functions (this program's only counting source file).
#include <gtest/gtest.h>

#include "PackageCheck.h"

#include "../workbook/WorkbookFixture.h"
#include "AllocationCount.h"
#include "UException.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSCellMMU.h"
#include "XLSReadXLSX.h"
#include "XLSWriteXLSX.h"
#include "XLSZip.h"
#include "XlsxTestSupport.h"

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
  const TPackageCheckOff unchecked;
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

// An exhausted memory while the parts the reader did not take are loaded is
// not taken for one damaged part: the read fails with it, naming the part.
TEST(XLSWriteXLSXAllocations, ExhaustedMemoryWhileKeepingPartsEndsTheRead) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string big = "<big>" + std::string(3 << 20, 'x') + "</big>";
  const std::string zip = ZipOf({
      {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
      {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\"/>"},
      {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "urn:big", "big.xml"))},
      {"xl/big.xml", big},
  });
  TWbModel model;
  TWbManager& manager = model.Manager;
  manager.CreateObjects();
  TPointerMemoryStream in;
  in.SetPointer(zip.data(), static_cast<int64_t>(zip.size()));
  manager.BeforeRead();
  // The kept part's bytes grow past 2 MiB; nothing else of this read does.
  g_failFromSize = std::size_t{2} << 20;
  std::string error;
  try {
    TXLSReadXLSX(&manager).Read(in);
  } catch (const Exception& e) {
    error = e.what();
  }
  g_failFromSize = 0;
  EXPECT_EQ(error, "Not enough memory to read \"xl/big.xml\"");
}
