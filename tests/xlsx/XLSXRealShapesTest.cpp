// Texts and package shapes met in real workbooks: what a save and a
// load-and-save must keep exactly, and what other producers write that must
// still open. The workbooks of tests/data/xlsx come from make_real_shapes.py
// there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../workbook/WorkbookFixture.h"
#include "TestSupport.h"
#include "UFileIO.h"
#include "WbDataSST.h"
#include "WbFileData.h"
#include "XLSCellMMU.h"
#include "XLSReadXLSX.h"
#include "XLSWriteXLSX.h"
#include "XlsxTestSupport.h"

namespace {

std::string Fixture(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/xlsx/" + name, bytes), 0) << name;
  return bytes;
}

// A workbook read and written again.
std::string Copy(const std::string& bytes) {
  TTestBook book;
  ReadXlsx(book, bytes);
  return WriteXlsx(book);
}

bool HaveOpenpyxl() { return OutsideToolPresent("/usr/bin/python3 -c 'import openpyxl'"); }

// What openpyxl reads (openpyxl_values.py); "(failed)" and the error when it cannot.
std::string OpenpyxlValues(const std::string& bytes, const std::string& name) {
  const std::string path = MakeTestDir("xlsx-shapes") + "/" + name;
  EXPECT_EQ(UFileIO::ReplaceFileBytes(path, bytes), 0);
  std::string out;
  const int status = CaptureOutput("/usr/bin/python3 '" STROVIX_XLSX_TEST_DIR "/openpyxl_values.py' '" + path + "' 2>&1", out);
  if (status != 0) {
    const std::size_t last = out.rfind('\n', out.size() > 1 ? out.size() - 2 : 0);
    return "(failed) " + out.substr(last == std::string::npos ? 0 : last + 1);
  }
  return out;
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t a = text.find(from);
  if (a == std::string::npos) return "(no " + from + ")";
  const std::size_t b = text.find(to, a);
  return text.substr(a, b == std::string::npos ? std::string::npos : b + to.size() - a);
}

// The formula cell's cached text.
std::string FormulaText(TXLSWorksheet& sheet, int col, int row) {
  TXLSCellItem item;
  if (!sheet.Cells().FindCell(col, row, item)) return "(none)";
  if (TXLSCellMMU::CellType(item.Code) != xctStringFormula) return "(not a text formula)";
  return TXLSCellMMU::GetFormulaString(item);
}

void StoreTextFormula(TXLSCellMMU& cells, int col, int row, const std::string& formula, const std::string& result) {
  TXLSFormulaHelper& h = cells.FormulaHelper();
  h.Clear();
  h.Col = col;
  h.Row = row;
  h.SetFormulaText(formula);
  h.SetStringResult(result);
  cells.StoreFormula();
}

} // namespace

// ---------------------------------------------------------------------------
// Texts: every character comes back, and a text never turns into another.

