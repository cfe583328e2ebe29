// Workbooks carrying tens of thousands of formats, fonts or borders that no
// cell uses are common (copied sheets bring their styles along). Appending to
// one costs time and memory in proportion to what it holds: the save that
// purges the unused styles went through them one by one, minutes for a file
// of a few kilobytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ExcelFixture.h"
#include "TestSupport.h"
#include "UDirectExcelWriter.h"
#include "UFileIO.h"
#include "WbDataStyleSheet.h"
#include "XLSBook.h"
#include "../xlsx/XlsxTestSupport.h"

namespace {
constexpr int Unused = 60000;
constexpr int UnusedParts = 40000;

std::string Repeated(int count, const std::function<std::string(int)>& item) {
  std::string out;
  for (int i = 0; i < count; ++i) out += item(i);
  return out;
}

// A one-sheet XLSX whose styles hold, in the list named, its first item and
// Unused more that nothing uses.
std::string BloatedXlsx(const std::string& list, const std::function<std::string(int)>& item, int unused = Unused) {
  return OneSheetBook("styles", "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" +
                                    list + " count=\"" + std::to_string(unused + 1) + "\">" +
                                    Repeated(unused + 1, item) + "</" + list + "></styleSheet>");
}

// A one-sheet XLS holding Unused more cell formats or fonts than the new
// workbook's, that nothing uses.
void WriteBloatedXls(const std::string& file, bool fonts) {
  TXLSBook book;
  book.SetVersion(xvExcel97);
  book.GetItems(0)->SetName("Data");
  TWbDataStyleSheet& ss = book.Model().StyleSheet();
  for (int i = 0; i < Unused; ++i) {
    // Locked, so that no purge of this save takes them; the file keeps no lock.
    if (fonts) {
      TWbFont* font = ss.Fonts().Add();
      font->SetName("Font " + std::to_string(i));
      font->SetSize(10);
      font->SetLocked(true);
    } else {
      TWbXF* xf = ss.XFs().Add();
      ss.SetXFDefaults(*xf);
      xf->SetLocked(true);
    }
  }
  book.WriteToFile(file);
}

// The sizes of the written style lists, each "name count".
std::string XlsxListSizes(const std::string& file) {
  const std::string styles = Unzip(ReadWholeFile(file)).at("xl/styles.xml");
  std::string out;
  for (const std::string list : {"numFmts", "fonts", "fills", "borders", "cellXfs"}) {
    const std::string open = "<" + list + " count=\"";
    const std::size_t at = styles.find(open);
    const std::size_t from = at == std::string::npos ? at : at + open.size();
    out += (out.empty() ? "" : " ") + list + " " +
           (at == std::string::npos ? "0" : styles.substr(from, styles.find('"', from) - from));
  }
  return out;
}

std::string XlsListSizes(const std::string& file) {
  TXLSBook book;
  book.ReadFromFile(file);
  TWbDataStyleSheet& ss = book.Model().StyleSheet();
  return "fonts " + std::to_string(ss.Fonts().Count()) + " cell formats " + std::to_string(ss.XFs().Count());
}

// A value appended to the sheet "Data" of the workbook, as an export does,
// in a child bounded in time (far above what the work takes) and memory:
// the sizes of the written style lists, or the error.
std::string AppendBounded(const std::string& file, const std::function<std::string(const std::string&)>& sizes) {
  return InBoundedChild(30, uint64_t{256} << 20, [&] {
    try {
      AppendOneRow(file, "Data");
      return sizes(file);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
}
} // namespace

// The unused items are purged at the save, in seconds and a bounded memory:
// what stays are the lists' defaults.
TEST(BloatedStyles, AppendingToAWorkbookOfManyUnusedStylesCostsWhatItHolds) {
  const std::string dir = MakeTestDir("bloated-styles");
  const struct {
    const char* Name;
    std::string Package;
  } cases[] = {
      {"cell formats", BloatedXlsx("cellXfs", [](int) { return "<xf/>"; })},
      // A font or border is built of several objects, each taken from the
      // read's memory budget for a small file (128 MB).
      {"fonts",
       BloatedXlsx("fonts", [](int i) { return "<font><sz val=\"" + std::to_string(8 + i % 9) + "\"/></font>"; },
                   UnusedParts)},
      {"borders", BloatedXlsx("borders", [](int) { return "<border><left style=\"thin\"/></border>"; }, UnusedParts)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_LT(c.Package.size(), 64u << 10);
    const std::string file = dir + "/bloated.xlsx";
    ASSERT_EQ(UFileIO::ReplaceFileBytes(file, c.Package), 0);
    EXPECT_EQ(AppendBounded(file, XlsxListSizes), "numFmts 0 fonts 1 fills 2 borders 1 cellXfs 1");
  }
}

// An XLS workbook keeps the styles it was read with: every cell format read
// holds a reference of its own. Appending to one bloated with them costs
// what it holds as well.
TEST(BloatedStyles, AppendingToAnXlsOfManyUnusedStylesCostsWhatItHolds) {
  const std::string dir = MakeTestDir("bloated-styles-xls");
  const struct {
    const char* Name;
    bool Fonts;
    std::string Sizes;
  } cases[] = {
      {"cell formats", false, "fonts 6 cell formats " + std::to_string(Unused + 22)},
      {"fonts", true, "fonts " + std::to_string(Unused + 6) + " cell formats 22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir + "/bloated.xls";
    WriteBloatedXls(file, c.Fonts);
    EXPECT_EQ(AppendBounded(file, XlsListSizes), c.Sizes);
  }
}
