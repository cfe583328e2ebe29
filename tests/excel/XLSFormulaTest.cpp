// The formulas of an XLS workbook through the workbook's formula handler:
// texts written as tokens, tokens read as texts, sheets inserted and deleted
// under them, and the same workbook saved as XLSX. LibreOffice and openpyxl
// are the outside readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BIFF_Container.h"
#include "TestSupport.h"
#include "UFileIO.h"
#include "XLSBook.h"
#include "XlsxTestSupport.h"

namespace {

#define REQUIRE_FORMULA_READERS()                                                                                   \
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");                               \
  REQUIRE_TOOL(Soffice() + " --version", "LibreOffice")

// Stores a text formula with a cached number result in a cell.
void SetFormula(TXLSWorksheet& sheet, int col, int row, const std::string& text, double result = 0) {
  TXLSFormulaHelper& f = sheet.Cells().FormulaHelper();
  f.Clear();
  f.Col = col;
  f.Row = row;
  f.SetFormulaText(text);
  f.SetFloatResult(result);
  sheet.Cells().StoreFormula();
}

// Each formula cell of an XLSX file as openpyxl reads it: "formula|value"
// by "sheet!cell" (tests/xls/formula_cells.py).
std::map<std::string, std::string> OpenpyxlFormulas(const std::string& file) {
  std::map<std::string, std::string> cells;
  std::string out;
  const int status =
      CaptureOutput("/usr/bin/python3 '" EXCEL_TEST_DIR "/../xls/formula_cells.py' '" + file + "' 2>&1", out);
  EXPECT_EQ(status, 0) << out;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t cell = line.find('\t'), value = line.rfind('\t');
    if (cell != std::string::npos && value > cell)
      cells[line.substr(0, cell)] = line.substr(cell + 1, value - cell - 1) + "|" + line.substr(value + 1);
  }
  return cells;
}

// LibreOffice's reading of workbooks of one folder (their names differ
// before the extension), in one conversion: converted to XLSX, each formula
// cell as OpenpyxlFormulas gives it, a map per file. Recalculated, the values
// are LibreOffice's own, not those the files hold.
std::vector<std::map<std::string, std::string>> LibreOfficeFormulas(const std::vector<std::string>& files,
                                                                    bool recalculated = false) {
  const std::string dir = files.at(0).substr(0, files[0].rfind('/')) + "/lo";
  std::string command = "mkdir -p '" + dir + "' && cd '" + dir + "' && " +
                        (recalculated ? "STROVIX_SOFFICE_RECALC=1 " : "") + Soffice() +
                        " --headless --convert-to xlsx --outdir '" + dir + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  command += " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::map<std::string, std::string>> read;
  for (const std::string& file : files) {
    std::string name = file.substr(file.rfind('/') + 1);
    name = name.substr(0, name.rfind('.')) + ".xlsx";
    read.push_back(OpenpyxlFormulas(dir + "/" + name));
  }
  return read;
}

std::map<std::string, std::string> LibreOfficeFormulas(const std::string& file, bool recalculated = false) {
  return LibreOfficeFormulas(std::vector<std::string>{file}, recalculated).at(0);
}

// What a Python script prints of an XLSX file openpyxl has read as "wb".
std::string OpenpyxlOutput(const std::string& file, const std::string& script) {
  std::string out;
  EXPECT_EQ(CaptureOutput("/usr/bin/python3 -W ignore -c \"import openpyxl\nwb = openpyxl.load_workbook('" + file +
                              "')\n" + script + "\" 2>&1",
                          out),
            0)
      << out;
  return out;
}

// The workbook's defined names as openpyxl reads them: name, sheet, text.
std::string OpenpyxlDefinedNames(const std::string& file) {
  return OpenpyxlOutput(file, "for n in wb.defined_names.definedName:\n"
                              "    print(n.name, n.localSheetId, n.attr_text)\n");
}

std::string Lines(const std::map<std::string, std::string>& cells) {
  std::string text;
  for (const auto& [cell, line] : cells) text += cell + "|" + line + "\n";
  return text;
}

// A new XLS workbook: sheet Main with formulas over sheets Data and More, whose
// cached results are all 0, so that the values read back are computed.
struct TCrossSheetBook {
  TXLSBook Book;
  TCrossSheetBook() {
    Book.SetVersion(xvExcel97);
    Book.GetItems(0)->SetName("Main");
    Book.Add()->SetName("Data");
    Book.Add()->SetName("More");
    TXLSWorksheet& b = *Book.GetItems(1);
    TXLSWorksheet& c = *Book.GetItems(2);
    b.SetAsFloat(0, 0, 2);
    b.SetAsFloat(0, 1, 5);
    c.SetAsFloat(0, 0, 3);
    TXLSWorksheet& main = *Book.GetItems(0);
    for (int i = 0; i < static_cast<int>(Formulas.size()); ++i) SetFormula(main, 0, i, Formulas[static_cast<std::size_t>(i)]);
    SetFormula(c, 1, 0, "Main!A1+1");
  }
  const std::vector<std::string> Formulas = {"Data!A1*10", "More!A1+Data!A2", "SUM(Data:More!A1)", "SUM(Data!A1:A2)"};
};

} // namespace

