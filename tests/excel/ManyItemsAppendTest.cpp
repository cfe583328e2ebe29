// Workbooks whose parts hold tens of thousands of items of one kind: a row
// given twice or right to left, stale defined names, named cell styles, text
// runs each in a font of its own. Reading each cost time growing with the
// square of its items (tens of seconds to minutes); appending to one costs
// what it holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ExcelFixture.h"
#include "ManyItemsBooks.h"
#include "TestSupport.h"
#include "UFileIO.h"
#include "XLSZip.h"
#include "../xlsx/XlsxTestSupport.h"

namespace {
// How often text occurs in the part of the written package.
int Occurrences(const std::map<std::string, std::string>& parts, const std::string& part, const std::string& text) {
  const auto it = parts.find(part);
  if (it == parts.end()) return -1;
  int n = 0;
  for (std::size_t at = it->second.find(text); at != std::string::npos; at = it->second.find(text, at + 1)) ++n;
  return n;
}
}  // namespace

// Each appended to as an export does (a sheet "Added" of one row) in a child
// bounded in time and memory: a read linear in the items takes a second or
// two under the sanitizers, a quadratic one minutes. The written workbook
// keeps the items: the later value of a cell given twice, every name, style
// and run font.
TEST(ManyItems, AppendingCostsWhatTheWorkbookHolds) {
  using namespace ManyItemsBooks;
  const std::string dir = MakeTestDir("many-items");
  const struct {
    const char* Name;
    std::function<std::string()> Package;
    const char* Part;  // of the written package
    std::string Text;
    int Count;
  } cases[] = {
      {"rows of cells given twice", [] { return CellsTwice(2, 16384); }, "xl/worksheets/sheet1.xml", "<v>2</v>",
       2 * 16384},
      {"rows right to left", [] { return CellsRightToLeft(8, 16384); }, "xl/worksheets/sheet1.xml", "<c ",
       8 * 16384},
      {"defined names", [] { return DefinedNames(100000); }, "xl/workbook.xml", "<definedName ", 100000},
      {"named cell styles", [] { return NamedStyles(45000); }, "xl/styles.xml", "<cellStyle ", 45000},
      {"fonts of text runs", [] { return RunFonts(30000); }, "xl/sharedStrings.xml", "<rFont ", 30000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir + "/book.xlsx";
    ASSERT_EQ(UFileIO::ReplaceFileBytes(file, c.Package()), 0);
    const std::string result = InBoundedChild(30, uint64_t{512} << 20, [&] {
      // The bound is on what the workbook costs, not on a stack for each
      // core's deflate worker.
      XLSZip::SetDeflateThreads(1);
      try {
        AppendOneRow(file, "Added");
        return std::to_string(Occurrences(Unzip(ReadWholeFile(file)), c.Part, c.Text));
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    });
    EXPECT_EQ(result, std::to_string(c.Count));
  }
}
