#include <gtest/gtest.h>

#include "ExcelFixture.h"
#include "TestSupport.h"
#include "UFileUtil.h"
#include "UNativeExcelObject.h"

TEST_F(FakeFormat, SummaryListsSheetsWithRowsAndTheirHeaders) {
  TFakeSheet a{"A", {}};
  for (int r = 0; r < 10; ++r) a.Cells.push_back({0, r, false, "a" + std::to_string(r)});
  a.Cells.push_back({2, 0, true, "3"});
  TFakeSheet late{"Late", {{1, 4, false, "x"}}};
  const std::string file = Dir + "/book.xlsx";
  WriteFakeBook(file, {a, {"B", {}}, {"C", {{0, 0, false, "only"}}}, late});

  TNativeExcelObject summary;
  summary.Open(file);
  EXPECT_EQ(summary.SheetNames.Items(), (std::vector<std::string>{"A", "C", "Late"}));
  EXPECT_EQ(summary.TotalRows, 16);
  EXPECT_EQ(summary.RowCounts.at("B"), 0);
  EXPECT_EQ(summary.RowCounts.at("Late"), 5);
  EXPECT_EQ(summary.Headers.at("A").Items(), (std::vector<std::string>{"a0", "", "3"}));
  EXPECT_TRUE(summary.Headers.at("B").Empty());
  EXPECT_EQ(summary.Headers.at("Late").Items(), (std::vector<std::string>{"", ""}));

  summary.SetActiveSheet(0);
  EXPECT_EQ(summary.GetCellText(2, 1), "a1");
  EXPECT_EQ(summary.GetCellText(1, 3), "3");
  EXPECT_EQ(std::get<double>(summary.GetCellVariant(1, 3)), 3.0);
}

TEST_F(FakeFormat, SummaryOfAFileThatIsNoWorkbookIsEmptyAndSaysWhy) {
  const std::string good = Dir + "/good.xlsx";
  WriteFakeBook(good, {{"A", {{0, 0, false, "x"}}}});
  const std::string bad = Dir + "/bad.xlsx";
  UFileUtil::SaveStringToFile("not a workbook", bad);
  TNativeExcelObject summary;
  summary.Open(good);
  ASSERT_EQ(summary.SheetNames.Count(), 1);
  const std::string error = ErrorOf([&] { summary.Open(bad); });
  EXPECT_EQ(error.rfind("Can not read file \"" + bad + "\" as Excel file: ", 0), 0u) << error;
  EXPECT_EQ(summary.SheetNames.Count(), 0);
  EXPECT_TRUE(summary.RowCounts.empty());
  EXPECT_EQ(summary.TotalRows, 0);
}

TEST(ExcelObject, SummaryOfAnXlsWorkbookOfAnotherProgram) {
  TNativeExcelObject summary;
  summary.Open(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/libreoffice-features.xls");
  // The empty sheet is left out.
  EXPECT_EQ(summary.SheetNames.Items(), (std::vector<std::string>{"Data", "Table", "Hidden"}));
  EXPECT_EQ(summary.RowCounts.at("Empty"), 0);
  EXPECT_EQ(summary.TotalRows, summary.RowCounts.at("Data") + summary.RowCounts.at("Table") + 1);
  EXPECT_EQ(summary.RowCounts.at("Data"), 10);
  EXPECT_FALSE(summary.Headers.at("Data").Empty());
}