// Sheets inserted before, between and after the sheets the formulas name, and
// deleted again: the formulas keep naming the same sheets, in our reading and
// in LibreOffice's, which computes the same values; a reference to a deleted
// sheet becomes #REF!, and a 3-D range loses the deleted sheet.
TEST(XLSFormulas, CrossSheetFormulasFollowTheirSheetsThroughInsertsAndDeletes) {
  REQUIRE_FORMULA_READERS();
  const std::string dir = MakeTestDir("xls-formulas-sheets");
  TCrossSheetBook w;
  TXLSBook& book = w.Book;
  // LibreOffice shows a 3-D reference to one cell as a range.
  const std::map<std::string, std::string> expected = {
      {"More!B1", "Main!A1+1|21"},
      {"Main!A1", "Data!A1*10|20"},
      {"Main!A2", "More!A1+Data!A2|8"},
      {"Main!A3", "SUM(Data:More!A1:A1)|5"},
      {"Main!A4", "SUM(Data!A1:A2)|7"},
  };
  book.WriteToFile(dir + "/before.xls");
  EXPECT_EQ(Lines(LibreOfficeFormulas(dir + "/before.xls")), Lines(expected));

  book.Insert(0, 1);  // before them all
  book.Insert(3, 1);  // between Data and More
  book.Add();         // after them
  ASSERT_EQ(book.Count(), 6);
  ASSERT_EQ(book.GetItems(1)->GetName(), "Main");
  TXLSWorksheet& main = *book.GetItems(1);
  for (int i = 0; i < static_cast<int>(w.Formulas.size()); ++i)
    EXPECT_EQ(main.GetAsFormula(0, i), w.Formulas[static_cast<std::size_t>(i)]);
  EXPECT_EQ(book.GetItems(4)->GetAsFormula(1, 0), "Main!A1+1");
  book.WriteToFile(dir + "/inserted.xls");
  EXPECT_EQ(Lines(LibreOfficeFormulas(dir + "/inserted.xls")), Lines(expected));

  // The sheet between Data and More goes, then More itself.
  book.Delete(3, 1);
  book.WriteToFile(dir + "/between.xls");
  EXPECT_EQ(Lines(LibreOfficeFormulas(dir + "/between.xls")), Lines(expected));
  book.Delete(3, 1);
  EXPECT_EQ(main.GetAsFormula(0, 0), "Data!A1*10");
  EXPECT_EQ(main.GetAsFormula(0, 1), "#REF!A1+Data!A2");
  EXPECT_EQ(main.GetAsFormula(0, 2), "SUM(Data!A1)");
  book.WriteToFile(dir + "/deleted.xls");
  const std::map<std::string, std::string> lo = LibreOfficeFormulas(dir + "/deleted.xls");
  EXPECT_EQ(lo.at("Main!A1"), "Data!A1*10|20");
  EXPECT_EQ(lo.at("Main!A2").substr(lo.at("Main!A2").rfind('|')), "|#REF!") << lo.at("Main!A2");
  EXPECT_EQ(lo.at("Main!A3").substr(lo.at("Main!A3").rfind('|')), "|2") << lo.at("Main!A3");
  EXPECT_EQ(lo.at("Main!A4"), "SUM(Data!A1:A2)|7");
}

// An XLS file's formulas have their texts (GetAsFormula), and the workbook
// saved as XLSX keeps them as formulas, which openpyxl reads.
TEST(XLSFormulas, AnXlsFilesFormulasReadAsTextAndGoIntoXlsx) {
  REQUIRE_FORMULA_READERS();
  const std::string dir = MakeTestDir("xls-formulas-xlsx");
  {
    TCrossSheetBook w;
    w.Book.Manager()->Workbook().DefinedNames().Add("Rate", -1)->Formula = "Data!$A$2";
    SetFormula(*w.Book.GetItems(0), 1, 0, "IF(Rate>4,\"big\",\"small\")&\" \"&ROUND(Rate/3,2)");
    w.Book.WriteToFile(dir + "/book.xls");
  }
  TXLSBook book;
  book.ReadFromFile(dir + "/book.xls");
  TXLSWorksheet& main = *book.GetItems(0);
  EXPECT_EQ(main.GetAsFormula(0, 0), "Data!A1*10");
  EXPECT_EQ(main.GetAsFormula(0, 2), "SUM(Data:More!A1)");
  EXPECT_EQ(main.GetAsFormula(1, 0), "IF(Rate>4,\"big\",\"small\")&\" \"&ROUND(Rate/3,2)");
  EXPECT_EQ(book.GetItems(2)->GetAsFormula(1, 0), "Main!A1+1");

  book.SetVersion(xvExcel2007);
  book.WriteToFile(dir + "/book.xlsx");
  // Our texts, with the cached values the XLS file had (0: nothing computed them).
  const std::map<std::string, std::string> ours = OpenpyxlFormulas(dir + "/book.xlsx");
  const std::map<std::string, std::string> expected = {
      {"Main!A1", "Data!A1*10|0"},
      {"Main!A2", "More!A1+Data!A2|0"},
      {"Main!A3", "SUM(Data:More!A1)|0"},
      {"Main!A4", "SUM(Data!A1:A2)|0"},
      {"Main!B1", "IF(Rate>4,\"big\",\"small\")&\" \"&ROUND(Rate/3,2)|0"},
      {"More!B1", "Main!A1+1|0"},
  };
  EXPECT_EQ(Lines(ours), Lines(expected));
  // LibreOffice reads the same formulas from both files (it computes the
  // XLS file's, and keeps the cached values of the XLSX file).
  const std::map<std::string, std::string> fromXls = LibreOfficeFormulas(dir + "/book.xls");
  EXPECT_EQ(fromXls.at("Main!B1"), "IF(Rate>4,\"big\",\"small\")&\" \"&ROUND(Rate/3,2)|big 1.67");
  const auto texts = [](std::map<std::string, std::string> cells) {
    for (auto& [cell, line] : cells) line.erase(line.rfind('|'));
    return Lines(cells);
  };
  EXPECT_EQ(texts(LibreOfficeFormulas(dir + "/book.xlsx")), texts(fromXls));
}

