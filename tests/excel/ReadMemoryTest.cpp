// A workbook to append to whose read runs out of memory: a package may
// unpack into millions of shared strings. The allocation functions are
// replaced in this source file only (AllocationCount.h), for this program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AllocationCount.h"
#include "ExcelFixture.h"
#include "TestSupport.h"
#include "UDirectExcelWriter.h"
#include "UException.h"
#include "UExcelExportOptions.h"
#include "XLSBook.h"
#include "../xlsx/XlsxTestSupport.h"

namespace {
// A workbook of one empty sheet and count shared strings of four letters each,
// mixed so that the package takes more than a byte for every two strings, as
// much as a workbook may hold for them.
std::string ManyStringsBook(int count) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  std::string sst = "<sst xmlns=\"" + main + "\" count=\"" + std::to_string(count) + "\" uniqueCount=\"" +
                    std::to_string(count) + "\">";
  sst.reserve(sst.size() + static_cast<std::size_t>(count) * 20 + 6);
  uint32_t mix = 1;
  for (int i = 0; i < count; ++i) {
    sst += "<si><t>";
    for (int letter = 0; letter < 4; ++letter) {
      mix = mix * 1103515245u + 12345u;
      sst += static_cast<char>('a' + (mix >> 16) % 26);
    }
    sst += "</t></si>";
  }
  sst += "</sst>";
  return OneSheetBook("sharedStrings", sst);
}
} // namespace

// The export that appends to the workbook ends with a message that names the
// workbook and the part it was reading (not a bare std::bad_alloc), and the
// file stays as it was. The same workbook reads where memory is not short.
TEST(ExcelReadMemory, ExhaustedMemoryWhileReadingTheWorkbookToAppendToNamesItAndThePart) {
  const std::string dir = MakeTestDir("read-memory");
  const std::string file = dir + "/strings.xlsx";
  std::ofstream(file, std::ios::binary) << ManyStringsBook(1 << 20);
  const std::string before = Bytes(file);
  ASSERT_LT(before.size(), 4u << 20);
  TDirectExcelWriter writer;
  writer.SetFileName(file);
  writer.SetSheetName("Data");
  writer.SetSaveType("");
  writer.FieldNames = {"ID"};
  // The strings' table grows past 4 MiB; nothing else of this read does.
  g_failFromSize = std::size_t{4} << 20;
  std::string error;
  try {
    writer.BeforeWork();
  } catch (const std::exception& e) {
    error = e.what();
  }
  g_failFromSize = 0;
  EXPECT_EQ(error, "Not enough memory to read \"xl/sharedStrings.xml\" of \"" + file + "\"");
  EXPECT_TRUE(Bytes(file) == before);
  TXLSBook book;
  book.SetFilename(file);
  book.Read();
  ASSERT_EQ(book.Count(), 1);
  EXPECT_EQ(book.GetItems(0)->GetName(), "Data");
}

// The save of the workbook appended to runs out of memory: the export ends
// with a message that names the workbook, not a bare std::bad_alloc, and the
// file stays as it was.
TEST(ExcelReadMemory, ExhaustedMemoryWhileWritingTheWorkbookAppendedToNamesIt) {
  const std::string dir = MakeTestDir("write-memory");
  const std::string file = dir + "/strings.xlsx";
  std::ofstream(file, std::ios::binary) << ManyStringsBook(1 << 18);
  const std::string before = Bytes(file);
  TDirectExcelWriter writer;
  writer.SetFileName(file);
  writer.SetSheetName("Data");
  writer.SetSaveType("");
  writer.FieldNames = {"ID"};
  writer.BeforeWork();
  writer.SetValue(0, "x");
  writer.Write();
  g_failFromSize = std::size_t{1} << 20;
  std::string error;
  try {
    writer.AfterWork();
  } catch (const std::exception& e) {
    error = e.what();
  }
  g_failFromSize = 0;
  EXPECT_EQ(error, "Can not save \"" + file + "\" (sheet \"Data\"): Not enough memory to write \"" + file + "\"");
  EXPECT_TRUE(Bytes(file) == before);
}

// A file at the name of the workbook to add to that is no workbook (zeros,
// a sparse file that claims a gigabyte, nothing) is refused at once by name, as
// the export opens the workbook: before a row is taken, with no backup
// made, and at no cost of a buffer of the size the file claims. A backup
// copied whole was such a buffer; so was the read.
TEST(ExcelReadMemory, AFileThatIsNoWorkbookIsRefusedByNameWithoutABufferOfItsSize) {
  const std::string dir = MakeTestDir("no-workbook");
  const struct {
    const char* Name;
    off_t Size;
    bool Sparse;
  } cases[] = {
      {"sparse.xlsx", off_t{1} << 30, true},
      {"sparse.xls", off_t{1} << 30, true},
      {"zeros.xlsx", 4096, false},
      {"zeros.xls", 4096, false},
      {"empty.xlsx", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir + "/" + c.Name;
    if (c.Sparse) {
      std::ofstream(file, std::ios::binary).close();
      ASSERT_EQ(::truncate(file.c_str(), c.Size), 0);
    } else {
      std::ofstream(file, std::ios::binary) << std::string(static_cast<std::size_t>(c.Size), '\0');
    }
    TExcelExportOptions options;
    options.SheetName = "Data";
    options.SaveType = "";
    g_failFromSize = std::size_t{16} << 20;
    std::string error;
    try {
      RunExport(options, file, {{"ID"}, {}, {{"1"}}});
    } catch (const std::exception& e) {
      error = e.what();
    }
    g_failFromSize = 0;
    EXPECT_EQ(error, "\"" + file + "\" is not an XLSX or XLS workbook.");
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.Size);
    if (c.Sparse) {
      EXPECT_EQ(st.st_blocks, 0);
    }
  }
}
