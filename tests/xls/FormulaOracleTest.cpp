// Encoded formulas judged from outside: the workbook our writer makes of
// them is opened by LibreOffice and saved as XLSX, whose formula texts and
// computed values openpyxl reads back; and our decoder reads them back too.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaDecoder.h"
#include "BIFF_FormulaEncoder.h"
#include "TestSupport.h"
#include "ULittleEndian.h"
#include "XLSNewBook.h"

namespace {

struct TOracleCase {
  int Sheet;                // 0 Sheet1, 1 Sheet2
  const char* Text;         // as encoded, and as LibreOffice must show it
  const char* Value;        // what LibreOffice computes (formula_cells.py's form)
  const char* Shown = nullptr;  // LibreOffice's text where it writes the formula otherwise
};

// LibreOffice shows some formulas in its own way: the boolean result of an
// operator as the number 1, the whole row 1:1 (whole in XLS, not in XLSX) as $A1:$IV1,
// TRUE, FALSE and #N/A as the calls TRUE(), FALSE() and NA(), the union with
// its own operator "~", a 3-D cell as a 3-D area, and no typed spaces.
//
// Sheet1: A1:A3 = 2, 3, 4; B1:B3 = 10, 20, 30; C1 = -1.5; D1:D2 = "abc", "de".
// Sheet2: A1 = 100. "My Sheet": A1 = 1000, B2 = 2000. The name Rate is
// Sheet1!$A$1 for the workbook and Sheet1!$B$1 on Sheet1.
const TOracleCase OracleCases[] = {
    {0, "1+2*3", "7"},
    {0, "(1+2)*3", "9"},
    {0, "-2^2", "4"},
    {0, "2^3^2", "64"},
    {0, "5%", "0.05"},
    {0, "-A1%", "-0.02"},
    {0, "\"a\"&\"b\"", "ab"},
    {0, "A1<>A2", "1"},
    {0, "A1>=2", "1"},
    {0, "$A$1*A$2*$A3", "24"},
    {0, "SUM(A1:A3)", "9"},
    {0, "SUM($A$1:A3,B1)", "19"},
    {0, "SUM(A:A)", "9"},
    {0, "SUM(1:1)", "10.5", "SUM($A1:$IV1)"},
    {0, "SUM($2:$3)", "57"},
    {0, "AVERAGE(B1:B3)", "20"},
    {0, "ROUND(C1,0)", "-2"},
    {0, "MAX(A1:A3)-MIN(B1:B3)", "-6"},
    {0, "IF(A1>2,\"big\",\"small\")", "small"},
    {0, "IF(A1,B1)", "10"},
    {0, "IF(A1>2,B1,IF(A2>2,B2,B3))", "20"},
    {0, "CHOOSE(2,A1,B1,C1)", "10"},
    {0, "SUM(CHOOSE(1,A1:A3,B1:B3))", "9"},
    {0, "SUMPRODUCT(A1:A3*B1:B3)", "200"},
    {0, "INDEX(A1:B3,2,2)", "20"},
    {0, "SUM(INDIRECT(\"A1:A2\"))", "5"},
    {0, "OFFSET(A1,1,1)", "20"},
    {0, "NOW()>0", "1"},
    {0, "COUNTIF(A1:A3,\">2\")", "2"},
    {0, "VLOOKUP(3,A1:B3,2,FALSE)", "20", "VLOOKUP(3,A1:B3,2,FALSE())"},
    {0, "LEN(D1)&\"-\"&UPPER(D2)", "3-DE"},
    {0, "ISNA(#N/A)", "TRUE", "ISNA(NA())"},
    {0, "1/0", "#DIV/0!"},
    {0, "TRUE", "TRUE", "TRUE()"},
    {0, "SUM({1,2;3,4})", "10"},
    {0, "INDEX({1,2;3,4},2,1)", "3"},
    {0, "INDEX({\"a\",\"b\"},1,2)", "b"},
    {0, "SUM((A1:A3,B1))", "19", "SUM((A1:A3~B1))"},
    {0, "SUM(A1:B3 B1:B3)", "60"},
    {0, "Sheet2!A1*2", "200"},
    {0, "'My Sheet'!A1+'My Sheet'!B2", "3000"},
    {0, "SUM(Sheet1:Sheet2!A1)", "102", "SUM(Sheet1:Sheet2!A1:A1)"},
    {0, "Rate*2", "20"},
    {1, "Rate+A1", "102"},
    {0, "IFERROR(1/0,\"none\")", "none"},
    {0, "SUMIFS(B1:B3,A1:A3,\">2\")", "50"},
    {0, "EDATE(DATE(2020,1,31),1)", "43890"},
    {0, "_xlfn.CONCAT(\"a\",B1)", "a10"},
    {0, "\"\xE6\x97\xA5\xE6\x9C\xAC\"&A1", "\xE6\x97\xA5\xE6\x9C\xAC" "2"},
    {0, "IF(A1>2,B1,CHOOSE(A2-1,\"x\",IF(A3=4,\"y\",\"z\"),\"w\"))", "y"},
    {0, "SUM(A1:A3)/COUNT(A1:A3)*-1", "-3"},
    {0, "A1+\nB1", "12", "A1+B1"},
    {0, "A1 + B1", "12", "A1+B1"},
    {0, "SUM( A1, B1 )", "12", "SUM(A1,B1)"},
};

struct TOracleSheets : TXLSNewBook {
  TOracleSheets() {
    Book.GetItems(0)->SetName("Sheet1");
    Book.Add()->SetName("Sheet2");
    Book.Add()->SetName("My Sheet");
  }
};

// Sheet1!$<col>$1 as a defined name's tokens.
std::vector<uint8_t> CellOfSheet1(TBIFFFormulaContext& context, int col) {
  std::string block = "\xFF\x3A";
  ULittleEndian::Append16(block, static_cast<uint16_t>(context.XtiForSheets(0, 0)));
  ULittleEndian::Append16(block, 0);
  ULittleEndian::Append16(block, static_cast<uint16_t>(col));
  return {block.begin(), block.end()};
}

} // namespace