// A text formula numbering an external workbook "[n]" shows the file name of
// link n of the workbook read.
TEST(XLSFormulas, ExternalWorkbookNumbersShowTheirFileNames) {
  TXLSBook book;
  book.ReadFromFile(STROVIX_TEST_DATA "/xlsx/external-links.xlsx");
  TXLSWorksheet& sheet = *book.GetItems(0);
  EXPECT_EQ(sheet.GetAsFormula(0, 0), "[prices.xlsx]Prices!B2*2");
  EXPECT_EQ(sheet.GetAsFormula(1, 0), "[prices.xlsx]Prices!A2");
  EXPECT_EQ(sheet.GetAsFormula(2, 0), "SUM([1]Prices!B2:B3)") << "only a leading number";
}

// An array formula given as text (as an XLSX file brings it) goes into an XLS
// file as one: LibreOffice reads it over its cells; read back, each of its
// cells shows the array's formula; and saved as XLSX it is an array formula
// again.
TEST(XLSFormulas, ArrayFormulasGoIntoXlsAndBackIntoXlsx) {
  REQUIRE_FORMULA_READERS();
  const std::string dir = MakeTestDir("xls-formulas-array");
  {
    TXLSBook book;
    book.SetVersion(xvExcel97);
    TXLSWorksheet& sheet = *book.GetItems(0);
    for (int r = 0; r < 3; ++r) sheet.SetAsFloat(1, r, r + 1);
    TXLSFormulaHelper& f = sheet.Cells().FormulaHelper();
    for (int r = 0; r < 3; ++r) {
      f.Clear();
      f.Col = 0;
      f.Row = r;
      if (r == 0) {
        f.FormulaType = xcftArray;
        f.SetRefArea(0, 0, 2, 0);
        f.SetFormulaText("B1:B3*2");
      } else {
        f.FormulaType = xcftArrayChild;
        f.ParentCol = 0;
        f.ParentRow = 0;
      }
      f.SetFloatResult(0);
      sheet.Cells().StoreFormula();
    }
    book.WriteToFile(dir + "/array.xls");
  }
  const std::map<std::string, std::string> lo = LibreOfficeFormulas(dir + "/array.xls");
  EXPECT_EQ(lo.count("Sheet1!A1") ? lo.at("Sheet1!A1") : "", "B1:B3*2|2");

  TXLSBook book;
  book.ReadFromFile(dir + "/array.xls");
  TXLSWorksheet& sheet = *book.GetItems(0);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(sheet.GetAsFormula(0, r), "B1:B3*2") << r;
  book.SetVersion(xvExcel2007);
  book.WriteToFile(dir + "/array.xlsx");
  std::string out;
  // openpyxl gives an array formula's kind and range beside its text.
  EXPECT_EQ(CaptureOutput("/usr/bin/python3 -c 'import openpyxl, sys; c = openpyxl.load_workbook(sys.argv[1]).active; "
                          "print([(c[a].value, c.formula_attributes.get(a)) for a in (\"A1\", \"A2\", \"A3\")])' '" +
                              dir + "/array.xlsx' 2>&1",
                          out),
            0)
      << out;
  EXPECT_EQ(out, "[('=B1:B3*2', {'t': 'array', 'ref': 'A1:A3'}), (0, None), (0, None)]\n");
}

// The first cell of a data table and the cells inside it read back from an
// XLS file as the table's TABLE(row input, column input) call.
TEST(XLSFormulas, DataTablesOfAnXlsFileShowTheirTableCall) {
  const std::string dir = MakeTestDir("xls-formulas-table");
  const struct {
    uint8_t Options;
    bool Second;
    const char* Text;
  } cases[] = {
      {0, false, "TABLE(,A1)"},
      {TXLSFormulaHelper::DtR, false, "TABLE(A1,)"},
      {TXLSFormulaHelper::Dt2D, true, "TABLE(A1,C1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    {
      TXLSBook book;
      book.SetVersion(xvExcel97);
      TXLSWorksheet& sheet = *book.GetItems(0);
      TXLSFormulaHelper& f = sheet.Cells().FormulaHelper();
      for (int r = 1; r <= 2; ++r) {
        f.Clear();
        f.Col = 1;
        f.Row = r;
        if (r == 1) {
          f.FormulaType = xcftDataTable;
          f.SetRefArea(1, 1, 2, 1);
          f.DataTableOptions = c.Options;
          f.SetR1ColRow(0, 0);
          if (c.Second) f.SetR2ColRow(2, 0);
        } else {
          f.FormulaType = xcftDataTableChild;
          f.ParentCol = 1;
          f.ParentRow = 1;
        }
        f.SetFloatResult(r);
        sheet.Cells().StoreFormula();
      }
      book.WriteToFile(dir + "/table.xls");
    }
    TXLSBook book;
    book.ReadFromFile(dir + "/table.xls");
    EXPECT_EQ(book.GetItems(0)->GetAsFormula(1, 1), c.Text);
    EXPECT_EQ(book.GetItems(0)->GetAsFormula(1, 2), c.Text);
  }
}

// A workbook in XLSX form keeps its text formulas text: compiling and sheets
// inserted leave them as written (they name sheets by name), and the XLSX
// file has them as written.
TEST(XLSFormulas, AnXlsxFormWorkbooksFormulasStayText) {
  TXLSBook book;
  ASSERT_EQ(book.Version(), xvExcel2007);
  book.GetItems(0)->SetName("Main");
  book.Add()->SetName("Data");
  SetFormula(*book.GetItems(0), 0, 0, "Data!A1 * 2");
  book.CompileFormulas();
  book.Insert(1, 1);
  TXLSCellItem item;
  ASSERT_TRUE(book.GetItems(0)->Cells().FindCell(0, 0, item));
  EXPECT_FALSE(TXLSCellMMU::IsFormulaCompiled(item));
  EXPECT_EQ(book.GetItems(0)->GetAsFormula(0, 0), "Data!A1 * 2");
}