TEST(XLSXRealShapes, TextsComeBackExactlyFromSharedStringsAndFormulaResults) {
  const std::vector<std::string> texts = {
      "line1\r\nline2",           // a carriage return, which XML turns into a line feed
      "\r",                       // nothing but one
      "_x0041_",                  // a literal that looks like an escape
      "_x0041_x0042_",            // two that share an underscore
      "_x005F_x0041_",            // an escaped escape, as text
      std::string("a\x01" "b\x1F", 4),  // controls XML refuses
      "tab\there\nline",          // what XML keeps as it is
      "a_x0041\r",                // a look-alike closed by the escape of a control
      std::string("_xABCD\x01" "_x0042\x1F", 14),
      [] {                        // escaped, 180,000 units: still a text of 60,000
        std::string t;
        for (int i = 0; i < 20000; ++i) t += "r\r\n";
        return t;
      }(),
      "_x0041" + std::string(65529, '\x02'),  // the most characters a text has
  };
  TTestBook book;
  TXLSWorksheet& sheet = *book.GetItems(0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    sheet.SetAsString(0, static_cast<int>(i), texts[i]);
    // A formula's cached text is bounded more tightly: the long ones are cells only.
    if (texts[i].size() < 1000) StoreTextFormula(sheet.Cells(), 1, static_cast<int>(i), "A" + std::to_string(i + 1), texts[i]);
  }
  sheet.Cells().CalcDimension();
  std::string saved;
  ASSERT_EQ(ErrorOf([&] { saved = WriteXlsx(book); }), "(no error)");

  // The parts carry the format's escapes, never a raw carriage return.
  const auto parts = Unzip(saved);
  const std::string& strings = parts.at("xl/sharedStrings.xml");
  EXPECT_NE(strings.find(">line1_x000D_\nline2<"), std::string::npos) << strings;
  EXPECT_NE(strings.find(">_x005F_x0041_x005F_x0042_<"), std::string::npos) << strings;
  const std::string& sheetPart = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheetPart.find("<v>line1_x000D_\nline2</v>"), std::string::npos) << sheetPart;
  EXPECT_NE(sheetPart.find("<v>_x005F_x0041_</v>"), std::string::npos) << sheetPart;
  EXPECT_NE(sheetPart.find("<v>a_x0001_b_x001F_</v>"), std::string::npos) << sheetPart;

  // Our own reader gives every text back as it was written.
  TTestBook back;
  ReadXlsx(back, saved);
  TXLSWorksheet& read = *back.GetItems(0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.GetAsString(0, static_cast<int>(i)), texts[i]);
    if (texts[i].size() < 1000) {
      EXPECT_EQ(FormulaText(read, 1, static_cast<int>(i)), texts[i]);
    }
  }

  // openpyxl 3.0 takes the shared strings' "_x005F_" away and leaves the
  // other escapes for the caller; a cached formula text it gives raw.
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "openpyxl (python3-openpyxl)");
  const std::string values = OpenpyxlValues(saved, "texts.xlsx");
  for (const char* line : {"Sheet1!A1\t'line1_x000D_\\nline2'\n", "Sheet1!A2\t'_x000D_'\n", "Sheet1!A3\t'_x0041_'\n",
                           "Sheet1!A4\t'_x0041_x0042_'\n", "Sheet1!A6\t'a_x0001_b_x001F_'\n",
                           "Sheet1!A7\t'tab\\there\\nline'\n", "Sheet1!B1\t'line1_x000D_\\nline2'\n",
                           "Sheet1!B3\t'_x005F_x0041_'\n"})
    EXPECT_NE(values.find(line), std::string::npos) << line << values;

  // LibreOffice reads every shared text as it was given (openpyxl cannot:
  // it drops "x005F_" and keeps the rest; LibreOffice shows a formula's
  // cached text raw, so the book for it holds the texts alone).
  REQUIRE_TOOL("command -v soffice", "LibreOffice (soffice)");
  TTestBook alone;
  for (std::size_t i = 0; i < texts.size(); ++i) alone.GetItems(0)->SetAsString(0, static_cast<int>(i), texts[i]);
  alone.GetItems(0)->Cells().CalcDimension();
  const std::string dir = MakeTestDir("xlsx-texts-soffice");
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/texts.xlsx", WriteXlsx(alone)), 0);
  ASSERT_EQ(std::system(("cd '" + dir + "' && " + Soffice() + " --headless --convert-to csv --outdir '" + dir +
                         "' texts.xlsx >/dev/null 2>&1").c_str()), 0);
  std::string expected;
  for (std::string text : texts) {
    const bool quoted = text.find_first_of("\r\n,\"") != std::string::npos;
    // A cell's carriage return and line feed are one line break there.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    expected += (quoted ? "\"" + text + "\"" : text) + "\n";
  }
  std::string csv;
  ASSERT_EQ(UFileIO::ReadFileBytes(dir + "/texts.csv", csv), 0);
  EXPECT_TRUE(csv == expected) << "LibreOffice read other texts:\n" << csv.substr(0, 2000);
}

// ---------------------------------------------------------------------------
// Styles

TEST(XLSXRealShapes, LocalisedNormalStyleKeepsItsNameAndItsSlot) {
  const std::string original = Fixture("localised-normal-style.xlsx");
  for (const std::string name : {"Standard", "\xE6\xA8\x99\xE6\xBA\x96", "\xD0\x9E\xD0\xB1\xD1\x8B\xD1\x87\xD0\xBD\xD1\x8B\xD0\xB9"}) {
    SCOPED_TRACE(name);
    auto entries = Unzip(original);
    std::string& styles = entries.at("xl/styles.xml");
    styles.replace(styles.find("\"Standard\""), 10, "\"" + name + "\"");
    std::vector<std::pair<std::string, std::string>> list(entries.begin(), entries.end());
    const std::string copy = Copy(ZipOf(list));
    // One style on the Normal slot, under the file's name, on the first style format.
    const std::string cellStyles = Between(Unzip(copy).at("xl/styles.xml"), "<cellStyles", "</cellStyles>");
    EXPECT_EQ(cellStyles.find("\"Normal\""), std::string::npos) << cellStyles;
    EXPECT_NE(cellStyles.find("<cellStyle name=\"" + name + "\" xfId=\"0\""), std::string::npos) << cellStyles;
    EXPECT_NE(cellStyles.find("count=\"3\""), std::string::npos) << cellStyles;
    EXPECT_NE(cellStyles.find("name=\"Gut\" xfId=\"1\" builtinId=\"26\""), std::string::npos) << cellStyles;
    EXPECT_NE(cellStyles.find("name=\"Mein Stil\" xfId=\"2\""), std::string::npos) << cellStyles;
    if (HaveOpenpyxl()) {
      const std::string values = OpenpyxlValues(copy, "localised.xlsx");
      EXPECT_EQ(values.rfind("named styles ['" + name + "', 'Gut', 'Mein Stil']\n", 0), 0u) << values;
    }
  }
  // A file that names its Normal style "Normal" and has a custom style on
  // the same format keeps both as they were.
  auto entries = Unzip(original);
  std::string& styles = entries.at("xl/styles.xml");
  styles.replace(styles.find("<cellStyle name=\"Mein Stil\" xfId=\"2\"/>"), 36, "<cellStyle name=\"Eigen\" xfId=\"0\"/>");
  styles.replace(styles.find("\"Standard\""), 10, "\"Normal\"");
  std::vector<std::pair<std::string, std::string>> list(entries.begin(), entries.end());
  const std::string cellStyles = Between(Unzip(Copy(ZipOf(list))).at("xl/styles.xml"), "<cellStyles", "</cellStyles>");
  EXPECT_NE(cellStyles.find("<cellStyle name=\"Normal\" xfId=\"0\""), std::string::npos) << cellStyles;
  EXPECT_NE(cellStyles.find("<cellStyle name=\"Eigen\" xfId=\"0\""), std::string::npos) << cellStyles;
}

