#include <gtest/gtest.h>

#include "UExcelUtil.h"
#include "UUnicode.h"

using namespace UExcelUtil;

TEST(ExcelUtil, ExtensionsAreComparedWithoutLetterCase) {
  struct {
    const char* Name;
    bool Excel2007, Xlsb, Biff;
  } cases[] = {
      {"a.xlsx", true, false, false},  {"a.XLSX", true, false, false}, {"a.XlsM", true, false, false},
      {"a.xlsb", true, true, false},   {"a.XLSB", true, true, false},  {"a.xls", false, false, true},
      {"a.XLS", false, false, true},   {"a.xlm", false, false, true},  {"a.", false, false, false},
      {"dir.xlsx/a", false, false, false}, {"a", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsExcel2007File(c.Name), c.Excel2007) << c.Name;
    EXPECT_EQ(IsXlsbFile(c.Name), c.Xlsb) << c.Name;
    EXPECT_EQ(IsBiffFileName(c.Name), c.Biff) << c.Name;
  }
}

// The pages, the options and the writer take a file's form from its name by
// one rule: the rows of a sheet follow it, and a chosen form gives the name
// its extension.
TEST(ExcelUtil, TheFormOfANameDecidesTheRowsAndAChosenFormTheExtension) {
  struct {
    const char* Name;
    int Rows;
    const char *AsXls, *AsXlsx;
  } cases[] = {
      {"/out/a.xlsx", XlsxMaxRows, "/out/a.xls", "/out/a.xlsx"},
      {"/out/a.XLSX", XlsxMaxRows, "/out/a.xls", "/out/a.XLSX"},
      {"/out/a.xlsm", XlsxMaxRows, "/out/a.xls", "/out/a.xlsm"},
      {"/out/a.xls", XlsMaxRows, "/out/a.xls", "/out/a.xlsx"},
      {"/out/a.XLS", XlsMaxRows, "/out/a.XLS", "/out/a.xlsx"},
      {"/out/a", XlsMaxRows, "/out/a.xls", "/out/a.xlsx"},
      {"/out/a.", XlsMaxRows, "/out/a.xls", "/out/a.xlsx"},
      {"/out/sales.2024", XlsMaxRows, "/out/sales.2024.xls", "/out/sales.2024.xlsx"},
      {"/out/my.xlsx/a", XlsMaxRows, "/out/my.xlsx/a.xls", "/out/my.xlsx/a.xlsx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaxSheetRows(c.Name), c.Rows) << c.Name;
    EXPECT_EQ(FileNameOfForm(c.Name, "xls"), c.AsXls) << c.Name;
    EXPECT_EQ(FileNameOfForm(c.Name, "xlsx"), c.AsXlsx) << c.Name;
  }
  EXPECT_EQ(XlsxMaxRows, 1048576);
}

TEST(ExcelUtil, SheetNamesLoseForbiddenCharactersAndFitWithTheirCounter) {
  EXPECT_EQ(SafeSheetName("a:b\\c/d?e*f[g]h"), "a_b_c_d_e_f_g_h");
  EXPECT_EQ(SafeSheetName("SALES 2020"), "SALES 2020");
  // Characters no workbook's XML can hold, and control characters, which the
  // spreadsheet program refuses in any sheet's name.
  const struct {
    std::string Name;
    std::string Safe;
  } cases[] = {
      {"ctl\x01name", "ctl_name"},
      {"esc\x1b[31mred", "esc__31mred"},
      {std::string("nul\0tab\tnl\ncr\rdel\x7f", 18), "nul_tab_nl_cr_del_"},
      {"c1\xC2\x85\xC2\x9B", "c1__"},
      {"non\xEF\xBF\xBE\xEF\xBF\xBF", "non__"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"bad\xC3", "bad\xEF\xBF\xBD"},
      {"", "Sheet1"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeSheetName(c.Name), c.Safe) << c.Name;

  const std::string base(28, 'B');
  EXPECT_EQ(ContinuationSheetName(base, 2), base + "_2");
  EXPECT_EQ(ContinuationSheetName(base, 99), base + "_99");
  // Counters of three and more digits shorten the base instead of losing the suffix.
  EXPECT_EQ(ContinuationSheetName(base, 100), std::string(27, 'B') + "_100");
  EXPECT_EQ(ContinuationSheetName(base, 12345), std::string(25, 'B') + "_12345");
  for (int n : {2, 99, 100, 1000, 99999})
    EXPECT_LE(UUnicode::Utf16Length(ContinuationSheetName(base, n)), 31u) << n;
  // Characters outside the BMP are two units and are never split.
  const std::string wide = "\xF0\x9F\x98\x80"; // one character, two UTF-16 units
  std::string name;
  for (int i = 0; i < 14; ++i) name += wide; // 28 units
  const std::string cont = ContinuationSheetName(name, 100);
  EXPECT_EQ(UUnicode::Utf16Length(cont), 30u); // 13 characters + "_100"
  EXPECT_TRUE(UUnicode::IsValidUtf8(cont));
}

TEST(ExcelUtil, UniqueSheetNamesCountUpWithoutLetterCase) {
  EXPECT_EQ(UniqueSheetName("A_B", {}), "A_B");
  EXPECT_EQ(UniqueSheetName("A_B", {"a_b"}), "A_B_2");
  EXPECT_EQ(UniqueSheetName("A_B", {"a_b", "A_B_2"}), "A_B_3");
  const std::string longName(31, 'x');
  EXPECT_EQ(UniqueSheetName(longName, {longName}), std::string(29, 'x') + "_2");
}