// A file read before BIFF8 keeps that version's formula tokens, which the
// BIFF8 decoder does not read: they have no text (as before), rather than a
// wrong one or an error. Gnumeric writes the Excel 95 file.
TEST(XLSFormulas, FormulasOfABiff5FileHaveNoText) {
  REQUIRE_TOOL("ssconvert --version >/dev/null 2>&1", "Gnumeric's ssconvert");
  const std::string dir = MakeTestDir("xls-formulas-biff5");
  {
    TXLSBook book;
    book.Add()->SetName("Other");
    SetFormula(*book.GetItems(0), 0, 0, "Other!A1+SUM(1,2)", 3);
    book.WriteToFile(dir + "/book.xlsx");
  }
  const std::string command = "ssconvert --export-type=Gnumeric_Excel:excel_biff7 '" + dir + "/book.xlsx' '" + dir +
                              "/book95.xls' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TXLSBook book;
  book.ReadFromFile(dir + "/book95.xls");
  ASSERT_LT(book.Biff()->Version(), xvExcel97);
  TXLSCellItem item;
  ASSERT_TRUE(book.GetItems(0)->Cells().FindCell(0, 0, item));
  ASSERT_TRUE(TXLSCellMMU::IsFormulaCompiled(item));
  EXPECT_EQ(book.GetItems(0)->GetAsFormula(0, 0), "");
}

// The other workbooks an XLS file links go with it into XLSX: each becomes an
// external link (its file, sheet names and the values last read from it),
// and the formulas number them as the package does, "[1]Prices!B2".
TEST(XLSFormulas, AnXlsFilesLinksToOtherWorkbooksGoIntoXlsx) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  const std::string dir = MakeTestDir("xls-formulas-links");
  TXLSBook book;
  book.ReadFromFile(STROVIX_TEST_DATA "/xls/gone-and-other-book.xls");
  book.SetVersion(xvExcel2007);
  TXLSWorksheet& sheet = *book.GetItems(0);
  EXPECT_EQ(sheet.GetAsFormula(1, 2), "[prices.xls]Prices!B2*2");
  book.WriteToFile(dir + "/linked.xlsx");

  const std::map<std::string, std::string> cells = OpenpyxlFormulas(dir + "/linked.xlsx");
  EXPECT_EQ(cells.at("Data!B1").substr(0, cells.at("Data!B1").find('|')), "#REF!A2");
  EXPECT_EQ(cells.at("Data!B3").substr(0, cells.at("Data!B3").find('|')), "[1]Prices!B2*2");
  std::string out;
  const std::string script =
      "import openpyxl\n"
      "wb = openpyxl.load_workbook('" + dir + "/linked.xlsx')\n"
      "for link in wb._external_links:\n"
      "    book = link.externalBook\n"
      "    print(link.file_link.Target, list(book.sheetNames.sheetName))\n"
      "    for data in book.sheetDataSet.sheetData:\n"
      "        for row in data.row:\n"
      "            for cell in row.cell:\n"
      "                print(data.sheetId, cell.r, cell.t, cell.v)\n";
  EXPECT_EQ(CaptureOutput("/usr/bin/python3 -W ignore -c \"" + script + "\" 2>&1", out), 0) << out;
  EXPECT_EQ(out, "prices.xls ['Prices']\n0 A1 str Item\n0 B2 n 0.25\n");
}

// Formulas whose tokens cannot be read go into XLSX as their values, and the
// user is told so, as the XLS writer tells.
TEST(XLSFormulas, UnreadableTokensGoIntoXlsxAsValuesWithANotice) {
  const std::string dir = MakeTestDir("xls-formulas-unreadable");
  TXLSBook book;
  book.ReadFromFile(STROVIX_TEST_DATA "/fixtures/workbooks/gnumeric-biff8.xls");
  book.Errors().SetSaveToList(true);
  book.SetVersion(xvExcel2007);
  book.WriteToFile(dir + "/values.xlsx");
  std::vector<std::string> notices;
  for (const auto& m : book.Errors().Messages())
    if (m.Code == 2005) notices.push_back(m.Text);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("1 in sheet \"Data\", the first at F6: "), std::string::npos) << notices[0];
}

// An array formula's text compiled in the workbook (a sheet inserted before
// the write compiles every text) gets the classes of array evaluation:
// SUM(B1:B3*2) holds tAreaA, as Excel evaluates it.
TEST(XLSFormulas, AnArrayFormulasTextCompilesInArrayClass) {
  TXLSBook book;
  book.SetVersion(xvExcel97);
  TXLSWorksheet& sheet = *book.GetItems(0);
  for (const auto& [text, type] : {std::pair{"SUM(B1:B3*2)", xcftArray}, std::pair{"SUM(B1:B3*2)", xcftNormal}}) {
    TXLSFormulaHelper& f = sheet.Cells().FormulaHelper();
    f.Clear();
    f.Col = type == xcftArray ? 0 : 1;
    f.Row = 5;
    f.FormulaType = type;
    if (type == xcftArray) f.SetRefArea(0, 5, 0, 5);
    f.SetFormulaText(text);
    f.SetFloatResult(0);
    sheet.Cells().StoreFormula();
  }
  book.Insert(1, 1);
  for (const auto& [col, tokenClass] : {std::pair{0, 0x60}, std::pair{1, 0x40}}) {
    TXLSCellItem item;
    ASSERT_TRUE(book.GetItems(0)->Cells().FindCell(col, 5, item));
    ASSERT_TRUE(TXLSCellMMU::IsFormulaCompiled(item)) << col;
    int size = 0;
    const uint8_t* block = TXLSCellMMU::GetFormulaPtgs(item, size);
    ASSERT_GT(size, 1);
    EXPECT_EQ(block[1], 0x05 | tokenClass) << "the area's class, column " << col;
  }
}