TEST(BIFFFormulaOracle, LibreOfficeReadsEncodedFormulas) {
  TOracleSheets b;
  b.Manager.Workbook().CalcPr.FullCalcOnLoad = true;
  TXLSCellMMU& one = b.Cells(0);
  for (int r = 0; r < 3; ++r) {
    one.StoreFloat(0, r, 2 + r, 0);
    one.StoreFloat(1, r, 10 * (r + 1), 0);
  }
  one.StoreFloat(2, 0, -1.5, 0);
  one.StoreString(3, 0, "abc", 0);
  one.StoreString(3, 1, "de", 0);
  b.Cells(1).StoreFloat(0, 0, 100, 0);
  b.Cells(2).StoreFloat(0, 0, 1000, 0);
  b.Cells(2).StoreFloat(1, 1, 2000, 0);

  TBIFFContainerFormulaContext context(*b.Container);
  TWbDefinedNames& names = b.Manager.Workbook().DefinedNames();
  names.Add("Rate", -1)->Ptgs = CellOfSheet1(context, 0);
  names.Add("Rate", 0)->Ptgs = CellOfSheet1(context, 1);

  std::map<std::string, const TOracleCase*> byCell;
  int rows[2] = {9, 9};
  for (const TOracleCase& c : OracleCases) {
    SCOPED_TRACE(c.Text);
    std::string error;
    const std::string block = EncodeBIFFFormula(c.Text, context, c.Sheet, 5, rows[c.Sheet], error);
    ASSERT_EQ(error, "");
    // Our decoder reads back what was typed.
    EXPECT_EQ(DecodeBIFFFormula(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()),
                                context, c.Sheet),
              c.Text);
    TXLSCellMMU& cells = b.Cells(c.Sheet);
    TXLSFormulaHelper& f = cells.FormulaHelper();
    f.Clear();
    f.Col = 5;
    f.Row = rows[c.Sheet];
    f.AssignPtgs(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()));
    f.SetFloatResult(0);
    cells.StoreFormula();
    byCell[std::string(c.Sheet ? "Sheet2" : "Sheet1") + "!F" + std::to_string(++rows[c.Sheet])] = &c;
  }
  const std::string dir = MakeTestDir("formula-oracle");
  const std::string file = dir + "/encoded.xls";
  b.Container->SetFilename(file);
  b.Container->SaveToFile();

  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl, shutil, sys; sys.exit(shutil.which(\"soffice\") is None)'",
               "LibreOffice with Python's openpyxl");
  ASSERT_EQ(std::system(("cd '" + dir + "' && " + Soffice() + " --headless --convert-to xlsx --outdir '" + dir +
                         "/lo' '" + file + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  std::istringstream lines(
      CommandOutput("/usr/bin/python3 " XLS_TEST_DIR "/formula_cells.py '" + dir + "/lo/encoded.xlsx'"));
  std::map<std::string, std::pair<std::string, std::string>> read;
  for (std::string line; std::getline(lines, line);) {
    const size_t tab1 = line.find('\t'), tab2 = line.rfind('\t');
    if (tab1 == std::string::npos || tab1 == tab2) continue;
    read[line.substr(0, tab1)] = {line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)};
  }
  for (const auto& [cell, c] : byCell) {
    SCOPED_TRACE(cell + " " + c->Text);
    const auto it = read.find(cell);
    ASSERT_NE(it, read.end()) << "LibreOffice shows no formula there";
    EXPECT_EQ(it->second.first, c->Shown ? c->Shown : c->Text);
    EXPECT_EQ(it->second.second, c->Value);
  }
}