TEST(XLSXRealShapes, StyleIndexesOnePastTheirListsOpenWithTheDefaults) {
  TTestBook book;
  book.Errors.SetSaveToList(true);
  ASSERT_EQ(ErrorOf([&] { ReadXlsx(book, Fixture("style-index-past-end.xlsx")); }), "(no error)");
  std::vector<std::string> warnings;
  for (const auto& m : book.Errors.Messages()) warnings.push_back(m.Text);
  EXPECT_EQ(warnings, (std::vector<std::string>{"W2002: Style index out of range, the default is used: font 1",
                                                "W2002: Style index out of range, the default is used: cell style format 1",
                                                "W2002: Style index out of range, the default is used: cell format 1"}));
  TXLSCellItem item;
  ASSERT_TRUE(book.GetItems(0)->Cells().FindCell(0, 0, item));
  EXPECT_EQ(TXLSCellMMU::GetXF(item), 0);
  EXPECT_EQ(TXLSCellMMU::GetFloat(item), 1);
  const std::string copy = WriteXlsx(book);
  if (HaveOpenpyxl()) {
    const std::string values = OpenpyxlValues(copy, "style-index.xlsx");
    EXPECT_EQ(values, "named styles ['Normal']\nTabelle1!A1\t1\nTabelle1!B1\t2\n");
  }
}

// ---------------------------------------------------------------------------
// Package and cells as other producers write them

TEST(XLSXRealShapes, PartsWithPrefixedElementsAreRead) {
  TTestBook book;
  ASSERT_EQ(ErrorOf([&] { ReadXlsx(book, Fixture("elementtree-prefixed.xlsx")); }), "(no error)");
  ASSERT_EQ(book.Count(), 1);
  EXPECT_EQ(book.GetItems(0)->GetName(), "Data");
  EXPECT_EQ(book.GetItems(0)->GetAsString(0, 0), "42");
  EXPECT_EQ(book.GetItems(0)->GetAsString(1, 0), "prefixed");
  const std::string copy = WriteXlsx(book);
  // The copy's parts are written unprefixed, as this program always writes them.
  const auto parts = Unzip(copy);
  EXPECT_EQ(parts.at("_rels/.rels").find("ns0:"), std::string::npos);
  EXPECT_EQ(parts.at("[Content_Types].xml").find("ns0:"), std::string::npos);
  if (HaveOpenpyxl()) {
    EXPECT_EQ(OpenpyxlValues(copy, "prefixed.xlsx"), "named styles ['Normal']\nData!A1\t42\nData!B1\t'prefixed'\n");
  }
}

TEST(XLSXRealShapes, FormulaResultsGivenAsSharedOrInlineStringsAreTheirText) {
  TTestBook book;
  ASSERT_EQ(ErrorOf([&] { ReadXlsx(book, Fixture("formula-text-results.xlsx")); }), "(no error)");
  TXLSWorksheet& sheet = *book.GetItems(0);
  EXPECT_EQ(FormulaText(sheet, 1, 0), "from table");   // t="s"
  EXPECT_EQ(FormulaText(sheet, 2, 0), "from table!");  // t="inlineStr"
  EXPECT_EQ(FormulaText(sheet, 3, 0), "x");            // t="str"
  EXPECT_EQ(FormulaText(sheet, 0, 1), "from table");   // the array's first cell
  EXPECT_EQ(FormulaText(sheet, 0, 2), "second");       // and its member
  const std::string copy = WriteXlsx(book);
  if (HaveOpenpyxl()) {
    EXPECT_EQ(OpenpyxlValues(copy, "formula-texts.xlsx"),
              "named styles ['Normal']\nTabelle1!A1\t'from table'\nTabelle1!B1\t'from table'\n"
              "Tabelle1!C1\t'from table!'\nTabelle1!D1\t'x'\nTabelle1!A2\t'from table'\nTabelle1!A3\t'second'\n");
  }
}