// The DDE conversations an XLS file holds go with it into XLSX as links of
// their own (application, topic, each item with the values last read; no
// relationship, as a DDE link has none), and its formulas name an item as
// the package does, [1]!'ITEM', numbered among the other links: prices.xls,
// linked after the conversation, is [2]. Our reader takes the package back
// with its links. LibreOffice reads the XLS file's items as DDE calls, and
// the other workbook's link of both files alike (it takes no DDE item from
// an XLSX package, so its reading of those cells there is no measure).
TEST(XLSFormulas, AnXlsFilesDdeConversationsGoIntoXlsx) {
  REQUIRE_FORMULA_READERS();
  const std::string dir = MakeTestDir("xls-formulas-dde");
  std::filesystem::copy_file(STROVIX_TEST_DATA "/xls/dde-conversation.xls", dir + "/dde.xls");
  {
    TXLSBook book;
    book.ReadFromFile(dir + "/dde.xls");
    EXPECT_EQ(book.GetItems(0)->GetAsFormula(0, 1), "MTX|DATA!BRISA.SON*2");
    book.SetVersion(xvExcel2007);
    book.WriteToFile(dir + "/ours.xlsx");
  }
  std::string bytes;
  ASSERT_EQ(UFileIO::ReadFileBytes(dir + "/ours.xlsx", bytes), 0);
  const std::map<std::string, std::string> parts = Unzip(bytes);
  EXPECT_NE(parts.at("xl/externalLinks/externalLink1.xml").find("<ddeLink ddeService=\"MTX\" ddeTopic=\"DATA\""),
            std::string::npos);
  EXPECT_EQ(parts.count("xl/externalLinks/_rels/externalLink1.xml.rels"), 0u);
  // The writer breaks its lines between elements.
  std::string sheet = parts.at("xl/worksheets/sheet1.xml");
  std::erase_if(sheet, [](char c) { return c == '\r' || c == '\n'; });
  for (const char* f : {"<f>[1]!&apos;BRISA.SON&apos;</f><v>12.5</v>", "<f>[1]!&apos;BRISA.SON&apos;*2</f><v>25</v>",
                        "<f>[1]!&apos;STATUS&apos;</f><v>open</v>", "<f>[2]Prices!B2*2</f>"})
    EXPECT_NE(sheet.find(f), std::string::npos) << f << "\n" << sheet;

  TXLSBook again;
  again.ReadFromFile(dir + "/ours.xlsx");
  TXLSExternalLinks& links = again.Manager()->ExternalLinks();
  ASSERT_EQ(links.Count(), 2);
  const TXLSDdeLink* dde = links.GetItems(0)->Dde.get();
  ASSERT_NE(dde, nullptr);
  EXPECT_EQ(dde->Service + "|" + dde->Topic, "MTX|DATA");
  std::string items;
  for (const TXLSDdeItem& item : dde->Items) {
    items += item.Name + (item.Advise ? " advise" : "") + (item.HasValues ? " values" : "");
    for (const TXLSExternalValue& v : item.Values)
      items += v.Type == xevNumber ? " " + std::to_string(v.Number) : v.Type == xevText ? " " + v.Text : " ?";
    items += "\n";
  }
  EXPECT_EQ(items, "BRISA.SON advise values 12.500000\nSTATUS values open\n");
  ASSERT_NE(links.GetItems(1)->Book, nullptr);
  EXPECT_EQ(links.GetItems(1)->Book->FileName, "prices.xls");
  EXPECT_EQ(again.GetItems(0)->GetAsFormula(0, 0), "[1]!'BRISA.SON'");
  EXPECT_EQ(again.GetItems(0)->GetAsFormula(1, 0), "[prices.xls]Prices!B2*2");

  const auto lo = LibreOfficeFormulas({dir + "/dde.xls", dir + "/ours.xlsx"});
  const std::map<std::string, std::string>& fromXls = lo.at(0);
  EXPECT_EQ(fromXls.at("Data!A1"), "DDE(\"MTX\",\"DATA\",\"BRISA.SON\")|12.5");
  EXPECT_EQ(fromXls.at("Data!A3"), "DDE(\"MTX\",\"DATA\",\"STATUS\")|open");
  EXPECT_EQ(fromXls.at("Data!B1"), "[1]Prices!B2*2|0.5");
  EXPECT_EQ(lo.at(1).at("Data!B1"), fromXls.at("Data!B1"));
}

