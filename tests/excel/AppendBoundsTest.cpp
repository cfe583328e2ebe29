// Hostile workbooks to append to (written by hostile_books.py): a few
// kilobytes to a megabyte of file that unpack into millions of elements, runs
// or fonts, or into hundreds of megabytes of bytes, or whose ZIP headers
// declare gigabytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ExcelFixture.h"
#include "TestSupport.h"
#include "UDirectExcelWriter.h"
#include "XLSReadXLSX.h"
#include "XLSZip.h"
#include "../xlsx/XlsxTestSupport.h"

namespace {
// The export's road into an existing workbook: read, a sheet "Added" with one
// row, written back; "appended" or the export's error.
std::string Append(const std::string& file) {
  try {
    AppendOneRow(file, "Added");
    return "appended";
  } catch (const std::exception& e) {
    return e.what();
  }
}
} // namespace

// Each took gigabytes (or the size its headers declared) and most went on to
// save. Appended to in a child of bounded time and memory (512 MB more than
// it starts with: the budget of a small file, 128 MB, and what the sanitizer
// adds), each is read and written back, or refused at once naming the part
// and the workbook.
TEST(ExcelAppendBounds, HostileWorkbooksAreAppendedToOrRefusedNamingThePartAndTheWorkbook) {
  const std::string dir = MakeTestDir("hostile-books");
  ASSERT_EQ(CommandOutput("/usr/bin/python3 '" EXCEL_TEST_DIR "/hostile_books.py' '" + dir + "' 2>&1"), "");
  const auto refused = [&](const std::string& bound, const char* part, const char* book) {
    return bound + " in \"" + part + "\" of \"" + dir + "/" + book + "\"";
  };
  const std::string tooMuch = "More than " + std::to_string(TXLSReadXLSX::MinReadBytesCap >> 20) +
                              " MB of memory to read, too much for the file's size,";
  // The count of kept elements the file's size allows, over the floor for these.
  const auto tooMany = [&](const char* book) {
    const auto size = static_cast<int64_t>(std::filesystem::file_size(dir + "/" + book));
    return "More than " + std::to_string(TXLSReadXLSX::KeptElementsCap(size)) +
           " elements to keep, too many for the file's size,";
  };
  const struct {
    const char* Book;
    std::string Result;
  } cases[] = {
      {"vml.xlsx", refused(tooMany("vml.xlsx"), "xl/drawings/vmlDrawing1.vml", "vml.xlsx")},
      {"deep.xlsx", refused("Elements nested deeper than 256 levels cannot be kept", "xl/drawings/vmlDrawing1.vml",
                            "deep.xlsx")},
      {"pivot.xlsx", refused(tooMany("pivot.xlsx"), "xl/pivotCache/pivotCacheDefinition1.xml", "pivot.xlsx")},
      {"link.xlsx", refused(tooMany("link.xlsx"), "xl/externalLinks/externalLink1.xml", "link.xlsx")},
      {"runs.xlsx", refused(tooMuch, "xl/sharedStrings.xml", "runs.xlsx")},
      {"fonts.xlsx", refused(tooMuch, "xl/styles.xml", "fonts.xlsx")},
      {"wide.xlsx", refused(tooMuch, "xl/worksheets/sheet1.xml", "wide.xlsx")},
      // The images hold a few bytes each: they are told as unreadable and
      // left out of the kept parts.
      {"declared.xlsx", "appended"},
      {"zeros.xlsx", refused(tooMuch, "xl/media/image1.png", "zeros.xlsx")},
      // The sheet's 285 bytes fall short of the 4 GB declared.
      {"sheet.xlsx", "ZIP file entry \"xl/worksheets/sheet1.xml\" of \"" + dir +
                         "/sheet.xlsx\" is incomplete: 285 of 4294967280 bytes"},
  };
  const auto bounded = [&](const char* book, uint64_t extraBytes) {
    return InBoundedChild(60, extraBytes, [&] {
      // The bound is on what the workbook costs, not on a stack for each
      // core's deflate worker.
      XLSZip::SetDeflateThreads(1);
      return Append(dir + "/" + book);
    });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Book);
    EXPECT_EQ(bounded(c.Book, uint64_t{512} << 20), c.Result);
  }
  // As many runs as a report's strings hold, more than one string of runs
  // past the bound: each string's are let go before the next is read, and
  // the bound is on what is held. (More room: the sanitizer holds on to
  // memory freed.)
  EXPECT_EQ(bounded("rich.xlsx", uint64_t{1} << 30), "appended");
}

// Workbooks in shapes Excel itself writes (written by excel_shaped_books.py):
// style lists at Excel's limit of 64,000 cell formats, with fonts and borders
// in the same numbers, 30,000 cell notes, and an image of 34 MB that deflates
// into a few kilobytes. Each cost more than the budget of its small file
// allowed, or was taken from it twice, and was refused; each is appended to
// in a child of bounded time and memory. (The named cell styles are fewer
// than the cell style formats they name: their count costs time elsewhere.)
TEST(ExcelAppendBounds, WorkbooksInShapesExcelWritesAreAppendedTo) {
  const std::string dir = MakeTestDir("excel-shaped-books");
  ASSERT_EQ(CommandOutput("/usr/bin/python3 '" EXCEL_TEST_DIR "/excel_shaped_books.py' '" + dir + "' 4000 2>&1"), "");
  for (const char* book : {"borders.xlsx", "fonts.xlsx", "styles.xlsx", "notes.xlsx", "image.xlsx"}) {
    SCOPED_TRACE(book);
    EXPECT_EQ(InBoundedChild(60, uint64_t{1} << 30,
                             [&] {
                               XLSZip::SetDeflateThreads(1);
                               return Append(dir + "/" + book);
                             }),
              "appended");
  }
}