TEST(XLSXRealShapes, PivotCacheWithoutRecordsGetsNoRecordsPart) {
  const std::string copy = Copy(Fixture("pivot-cache-without-records.xlsx"));
  const auto parts = Unzip(copy);
  ASSERT_EQ(parts.count("xl/pivotCache/pivotCacheDefinition1.xml"), 1u);
  EXPECT_NE(parts.at("xl/pivotCache/pivotCacheDefinition1.xml").find("saveData=\"0\""), std::string::npos);
  for (const auto& [name, bytes] : parts) {
    EXPECT_EQ(name.find("pivotCacheRecords"), std::string::npos) << name;
    EXPECT_FALSE(bytes.empty()) << name;
  }
  EXPECT_EQ(parts.count("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels"), 0u);
  EXPECT_EQ(parts.at("[Content_Types].xml").find("pivotCacheRecords"), std::string::npos);
  // The copy reads again.
  TTestBook again;
  EXPECT_EQ(ErrorOf([&] { ReadXlsx(again, copy); }), "(no error)");
}

// The tables of read workbooks are found by name: the table parts are kept as
// read, their names are known to the model.
TEST(XLSXRealShapes, TablesOfReadWorkbooksAreFoundByName) {
  const struct {
    const char* Fixture;
    const char* Table;
    const char* Sheet;
  } cases[] = {{"openpyxl-features.xlsx", "squares", "Table"}, {"xlsxwriter-features.xlsx", "TABLE1", "Report"}};
  for (const auto& c : cases) {
    TTestBook book;
    std::string bytes;
    ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + c.Fixture, bytes), 0);
    ReadXlsx(book, bytes);
    TXLSTablesIntf* list = nullptr;
    int sheet = -1;
    EXPECT_EQ(book.Manager.FindTable(c.Table, list, sheet), 0) << c.Fixture;
    ASSERT_GE(sheet, 0) << c.Fixture;
    EXPECT_EQ(book.Manager.Worksheets().GetItems(sheet)->Name, c.Sheet);
    EXPECT_EQ(book.Manager.FindTable("no such table", list, sheet), -1);
    // Written and read again, the table is still found there.
    TTestBook again;
    ReadXlsx(again, WriteXlsx(book));
    EXPECT_EQ(again.Manager.FindTable(c.Table, list, sheet), 0) << c.Fixture;
    EXPECT_EQ(again.Manager.Worksheets().GetItems(sheet)->Name, c.Sheet);
  }
}

// Cells as openpyxl stores them under built-in and custom number formats
// (make_number_formats.py); each text is the one Gnumeric and LibreOffice
// show for the same value and code (tests/core/NumberFormatCases.inc), the
// built-in date formats 14 and 22 excepted, which keep the platform's texts.
TEST(XLSXRealShapes, FormattedCellTextsFollowTheirNumberFormats) {
  struct TCase {
    const char* Fixture;
    std::vector<std::string> Shown;  // column A, from row 1
  };
  const TCase cases[] = {
      {"number-formats.xlsx",
       {"1.23%", "-1,234.50", "1 1/4", "1.23E+04", "36:00:00", "Monday, January 15, 2024", "-5", "€ 1,234.50",
        "1900-02-29", "2024-01-15", "2024-01-15 18:00:00", "abc", "1.5",
        // Built-in ids without a code in the file: the codes Excel gives them.
        "1,235 ", "(1,235)", "1,234.50 ", "(1,234.50)", "Jan-24", "12.3E+3"}},
      {"number-formats-1904.xlsx", {"1904-01-01", "2024-01-15 18:00", "1 Mar 1904"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fixture);
    TTestBook book;
    ASSERT_EQ(ErrorOf([&] { ReadXlsx(book, Fixture(c.Fixture)); }), "(no error)");
    TXLSWorksheet& sheet = *book.GetItems(0);
    ASSERT_EQ(sheet.GetName(), "Formats");
    for (size_t row = 0; row < c.Shown.size(); ++row)
      EXPECT_EQ(sheet.GetAsFmtString(0, static_cast<int>(row)), c.Shown[row]) << "row " << row + 1;
  }
}