// Names an XLS sheet allows that read as cells of the larger sheet of the
// XLSX form (On2: column ON; TAX2009, local to its sheet: column TAX) go into
// XLSX as Excel renames them, _On2 and _TAX2009, in the defined names and in
// the formulas that use them. Our reader, openpyxl and LibreOffice read the
// formulas as the names'; LibreOffice, told to calculate on load, computes
// the values the XLS file cached (before, the texts named cells ON2 and
// TAX2009 of the larger sheet).
TEST(XLSFormulas, NamesThatReadAsCellsOfTheLargerSheetGoIntoXlsxRenamed) {
  REQUIRE_FORMULA_READERS();
  const std::string dir = MakeTestDir("xls-formulas-cell-names");
  {
    TXLSBook book;
    book.ReadFromFile(STROVIX_TEST_DATA "/xls/cell-like-names.xls");
    EXPECT_EQ(book.GetItems(0)->GetAsFormula(2, 0), "On2*2");
    book.SetVersion(xvExcel2007);
    book.Manager()->Workbook().CalcPr.FullCalcOnLoad = true;
    book.WriteToFile(dir + "/names.xlsx");
  }
  TXLSBook again;
  again.ReadFromFile(dir + "/names.xlsx");
  std::string names;
  const TWbDefinedNames& defined = again.Manager()->Workbook().DefinedNames();
  for (int i = 0; i < defined.Count(); ++i)
    names += defined.GetItems(i)->GetName() + " " + std::to_string(defined.GetItems(i)->LocalSheetId) + " " +
             defined.GetItems(i)->GetContent() + "\n";
  EXPECT_EQ(names, "_On2 -1 Data!$B$1\n_TAX2009 0 Data!$B$2\n");
  EXPECT_EQ(again.GetItems(0)->GetAsFormula(2, 0), "_On2*2");
  EXPECT_EQ(again.GetItems(0)->GetAsFormula(2, 1), "_TAX2009+1");

  EXPECT_EQ(OpenpyxlDefinedNames(dir + "/names.xlsx"), "_On2 None Data!$B$1\n_TAX2009 0 Data!$B$2\n");
  for (const auto& cells : {OpenpyxlFormulas(dir + "/names.xlsx"), LibreOfficeFormulas(dir + "/names.xlsx")}) {
    EXPECT_EQ(cells.at("Data!C1"), "_On2*2|42");
    EXPECT_EQ(cells.at("Data!C2"), "_TAX2009+1|5");
  }
}

// A workbook-level name holding a control character (an XLS file may: U+001C
// here) goes into XLSX with "_" in its place, before it as many "_" as keep
// it apart from the names there ("Rate_" is taken), and the formulas that
// use it name it so; before, the save stopped: "Character U+001C is not
// allowed in XML". Our reader and openpyxl read the names and formulas.
TEST(XLSFormulas, ANameWithAControlCharacterGoesIntoXlsxRenamed) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  const std::string dir = MakeTestDir("xls-formulas-control-names");
  const std::string file = dir + "/names.xlsx";
  {
    TXLSBook book;
    book.ReadFromFile(STROVIX_TEST_DATA "/xls/cell-like-names.xls");
    TWbDefinedNames& names = book.Manager()->Workbook().DefinedNames();
    const int on2 = names.FindLocal("On2", -1);
    ASSERT_GE(on2, 0);
    names.Rename(on2, "Rate\x1C");
    names.Add("Rate_", -1)->Formula = "Data!$B$2";
    names.Add("Rate\x1F", -1)->Formula = "Data!$B$1*10";
    EXPECT_EQ(book.GetItems(0)->GetAsFormula(2, 0), "Rate\x1C*2");
    book.SetVersion(xvExcel2007);
    ASSERT_EQ(ErrorOf([&] { book.WriteToFile(file); }), "(no error)");
  }
  EXPECT_EQ(OpenpyxlDefinedNames(file),
            "_Rate_ None Data!$B$1\n_TAX2009 0 Data!$B$2\nRate_ None Data!$B$2\n__Rate_ None Data!$B$1*10\n");
  EXPECT_EQ(OpenpyxlFormulas(file).at("Data!C1"), "_Rate_*2|42");
  TXLSBook again;
  again.ReadFromFile(file);
  EXPECT_EQ(again.GetItems(0)->GetAsFormula(2, 0), "_Rate_*2");
  const TWbDefinedNames& defined = again.Manager()->Workbook().DefinedNames();
  ASSERT_EQ(defined.Count(), 4);
  EXPECT_EQ(defined.GetItems(0)->GetName(), "_Rate_");
  EXPECT_EQ(defined.GetItems(3)->GetName(), "__Rate_");
}

// Names and cell formulas an XLS workbook holds as text (given through the
// model, not read as tokens) name the renamed names by their new names too:
// the text of the name Twice and those of Data!D1:D3, where Data's own
// TAX2009 comes before the workbook's and "[0]!" asks for the workbook's.
// LibreOffice, calculating them, finds the names' cells (before, the texts
// named cells ON2 and TAX2009 of the larger sheet). A name matched with case
// folding is replaced as the text spells it: Data!D4 names "J\u017F2" (long
// s) as JS2, one byte shorter (before, the renaming took the "*" after it).
TEST(XLSFormulas, NamesAndFormulasGivenAsTextFollowTheRenamedNames) {
  REQUIRE_FORMULA_READERS();
  const std::string dir = MakeTestDir("xls-formulas-text-names");
  {
    TXLSBook book;
    book.ReadFromFile(STROVIX_TEST_DATA "/xls/cell-like-names.xls");
    TWbDefinedNames& names = book.Manager()->Workbook().DefinedNames();
    names.Add("TAX2009", -1)->Formula = "Data!$B$1*10";
    names.Add("Twice", -1)->Formula = "On2*2+Data!TAX2009";
    SetFormula(*book.GetItems(0), 3, 0, "On2+TAX2009&\"On2\"");
    SetFormula(*book.GetItems(0), 3, 1, "SUM(Twice,tax2009)");
    SetFormula(*book.GetItems(0), 3, 2, "[0]!TAX2009*2");
    names.Add("J\xC5\xBF" "2", -1)->Formula = "Data!$B$1*3";
    SetFormula(*book.GetItems(0), 3, 3, "JS2*3");
    book.SetVersion(xvExcel2007);
    book.Manager()->Workbook().CalcPr.FullCalcOnLoad = true;
    book.WriteToFile(dir + "/names.xlsx");
  }
  EXPECT_EQ(OpenpyxlDefinedNames(dir + "/names.xlsx"), "_On2 None Data!$B$1\n_TAX2009 0 Data!$B$2\n"
                                                       "_TAX2009 None Data!$B$1*10\nTwice None _On2*2+Data!_TAX2009\n"
                                                       "_J\xC5\xBF" "2 None Data!$B$1*3\n");
  const std::map<std::string, std::string> formulas = OpenpyxlFormulas(dir + "/names.xlsx");
  EXPECT_EQ(formulas.at("Data!D3"), "[0]!_TAX2009*2|0");
  EXPECT_EQ(formulas.at("Data!D4"), "_J\xC5\xBF" "2*3|0");
  const std::map<std::string, std::string> lo = LibreOfficeFormulas(dir + "/names.xlsx", true);
  EXPECT_EQ(lo.at("Data!D1"), "_On2+_TAX2009&\"On2\"|25On2");
  EXPECT_EQ(lo.at("Data!D2"), "SUM(Twice,_TAX2009)|50");
  EXPECT_EQ(lo.at("Data!D4"), "_J\xC5\xBF" "2*3|189");
}

