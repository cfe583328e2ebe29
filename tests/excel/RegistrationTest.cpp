// A program of the Excel library and the libraries below it, with no
// registration made at start: every road that needs a Register call fails
// with a message naming what is missing, instead of losing parts of a
// workbook; after the calls the same roads work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "UCoreRegistration.h"
#include "UExcelRegistration.h"
#include "URttiUtil.h"
#include "XLSBook.h"
#include "XLSRegistration.h"
#include "XLSXRegistration.h"

namespace {
const std::string Fixtures = std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/";

// One test: the registry is process-wide, so the unregistered state is seen
// before any Register call and the registered state after them.
TEST(Registration, MissingRegistrationsFailLoudlyAndTheCallsMendThem) {
  const std::string dir = MakeTestDir("Registration");
  namespace fs = std::filesystem;

  // Classes created by name.
  for (const char* name : {"UExcelExportOptions.TExcelExportOptions", "UConvertTypeOptions.TConvertTypeOptions"})
    EXPECT_EQ(ErrorOf([&] { TRttiUtil::CreateInstance(name); }), std::string("Can not find class type: ") + name);

  // The formats of the spreadsheet component: nothing is written or read.
  {
    TXLSBook book;
    EXPECT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/a.xlsx"); }),
              "Writing XLSX files is not available: no XLSX writer is registered");
    EXPECT_EQ(ErrorOf([&] { book.ReadFromFile(Fixtures + "openpyxl-features.xlsx"); }),
              "Reading XLSX files is not available: no XLSX reader is registered");
    book.SetVersion(xvExcel97);
    EXPECT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/a.xls"); }),
              "Writing XLS files is not available: no XLS writer is registered");
    EXPECT_EQ(ErrorOf([&] { book.ReadFromFile(Fixtures + "xlwt-biff8.xls"); }),
              "Reading XLS files is not available: no XLS reader is registered");
  }
  EXPECT_FALSE(fs::exists(dir + "/a.xlsx"));
  EXPECT_FALSE(fs::exists(dir + "/a.xls"));

  // The component's formats without the XLSX library's package data: a
  // package read or written would lose its kept parts and properties, so
  // both refuse.
  RegisterExcelClasses();
  {
    TXLSBook book;
    EXPECT_EQ(ErrorOf([&] { book.ReadFromFile(Fixtures + "openpyxl-features.xlsx"); }),
              "The workbook has no XLSX package data");
    TXLSBook fresh;
    EXPECT_EQ(ErrorOf([&] { fresh.WriteToFile(dir + "/b.xlsx"); }), "The workbook has no XLSX package data");
  }
  EXPECT_FALSE(fs::exists(dir + "/b.xlsx"));

  // With every library of this program registered, the same roads work.
  RegisterCoreClasses();
  RegisterXLSX();
  RegisterXLS();
  EXPECT_EQ(TRttiUtil::CreateInstance("UExcelExportOptions.TExcelExportOptions")->ClassName(), "TExcelExportOptions");
  EXPECT_EQ(TRttiUtil::CreateInstance("UConvertTypeOptions.TConvertTypeOptions")->ClassName(), "TConvertTypeOptions");
  for (const char* name : {"openpyxl-features.xlsx", "xlwt-biff8.xls"}) {
    TXLSBook book;
    ASSERT_NO_THROW(book.ReadFromFile(Fixtures + name)) << name;
    const std::string out = dir + "/copy-" + name;
    ASSERT_NO_THROW(book.WriteToFile(out)) << name;
    TXLSBook again;
    ASSERT_NO_THROW(again.ReadFromFile(out)) << name;
    EXPECT_EQ(again.Count(), book.Count()) << name;
  }
}
} // namespace