// Another workbook's names go into XLSX with their scope and what they refer
// to: [1]!Markup_Cost is the workbook's own, [1]MarkupSheet!Markup_Cost and
// [1]Costs!Markup_Cost its sheets' (before, all three read [1]!Markup_Cost),
// and the link part gives each name's cells, so that LibreOffice computes
// VLOOKUP(A1,[1]!COSTS,2,FALSE) from the values cached there (before, with
// no cells for COSTS, #NAME?).
TEST(XLSFormulas, AnotherWorkbooksNamesGoIntoXlsxWithTheirScopeAndCells) {
  REQUIRE_FORMULA_READERS();
  const std::string dir = MakeTestDir("xls-formulas-other-names");
  {
    TXLSBook book;
    book.ReadFromFile(STROVIX_TEST_DATA "/xls/other-book-names.xls");
    TXLSWorksheet& sheet = *book.GetItems(0);
    EXPECT_EQ(sheet.GetAsFormula(1, 1), "[XRefCalcData.xls]!Markup_Cost*100");
    EXPECT_EQ(sheet.GetAsFormula(1, 2), "[XRefCalcData.xls]MarkupSheet!Markup_Cost*100");
    EXPECT_EQ(sheet.GetAsFormula(1, 3), "[XRefCalcData.xls]Costs!Markup_Cost*100");
    book.SetVersion(xvExcel2007);
    book.Manager()->Workbook().CalcPr.FullCalcOnLoad = true;
    book.WriteToFile(dir + "/names.xlsx");
  }
  const std::map<std::string, std::string> expected = {
      {"Data!B1", "VLOOKUP(A1,[1]!COSTS,2,FALSE)|12.3"},
      {"Data!B2", "[1]!Markup_Cost*100|23"},
      {"Data!B3", "[1]MarkupSheet!Markup_Cost*100|20"},
      {"Data!B4", "[1]Costs!Markup_Cost*100|25"},
      {"Data!C1", "Ext!B2*2|"},
  };
  EXPECT_EQ(Lines(OpenpyxlFormulas(dir + "/names.xlsx")), Lines(expected));
  EXPECT_EQ(OpenpyxlOutput(dir + "/names.xlsx", "for link in wb._external_links:\n"
                                                "    for n in link.externalBook.definedNames:\n"
                                                "        print(n.name, n.refersTo, n.sheetId)\n"),
            "Markup_Cost =[1]MarkupSheet!$B$1 None\nMarkup_Cost =[1]MarkupSheet!$B$2 0\n"
            "Markup_Cost =[1]Costs!$D$1 1\nCOSTS =[1]Costs!$A$1:$B$3 None\n");
  // LibreOffice knows no names of another workbook's sheets.
  const std::map<std::string, std::string> lo = LibreOfficeFormulas(dir + "/names.xlsx", true);
  EXPECT_EQ(lo.at("Data!B1"), "VLOOKUP(A1,[1]!COSTS,2,FALSE())|12.3");
  EXPECT_EQ(lo.at("Data!B2"), "[1]!Markup_Cost*100|23");

  TXLSBook again;
  again.ReadFromFile(dir + "/names.xlsx");
  EXPECT_EQ(again.GetItems(0)->GetAsFormula(1, 2), "[XRefCalcData.xls]MarkupSheet!Markup_Cost*100");
}

// Links an XLS file names by a URL, and the one to the sheet that holds a
// formula (a SUPBOOK whose path is one NUL character), go into XLSX as a user
// expects: the URL is the link's target (before, "file://http://...", of
// which LibreOffice computed #NAME? instead of 1948), and the link to the
// formula's own sheet, which no XLSX link stands for, is left out while the
// links after it keep the numbers the formulas give them (before, the save
// stopped at the NUL character, which XML does not allow).
TEST(XLSFormulas, UrlAndSameSheetLinksOfAnXlsFileGoIntoXlsx) {
  REQUIRE_FORMULA_READERS();
  const std::string dir = MakeTestDir("xls-formulas-link-paths");
  const struct {
    const char* Fixture;
    const char* Target;
    const char* Cell;
    const char* Formula;
  } cases[] = {{"url-link", "http://example.com/data/rates.xls", "Data!A1", "[1]Sheet1!$A$2|1948"},
               {"same-sheet-link", "prices.xls", "Data!A1", "[1]Prices!B2*2|0.5"}};
  std::vector<std::string> files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    const std::string file = dir + "/" + c.Fixture + ".xlsx";
    TXLSBook book;
    book.ReadFromFile(std::string(STROVIX_TEST_DATA "/xls/") + c.Fixture + ".xls");
    book.SetVersion(xvExcel2007);
    book.Manager()->Workbook().CalcPr.FullCalcOnLoad = true;
    EXPECT_NO_THROW(book.WriteToFile(file));
    files.push_back(file);
    EXPECT_EQ(OpenpyxlFormulas(file)[c.Cell], c.Formula);
    EXPECT_EQ(OpenpyxlOutput(file, "for link in wb._external_links:\n"
                                   "    print(link.file_link.Target, link.file_link.TargetMode)\n"),
              std::string(c.Target) + " External\n");
  }
  const auto lo = LibreOfficeFormulas(files, true);
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(lo.at(i).at(cases[i].Cell), cases[i].Formula) << files[i];
}

// Another workbook's sheet names an XLS file gives with a NUL, control
// characters and a byte of no text, and a cached text with a vertical tab,
// go into the link part with their escapes, which readers decode (before,
// the save stopped: "Character U+0000 is not allowed in XML"); the link's
// other sheet and the formula through it stay as they were.
TEST(XLSFormulas, AnotherWorkbooksGarbledSheetNamesGoIntoXlsxEscaped) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  const std::string dir = MakeTestDir("xls-formulas-garbled-names");
  const std::string file = dir + "/garbled.xlsx";
  const std::string garbled = "Old_x0000_sheet_x0001__x001F_\xC3\xBF";
  {
    TXLSBook book;
    book.ReadFromFile(STROVIX_TEST_DATA "/xls/garbled-sheet-names.xls");
    book.SetVersion(xvExcel2007);
    ASSERT_EQ(ErrorOf([&] { book.WriteToFile(file); }), "(no error)");
  }
  EXPECT_EQ(OpenpyxlFormulas(file)["Data!A1"], "[1]Prices!B2*2|0.5");
  EXPECT_EQ(OpenpyxlOutput(file, "for link in wb._external_links:\n"
                                 "    book = link.externalBook\n"
                                 "    print('|'.join(book.sheetNames.sheetName))\n"
                                 "    for d in book.sheetDataSet.sheetData:\n"
                                 "        for r in d.row:\n"
                                 "            print('|'.join(c.r + '=' + c.v for c in r.cell))\n"),
            "Prices|" + garbled + "\nA1=a_x000B_b\nB2=0.25\n");

  TXLSBook again;
  again.ReadFromFile(file);
  ASSERT_EQ(again.Manager()->ExternalLinks().Count(), 1);
  const TXLSExternalBook* book = again.Manager()->ExternalLinks().GetItems(0)->Book.get();
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->SheetNames, (std::vector<std::string>{"Prices", garbled}));
  EXPECT_EQ(again.GetItems(0)->GetAsFormula(0, 0), "[prices.xls]Prices!B2*2");
}

// Members of a shared formula (as an XLSX file gives them) written as XLS:
// each becomes a formula of its own there, its relative references moved to
// it and its absolute ones kept (our reading and LibreOffice's), with its
// cached value or the value set on it since.
TEST(XLSFormulas, SharedFormulaMembersGoIntoXlsAsFormulasOfTheirOwn) {
  REQUIRE_FORMULA_READERS();
  const std::string dir = MakeTestDir("xls-formulas-shared");
  {
    TXLSBook book;
    book.SetVersion(xvExcel97);
    TXLSWorksheet& sheet = *book.GetItems(0);
    sheet.SetAsFloat(0, 0, 2);
    sheet.SetAsFloat(0, 1, 3);
    sheet.SetAsFloat(3, 0, 10);
    TXLSCellMMU& cells = sheet.Cells();
    const int index = cells.AddSharedFormula({"A1*$D$1", 1, 0, 1, 0, 2, 1});
    TXLSFormulaHelper& h = cells.FormulaHelper();
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 2; ++col) {
        h.Clear();
        h.Col = 1 + col;
        h.Row = row;
        h.SetShared(index, col, row);
        h.SetFloatResult((row + 2) * (col == 0 ? 10 : 100));
        cells.StoreFormula();
      }
    sheet.SetAsFloat(1, 1, 31);
    ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/shared.xls"); }), "(no error)");
  }
  TXLSBook back;
  back.ReadFromFile(dir + "/shared.xls");
  TXLSWorksheet& s = *back.GetItems(0);
  EXPECT_EQ(s.GetAsFormula(1, 0) + " " + s.GetAsFormula(2, 0) + " " + s.GetAsFormula(1, 1) + " " + s.GetAsFormula(2, 1),
            "A1*$D$1 B1*$D$1 A2*$D$1 B2*$D$1");
  std::string values;
  for (const auto& [col, row] : {std::pair{1, 0}, {2, 0}, {1, 1}, {2, 1}}) {
    TXLSCellItem item;
    values += s.Cells().FindCell(col, row, item) ? std::to_string(TXLSCellMMU::GetFormulaFloat(item)) + " " : "(none) ";
  }
  EXPECT_EQ(values, "20.000000 200.000000 31.000000 300.000000 ");
  // LibreOffice computes the values again on reading.
  std::string formulas;
  for (const auto& [cell, line] : LibreOfficeFormulas(dir + "/shared.xls")) formulas += cell + "|" + line.substr(0, line.find('|')) + " ";
  EXPECT_EQ(formulas, "Sheet1!B1|A1*$D$1 Sheet1!B2|A2*$D$1 Sheet1!C1|B1*$D$1 Sheet1!C2|B2*$D$1 ");
}
