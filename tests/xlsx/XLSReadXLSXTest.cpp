#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "HeapBytes.h"
#include "PackageCheck.h"
#include "TestSupport.h"
#include "UException.h"
#include "UFileIO.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbFileData.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSCellMMU.h"
#include "XLSFormulaShift.h"
#include "XLSReadXLSX.h"
#include "XLSWriteXLSX.h"
#include "XPGSchema.h"
#include "XlsxTestSupport.h"
#include "../workbook/WorkbookFixture.h"

namespace fs = std::filesystem;

namespace {
const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A model with the objects a read needs.
struct TModel : TWbModel {
  TModel() { Manager.CreateObjects(); }
  TWbFileData& Data() { return *dynamic_cast<TWbFileData*>(Manager.FileData()); }
  TXLSCellMMU& Cells(int sheet = 0) { return Manager.Worksheets().GetItems(sheet)->Cells(); }
};

void ReadBytes(TModel& m, const std::string& bytes) { ReadXlsxModel(m.Manager, bytes); }

std::string ReadErrorOf(TModel& m, const std::string& bytes) {
  try {
    ReadBytes(m, bytes);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// A workbook package of the given sheets (worksheet XML bodies inside
// sheetData unless they start with "<worksheet" or "<x:worksheet"), with optional shared
// strings, styles and workbook properties.
struct TPackage {
  std::vector<std::string> Sheets;
  std::string SharedStrings;
  std::string Styles;
  std::string WorkbookPr;
  std::vector<std::pair<std::string, std::string>> Extra;

  std::string Bytes() const {
    std::string sheets, rels, types;
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t i = 0; i < Sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      sheets += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += Rel("rId" + n, OfficeRel + "worksheet", "worksheets/sheet" + n + ".xml");
      const std::string& body = Sheets[i];
      entries.push_back({"xl/worksheets/sheet" + n + ".xml",
                         body.rfind("<worksheet", 0) == 0 || body.rfind("<x:worksheet", 0) == 0
                             ? body
                             : "<worksheet xmlns=\"" + Main + "\"><sheetData>" + body + "</sheetData></worksheet>"});
    }
    if (!SharedStrings.empty()) {
      rels += Rel("rIdS", OfficeRel + "sharedStrings", "sharedStrings.xml");
      entries.push_back({"xl/sharedStrings.xml", "<sst xmlns=\"" + Main + "\">" + SharedStrings + "</sst>"});
    }
    if (!Styles.empty()) {
      rels += Rel("rIdT", OfficeRel + "styles", "styles.xml");
      entries.push_back({"xl/styles.xml", "<styleSheet xmlns=\"" + Main + "\">" + Styles + "</styleSheet>"});
    }
    entries.insert(entries.begin(),
                   {{"[Content_Types].xml",
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "</Types>"},
                    {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
                    {"xl/workbook.xml", "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + OfficeRel.substr(0, OfficeRel.size() - 1) +
                                            "\">" + WorkbookPr + "<sheets>" + sheets + "</sheets></workbook>"},
                    {"xl/_rels/workbook.xml.rels", Rels(rels)}});
    for (const auto& e : Extra) entries.push_back(e);
    return ZipOf(entries);
  }
};

// One cell of the model as a line of the outside reader's listing.
std::string CellLine(TModel& m, int sheet, int col, int row) {
  TXLSCellMMU& cells = m.Cells(sheet);
  TXLSCellItem item;
  if (!cells.FindCell(col, row, item)) return "(none)";
  auto number = [](double v) {
    char b[40];
    return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
  };
  switch (TXLSCellMMU::CellType(item.Code)) {
  case xctBlank: return "blank";
  case xctBoolean: return std::string("b ") + (TXLSCellMMU::GetBoolean(item) ? "1" : "0");
  case xctError: return "e " + WbUtils::CellErrorToErrorText(TXLSCellMMU::GetError(item));
  case xctFloat: return "n " + number(TXLSCellMMU::GetFloat(item));
  case xctString: {
    std::string text = cells.GetString(item);
    TWbDataSST::UnescapeUnderscoreX(text);
    return "s " + text;
  }
  default: {
    cells.LoadFormula(item);
    const TXLSFormulaHelper& h = cells.FormulaHelper();
    if (h.FormulaType == xcftArrayChild || h.FormulaType == xcftDataTableChild) {
      switch (TXLSCellMMU::CellType(item.Code)) {
      case xctFloatFormula: return "n " + number(TXLSCellMMU::GetFormulaFloat(item));
      case xctStringFormula: return "s " + TXLSCellMMU::GetFormulaString(item);
      case xctBooleanFormula: return std::string("b ") + (TXLSCellMMU::GetFormulaBoolean(item) ? "1" : "0");
      default: return "e " + WbUtils::CellErrorToErrorText(TXLSCellMMU::GetFormulaError(item));
      }
    }
    return "f =" + h.FormulaText();
  }
  }
}
} // namespace

// ---------------------------------------------------------------------------
// Every workbook other producers wrote reads with the values openpyxl sees.

TEST(ReadXLSX, FixturesReadWithTheValuesOpenpyxlSees) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  const fs::path fixtures = fs::path(STROVIX_TEST_DATA) / "fixtures" / "workbooks";
  const std::string script = std::string(STROVIX_XLSX_TEST_DIR) + "/openpyxl_cells.py";
  int files = 0;
  for (const auto& e : fs::directory_iterator(fixtures)) {
    if (e.path().extension() != ".xlsx") continue;
    ++files;
    SCOPED_TRACE(e.path().filename().string());
    std::string bytes;
    ASSERT_EQ(UFileIO::ReadFileBytes(e.path().string(), bytes), 0);
    TModel m;
    ASSERT_NO_THROW(ReadBytes(m, bytes));

    std::string listing;
    ASSERT_EQ(CaptureOutput("/usr/bin/python3 '" + script + "' '" + e.path().string() + "' 2>/dev/null", listing), 0)
        << "openpyxl could not read the file";

    std::map<std::tuple<int, int, int>, std::pair<std::string, std::string>> expected;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream f(line);
      std::string sheet, col, row, kind, value;
      std::getline(f, sheet, '\t'), std::getline(f, col, '\t'), std::getline(f, row, '\t');
      std::getline(f, kind, '\t'), std::getline(f, value);
      std::string unescaped;
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
          const char c = value[++i];
          unescaped += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
          unescaped += value[i];
        }
      }
      expected[{std::stoi(sheet), std::stoi(col), std::stoi(row)}] = {kind, unescaped};
    }
    ASSERT_FALSE(expected.empty());

    // Every cell openpyxl sees is in the model with its value...
    for (const auto& [pos, ev] : expected) {
      const auto [sheet, col, row] = pos;
      const auto& [kind, value] = ev;
      const std::string got = CellLine(m, sheet, col, row);
      SCOPED_TRACE(WbUtils::ColRowToRefStr(col, row) + " of sheet " + std::to_string(sheet));
      if (kind == "n" || kind == "d") {
        ASSERT_EQ(got.substr(0, 2), "n ") << got;
        const double want = std::stod(value), have = std::stod(got.substr(2));
        // Dates come back through openpyxl's datetime, to the microsecond.
        EXPECT_NEAR(have, want, kind == "d" ? 1e-8 : 0) << got;
      } else if (kind == "s" && !value.empty() && value[0] == '=') {
        EXPECT_TRUE(got == "s " + value || got == "f " + value) << got;
      } else if (kind == "s") {
        // openpyxl leaves some _xHHHH_ escapes of shared strings as they stand.
        std::string plain = value;
        TWbDataSST::UnescapeUnderscoreX(plain);
        EXPECT_TRUE(got == "s " + value || got == "s " + plain) << got << " / " << value;
      } else {
        EXPECT_EQ(got, kind + " " + value);
      }
    }
    // ...and the model holds no value openpyxl does not see.
    for (int s = 0; s < m.Manager.Worksheets().Count(); ++s) {
      if (m.Manager.Worksheets().GetItems(s)->IsChartsheet) continue;
      TXLSCellMMU& cells = m.Cells(s);
      cells.BeginIterateRows(-1);
      while (cells.NextRow()) {
        cells.BeginIterateRow();
        while (cells.NextCol()) {
          const std::string got = CellLine(m, s, cells.IterCol(), cells.IterRow());
          if (got == "blank" || got == "s ") continue;
          EXPECT_TRUE(expected.count({s, cells.IterCol(), cells.IterRow()}))
              << WbUtils::ColRowToRefStr(cells.IterCol(), cells.IterRow()) << " " << got;
        }
      }
    }
  }
  EXPECT_GE(files, 6);
}

// ---------------------------------------------------------------------------
// Cells

TEST(ReadXLSX, CellsAndRowsWithoutReferenceTakeTheNextPosition) {
  TPackage p;
  p.Sheets = {"<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
              "<row r=\"4\"><c><v>7</v></c></row><row><c t=\"b\"><v>1</v></c></row>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  EXPECT_EQ(CellLine(m, 0, 0, 0), "n 1");
  EXPECT_EQ(CellLine(m, 0, 1, 0), "n 2");
  EXPECT_EQ(CellLine(m, 0, 4, 0), "n 5");
  EXPECT_EQ(CellLine(m, 0, 5, 0), "n 6");
  EXPECT_EQ(CellLine(m, 0, 0, 3), "n 7");
  EXPECT_EQ(CellLine(m, 0, 0, 4), "b 1");
}

TEST(ReadXLSX, ValuesByType) {
  const struct {
    std::string Cell, Want;
  } cases[] = {
      {"<c r=\"A1\" t=\"b\"><v>TRUE</v></c>", "b 1"},
      {"<c r=\"A1\" t=\"b\"><v>t</v></c>", "b 1"},
      {"<c r=\"A1\" t=\"b\"><v>yes</v></c>", "b 0"},
      {"<c r=\"A1\"><v>1.5</v></c>", "n 1.5"},
      {"<c r=\"A1\"><v>-2.5E-3</v></c>", "n -0.0025"},
      {"<c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c>", "e #DIV/0!"},
      // An error the model has no code for is still an error, never 0 or blank.
      {"<c r=\"A1\" t=\"e\"><v>#SPILL!</v></c>", "e #N/A"},
      {"<c r=\"A1\" t=\"str\"><v>x_x000D_y</v></c>", "s x\ry"},
      {"<c r=\"A1\" t=\"inlineStr\"><is><t>inline</t></is></c>", "s inline"},
      // An escaped look-alike before an escaped control, and a text whose
      // escaped form passes 65,535 units (10,000 carriage returns).
      {"<c r=\"A1\" t=\"inlineStr\"><is><t>a_x005F_x0041_x000D_</t></is></c>", "s a_x0041\r"},
      {"<c r=\"A1\" t=\"inlineStr\"><is><t>" + [] {
         std::string t;
         for (int i = 0; i < 10000; ++i) t += "_x000D_";
         return t;
       }() + "</t></is></c>",
       "s " + std::string(10000, '\r')},
      // A rich inline string keeps the text of its runs.
      {"<c r=\"A1\" t=\"inlineStr\"><is><r><t>ab</t></r><r><rPr><b/></rPr><t>cd</t></r></is></c>", "s abcd"},
      {"<c r=\"A1\" t=\"d\"><v>2024-03-01T12:00:00</v></c>", "n 45352.5"},
      {"<c r=\"A1\" t=\"d\"><v>1900-01-01</v></c>", "n 1"},
      {"<c r=\"A1\" t=\"d\"><v>1900-03-01</v></c>", "n 61"},
      {"<c r=\"A1\" s=\"0\"/>", "blank"},
      {"<c r=\"A1\"><f>B1*2</f><v>4</v></c>", "f =B1*2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cell);
    TPackage p;
    p.Sheets = {"<row r=\"1\">" + c.Cell + "</row>"};
    TModel m;
    ReadBytes(m, p.Bytes());
    EXPECT_EQ(CellLine(m, 0, 0, 0), c.Want);
  }
}

TEST(ReadXLSX, DateCellsHonourTheDateSystem) {
  TPackage p;
  p.WorkbookPr = "<workbookPr date1904=\"1\"/>";
  p.Sheets = {"<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1904-01-02</v></c><c r=\"B1\" t=\"d\"><f>TODAY()</f>"
              "<v>2024-03-01</v></c></row>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  EXPECT_EQ(CellLine(m, 0, 0, 0), "n 1");
  TXLSCellItem item;
  ASSERT_TRUE(m.Cells().FindCell(1, 0, item));
  EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), 45352 - 1462);
}

TEST(ReadXLSX, SharedFormulaMembersGetTheirOwnText) {
  TPackage p;
  // The master of si 1 comes before that of si 0.
  p.Sheets = {"<row r=\"1\"><c r=\"B1\"><f t=\"shared\" si=\"1\" ref=\"B1:B3\">A1*$C$1+SUM(A$1:A1)</f><v>0</v></c>"
              "<c r=\"D1\"><f t=\"shared\" si=\"0\" ref=\"D1:E2\">\"A1\"&amp;'My A1'!A1</f><v>0</v></c>"
              "<c r=\"E1\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
              "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"1\"/><v>0</v></c>"
              "<c r=\"D2\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
              "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"1\"/><v>0</v></c>"
              // Outside the master's area: the value without formula.
              "<c r=\"D3\"><f t=\"shared\" si=\"0\"/><v>9</v></c>"
              // No master at all.
              "<c r=\"F3\"><f t=\"shared\" si=\"7\"/><v>8</v></c></row>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  EXPECT_EQ(CellLine(m, 0, 1, 0), "f =A1*$C$1+SUM(A$1:A1)");
  EXPECT_EQ(CellLine(m, 0, 1, 1), "f =A2*$C$1+SUM(A$1:A2)");
  EXPECT_EQ(CellLine(m, 0, 1, 2), "f =A3*$C$1+SUM(A$1:A3)");
  EXPECT_EQ(CellLine(m, 0, 3, 0), "f =\"A1\"&'My A1'!A1");
  EXPECT_EQ(CellLine(m, 0, 4, 0), "f =\"A1\"&'My A1'!B1");
  EXPECT_EQ(CellLine(m, 0, 3, 1), "f =\"A1\"&'My A1'!A2");
  EXPECT_EQ(CellLine(m, 0, 3, 2), "n 9");
  EXPECT_EQ(CellLine(m, 0, 5, 2), "n 8");
}

// Shared formulas read and written back: every member keeps its own formula
// (relative and absolute references, down rows and across columns) and its
// cached value as openpyxl reads them, also with a member and a master
// overwritten. Members whose master is written go out as members again;
// those of an overwritten master with their own text.
TEST(ReadXLSX, SharedFormulasWrittenBackKeepEachMembersFormulaAndValue) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  TPackage p;
  p.Sheets = {"<row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:C3\" si=\"0\">A1*$D$1+SUM(A$1:A1)</f><v>1</v></c>"
              "<c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>2</v></c><c r=\"D1\"><v>10</v></c>"
              "<c r=\"E1\" t=\"str\"><f t=\"shared\" ref=\"E1:E3\" si=\"1\">E$1&amp;D1</f><v>x1</v></c></row>"
              "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>3</v></c><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
              "<c r=\"E2\" t=\"str\"><f t=\"shared\" si=\"1\"/><v>x2</v></c></row>"
              "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>5</v></c><c r=\"C3\"><f t=\"shared\" si=\"0\"/></c>"
              "<c r=\"E3\" t=\"str\"><f t=\"shared\" si=\"1\"/><v>x3</v></c></row>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  TXLSCellMMU& cells = m.Cells();
  cells.DeleteCells(1, 2, 2);
  cells.StoreFloat(2, 1, 44, 0);
  cells.DeleteCells(0, 4, 4);
  cells.StoreString(4, 0, "plain", 0);
  TMemoryStream out;
  {
    TXLSWriteXLSX writer(&m.Manager, nullptr);
    m.Manager.BeforeWrite();
    writer.Write(out);
  }
  const std::string dir = MakeTestDir("shared-formulas");
  const std::string path = dir + "/shared.xlsx";
  {
    std::ofstream file(path, std::ios::binary);
    file << out.View();
  }
  const std::string part = Tight(Unzip(std::string(out.View())).at("xl/worksheets/sheet1.xml"));
  EXPECT_NE(part.find("<c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>2</v></c>"), std::string::npos) << part;
  EXPECT_NE(part.find("<c r=\"E2\" t=\"str\"><f>E$1&amp;D2</f><v>x2</v></c>"), std::string::npos) << part;
  EXPECT_EQ(CommandOutput("/usr/bin/python3 '" STROVIX_XLSX_TEST_DIR "/openpyxl_cells.py' '" + path + "' 2>&1"),
            "0\t1\t0\tf\t=A1*$D$1+SUM(A$1:A1)\n"
            "0\t2\t0\tf\t=B1*$D$1+SUM(B$1:B1)\n"
            "0\t3\t0\tn\t10.0\n"
            "0\t4\t0\ts\tplain\n"
            "0\t1\t1\tf\t=A2*$D$1+SUM(A$1:A2)\n"
            "0\t2\t1\tn\t44.0\n"
            "0\t4\t1\tf\t=E$1&D2\n"
            "0\t1\t2\tf\t=A3*$D$1+SUM(A$1:A3)\n"
            "0\t2\t2\tf\t=B3*$D$1+SUM(B$1:B3)\n"
            "0\t4\t2\tf\t=E$1&D3\n");
  EXPECT_EQ(CommandOutput("/usr/bin/python3 '" STROVIX_XLSX_TEST_DIR "/openpyxl_values.py' '" + path + "' 2>&1 | tail -n +2"),
            "S1!B1\t1\nS1!C1\t2\nS1!D1\t10\nS1!E1\t'plain'\nS1!B2\t3\nS1!C2\t44\nS1!E2\t'x2'\n"
            "S1!B3\t5\nS1!E3\t'x3'\n");
}

TEST(ReadXLSX, FormulaShifterMovesRelativeReferencesOnly) {
  const struct {
    const char* Text;
    int Dc, Dr;
    const char* Want;
  } cases[] = {
      {"A1*2", 0, 1, "A2*2"},
      {"$A$1+A$1+$A1", 1, 1, "$A$1+B$1+$A2"},
      {"SUM(A1:B2)", 2, 0, "SUM(C1:D2)"},
      {"SUM(A:A)+SUM(1:2)", 1, 1, "SUM(B:B)+SUM(2:3)"},
      {"LOG10(A1)", 0, 1, "LOG10(A2)"},
      {"\"A1\"&A1", 0, 1, "\"A1\"&A2"},
      {"'Sheet A1'!A1+Sheet2!B2", 1, 0, "'Sheet A1'!B1+Sheet2!C2"},
      {"Table1[[#This Row],[A1]]+A1", 0, 1, "Table1[[#This Row],[A1]]+A2"},
      {"1E5+A1+1.5", 0, 1, "1E5+A2+1.5"},
      {"A1-1", 0, -1, "#REF!-1"},
      {"SUM(A1:B2)", -1, 0, "SUM(#REF!)"},
      {"XFD1", 1, 0, "#REF!"},
      {"A1048576", 0, 1, "#REF!"},
      {"TRUE+A1", 0, 0, "TRUE+A1"},
  };
  std::string out;
  for (const auto& c : cases) {
    ShiftA1Formula(c.Text, c.Dc, c.Dr, out);
    EXPECT_EQ(out, c.Want) << c.Text;
  }
}

TEST(ReadXLSX, ArrayFormulaMembersPointAtTheirMaster) {
  TPackage p;
  p.Sheets = {"<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A3\">B1:B3*2</f><v>2</v></c></row>"
              "<row r=\"2\"><c r=\"A2\"><v>4</v></c></row><row r=\"3\"><c r=\"A3\"><v>6</v></c></row>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  TXLSCellMMU& cells = m.Cells();
  TXLSCellItem item;
  ASSERT_TRUE(cells.FindCell(0, 0, item));
  cells.LoadFormula(item);
  EXPECT_EQ(cells.FormulaHelper().FormulaType, xcftArray);
  EXPECT_EQ(cells.FormulaHelper().GetRef(), "A1:A3");
  ASSERT_TRUE(cells.FindCell(0, 2, item));
  cells.LoadFormula(item);
  EXPECT_EQ(cells.FormulaHelper().FormulaType, xcftArrayChild);
  EXPECT_EQ(cells.FormulaHelper().ParentRow, 0);
  EXPECT_EQ(cells.FormulaHelper().GetFloatResult(), 6);
}

// ---------------------------------------------------------------------------
// Styles and shared strings

TEST(ReadXLSX, StylesAndSharedStrings) {
  TPackage p;
  p.Styles = "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
             "<fonts><font><sz val=\"10\"/><name val=\"Arial\"/></font>"
             "<font><b/><u/><sz val=\"11\"/><color rgb=\"FFFF0000\"/><name val=\"Calibri\"/></font></fonts>"
             "<fills><fill><patternFill/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
             "<fill><gradientFill degree=\"90\"><stop position=\"0\"><color theme=\"1\"/></stop>"
             "<stop position=\"1\"><color indexed=\"10\"/></stop></gradientFill></fill></fills>"
             "<borders><border diagonalUp=\"1\" diagonalDown=\"1\"><left style=\"thin\"/></border></borders>"
             "<cellStyleXfs><xf/></cellStyleXfs>"
             "<cellXfs><xf/><xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" applyFont=\"1\">"
             "<alignment horizontal=\"center\" wrapText=\"1\"/></xf></cellXfs>"
             "<cellStyles><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "<colors><indexedColors><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF112233\"/></indexedColors></colors>";
  // The second item is rich with a first run without properties; the third
  // run's font (Arial 12 italic) is not in the styles part.
  p.SharedStrings = "<si><t>plain</t></si><si><r><t>ab</t></r><r><rPr><b/><u/><sz val=\"11\"/>"
                    "<color rgb=\"FFFF0000\"/><rFont val=\"Calibri\"/></rPr><t>cd</t></r>"
                    "<r><rPr><i/><sz val=\"12\"/><rFont val=\"Arial\"/></rPr><t>ef</t></r></si><si><t>z</t></si>";
  p.Sheets = {"<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>1</v></c></row>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  TWbDataStyleSheet& ss = m.Manager.StyleSheet();
  EXPECT_EQ(ss.Fonts().GetItems(0)->GetName(), "Arial");
  EXPECT_EQ(ss.Fonts().GetItems(0)->GetSize(), 10);
  const TWbFont& f1 = *ss.Fonts().GetItems(1);
  EXPECT_EQ(f1.GetStyle(), xfsBold);
  EXPECT_EQ(f1.GetUnderline(), xulSingle);
  EXPECT_EQ(f1.GetColor().ARGB, 0xFFFF0000u);
  EXPECT_EQ(ss.Fills().GetItems(1)->GetPatternType(), efpGray125);
  ASSERT_TRUE(ss.Fills().GetItems(2)->GetIsGradient());
  EXPECT_EQ(ss.Fills().GetItems(2)->GetGradient()->Stops.Count(), 2);
  EXPECT_EQ(ss.Borders().GetItems(0)->GetOptions() & 3, 3);
  const TWbXF& xf = *ss.XFs().GetItems(1);
  EXPECT_EQ(xf.GetNumberFormat()->GetValue(), "0.000");
  EXPECT_EQ(xf.GetFont(), ss.Fonts().GetItems(1));
  EXPECT_EQ(xf.Alignment().Horizontal, 2);
  EXPECT_EQ(xf.Alignment().Options & 1, 1);
  EXPECT_EQ(xf.GetApply(), 0x02);
  // The file's indexed colours are this model's palette.
  EXPECT_EQ(m.Manager.Palette().Colors[1], 0x332211u);
  EXPECT_EQ(ss.IndexColors().Count(), 2);

  TWbDataSST& sst = m.Manager.SST();
  ASSERT_EQ(sst.Count(), 3);
  EXPECT_EQ(sst.GetItemText(0), "plain");
  const TXLSString* rich = sst.GetItems(1);
  EXPECT_EQ(TWbDataSST::ItemText(rich), "abcdef");
  ASSERT_EQ(TWbDataSST::ItemRunCount(rich), 2);
  EXPECT_EQ(TWbDataSST::ItemRun(rich, 0).Index, 2);
  EXPECT_EQ(TWbDataSST::ItemRun(rich, 0).Font, ss.Fonts().GetItems(1));
  // The missing run font was added rather than failing the read.
  const TWbFont* added = TWbDataSST::ItemRun(rich, 1).Font;
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetName(), "Arial");
  EXPECT_EQ(added->GetStyle(), xfsItalic);
  EXPECT_EQ(ss.Fonts().Count(), 3);
  EXPECT_EQ(CellLine(m, 0, 0, 0), "s abcdef");
}

namespace {
// The package read into a model and written back, saved under the name;
// answers the copy's path.
std::string WrittenBack(const std::string& bytes, const std::string& name) {
  TModel m;
  ReadBytes(m, bytes);
  TMemoryStream out;
  TXLSWriteXLSX writer(&m.Manager, nullptr);
  m.Manager.BeforeWrite();
  writer.Write(out);
  const std::string file = MakeTestDir("xlsx-written-back") + "/" + name;
  EXPECT_EQ(UFileIO::ReplaceFileBytes(file, std::string(out.View())), 0);
  return file;
}

// What openpyxl prints of the file's first sheet as "s" after the script.
std::string OpenpyxlSheet(const std::string& file, const std::string& script) {
  std::string out;
  EXPECT_EQ(CaptureOutput("/usr/bin/python3 -W ignore -c 'import sys, openpyxl\n"
                          "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n" + script + "' '" + file + "' 2>&1",
                          out),
            0)
      << out;
  return out;
}

} // namespace

// A pattern fill that names no colours keeps none: the readers' own, black
// on white, show the pattern (before, both were read as white and written
// so, and the pattern vanished). One colour named keeps the other unnamed.
TEST(ReadXLSX, APatternFillWithoutColoursKeepsNone) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  TPackage p;
  p.Styles = "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
             "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
             "<fill><patternFill patternType=\"darkGray\"/></fill>"
             "<fill><patternFill patternType=\"lightGrid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill></fills>"
             "<borders><border/></borders><cellXfs><xf/><xf fillId=\"2\"/><xf fillId=\"3\"/></cellXfs>";
  p.Sheets = {"<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"2\"><v>2</v></c></row>"};
  const std::string copy = WrittenBack(p.Bytes(), "fills.xlsx");
  std::string bytes;
  ASSERT_EQ(UFileIO::ReadFileBytes(copy, bytes), 0);
  const std::string styles = Tight(Unzip(bytes).at("xl/styles.xml"));
  EXPECT_NE(styles.find("<fill><patternFill patternType=\"darkGray\"/></fill>"), std::string::npos) << styles;
  // openpyxl gives an absent colour as its own default, 00000000.
  EXPECT_EQ(OpenpyxlSheet(copy, "for c in (s[\"A1\"], s[\"B1\"]): print(c.fill.patternType, c.fill.fgColor.rgb, "
                                "c.fill.bgColor.rgb)\n"),
            "darkGray 00000000 00000000\nlightGrid FFFF0000 00000000\n");
  TModel again;
  ReadBytes(again, bytes);
  TWbDataStyleSheet& ss = again.Manager.StyleSheet();
  TXLSCellItem item;
  ASSERT_TRUE(again.Cells().FindCell(0, 0, item));
  const TWbFill& fill = *ss.XFs().GetItems(TXLSCellMMU::GetXF(item))->GetFill();
  EXPECT_EQ(fill.GetPatternType(), efpDarkGray);
  EXPECT_EQ(fill.GetFgColor().ColorType, wctUnassigned);
  EXPECT_EQ(fill.GetBgColor().ColorType, wctUnassigned);
}

// A style list's item given in alternate forms (mc:AlternateContent: a
// Choice for readers of a newer namespace, a Fallback for the others) is one
// item: the Fallback's, as this reader reads no newer namespace, so the
// items after it keep their indexes. Before, both forms were read and every
// later index named the item before it.
TEST(ReadXLSX, AStyleItemInAlternateFormsIsReadOnce) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  TPackage p;
  p.Styles =
      "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
      "<mc:Choice xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" Requires=\"x14ac\">"
      "<font><b/><sz val=\"11\"/><name val=\"Choice\"/><x14ac:extra/></font></mc:Choice>"
      "<mc:Fallback><font><i/><sz val=\"11\"/><name val=\"Fallback\"/></font></mc:Fallback></mc:AlternateContent>"
      "<font><sz val=\"12\"/><name val=\"After\"/></font></fonts>"
      "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders><border/></borders><cellXfs><xf/><xf fontId=\"1\"/><xf fontId=\"2\"/></cellXfs>";
  p.Sheets = {"<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"2\"><v>2</v></c></row>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  TWbFonts& fonts = m.Manager.StyleSheet().Fonts();
  ASSERT_EQ(fonts.Count(), 3);
  EXPECT_EQ(fonts.GetItems(1)->GetName(), "Fallback");
  EXPECT_EQ(fonts.GetItems(1)->GetStyle(), xfsItalic);
  EXPECT_EQ(fonts.GetItems(2)->GetName(), "After");
  const std::string copy = WrittenBack(p.Bytes(), "alternate.xlsx");
  EXPECT_EQ(OpenpyxlSheet(copy, "for c in (s[\"A1\"], s[\"B1\"]): print(c.font.name, c.font.i, c.font.sz)\n"),
            "Fallback True 11.0\nAfter False 12.0\n");
}

// ---------------------------------------------------------------------------
// Damaged input fails with a message, and nothing of it stays open.

TEST(ReadXLSX, IndexesOutOfRangeFailTheRead) {
  const struct {
    std::string Sheet, Message;
  } cases[] = {
      {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>", "List index out of bounds (5)"},
      {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>", "List index out of bounds (-1)"},
      {"<row r=\"1048577\"><c><v>1</v></c></row>", "Row number 1048577 out of range"},
      {"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "Invalid cell reference \"XFE1\""},
      {"<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>", "Invalid cell reference \"1A\""},
      {"<worksheet xmlns=\"" + Main + "\"><sheetData/><conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" "
       "dxfId=\"4\" priority=\"1\"><formula>1</formula></cfRule></conditionalFormatting></worksheet>",
       "List index out of bounds (4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sheet);
    TPackage p;
    p.SharedStrings = "<si><t>only</t></si>";
    p.Sheets = {c.Sheet};
    TModel m;
    EXPECT_EQ(ReadErrorOf(m, p.Bytes()), c.Message);
    EXPECT_EQ(m.Data().Package().State, 0);
  }
}

TEST(ReadXLSX, DamagedPackagesFailWithAMessage) {
  TPackage p;
  p.Sheets = {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"};
  const std::string good = p.Bytes();
  {
    TModel m;
    ASSERT_EQ(ReadErrorOf(m, good), "(no error)");
  }
  // Cut anywhere: never a crash; a message, or (when only the archive's
  // directory end is lost) the whole content.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    SCOPED_TRACE(cut);
    TModel m;
    const std::string error = ReadErrorOf(m, good.substr(0, cut));
    EXPECT_EQ(m.Data().Package().State, 0);
    if (error == "(no error)") EXPECT_EQ(CellLine(m, 0, 0, 0), "n 1");
    else EXPECT_FALSE(error.empty());
  }
  const struct {
    std::string Name, From, To;
  } damages[] = {
      {"sheet part missing", "xl/worksheets/sheet1.xml", "xl/worksheets/sheetX.xml"},
      {"workbook part missing", "xl/workbook.xml", "xl/workbooX.xml"},
      {"not a ZIP archive", "PK", "QK"},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.Name);
    std::string bytes = good;
    // Stored names appear twice (local header and directory); replace all.
    for (size_t at = bytes.find(d.From); at != std::string::npos; at = bytes.find(d.From, at + d.To.size()))
      bytes.replace(at, d.From.size(), d.To);
    TModel m;
    const std::string error = ReadErrorOf(m, bytes);
    EXPECT_NE(error, "(no error)");
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(m.Data().Package().State, 0);
  }
  // XML that ends inside a tag.
  TPackage bad;
  bad.Sheets = {"<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><"};
  TModel m;
  EXPECT_EQ(ReadErrorOf(m, bad.Bytes()), "Unexcpected end of file in XML");
  EXPECT_EQ(m.Data().Package().State, 0);
}

TEST(ReadXLSX, WorksheetSettingsAndSheetOrder) {
  TPackage p;
  p.Sheets = {"<worksheet xmlns=\"" + Main + "\" xmlns:r=\"" + OfficeRel.substr(0, OfficeRel.size() - 1) + "\">"
              "<sheetPr codeName=\"Code\"><tabColor rgb=\"FF00FF00\"/></sheetPr><dimension ref=\"A1:C4\"/>"
              "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
              "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"B3\" sqref=\"B3 C4:D5\"/>"
              "</sheetView><sheetView workbookViewId=\"1\"/></sheetViews>"
              "<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"3\" width=\"12.5\" customWidth=\"1\"/></cols>"
              "<sheetData><row r=\"2\" ht=\"15\" customHeight=\"1\" hidden=\"1\"><c r=\"A2\"><v>1</v></c></row></sheetData>"
              "<mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"E5\"/></mergeCells>"
              "<hyperlinks><hyperlink ref=\"C1\" location=\"S1!A1\" display=\"go\"/></hyperlinks>"
              "<pageMargins left=\"1\" right=\"1\" top=\"2\" bottom=\"2\" header=\"0.5\" footer=\"0.5\"/>"
              "<pageSetup paperSize=\"9\" orientation=\"landscape\"/>"
              "<headerFooter><oddHeader>&amp;CTitle</oddHeader></headerFooter>"
              "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"5\" max=\"16383\" man=\"1\"/></rowBreaks>"
              "</worksheet>",
              "<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  ASSERT_EQ(m.Manager.Worksheets().Count(), 2);
  TWbDataWorksheet& s = *m.Manager.Worksheets().GetItems(0);
  EXPECT_EQ(s.Name, "S1");
  EXPECT_EQ(s.SheetPr.CodeName, "Code");
  EXPECT_EQ(s.SheetPr.TabColor.ARGB, 0xFF00FF00u);
  ASSERT_EQ(s.SheetViews().Count(), 2);
  EXPECT_EQ(s.SheetViews().GetItems(0)->Pane.TopLeftCell.Row, 1);
  EXPECT_EQ(s.SheetViews().GetItems(0)->Selections.GetItems(0)->Sqref.Count(), 2);
  ASSERT_EQ(s.Columns().Count(), 1);
  EXPECT_EQ(s.Columns().GetItems(0)->Max, 2);
  EXPECT_EQ(s.Columns().GetItems(0)->Width, 12.5);
  const TXLSRowHeader header = *s.Cells().GetRowHeader(1);
  EXPECT_EQ(header.Height, 300);
  EXPECT_EQ(header.Flags, XLSRowFlag::Hidden | XLSRowFlag::CustomHeight);
  ASSERT_EQ(s.MergedCells()->Count(), 2);
  EXPECT_EQ(s.MergedCells()->GetItems(1)->AsText(), "E5");
  ASSERT_EQ(s.Hyperlinks()->Count(), 1);
  EXPECT_EQ(s.Hyperlinks()->GetItems(0)->GetAddress(), "");
  EXPECT_EQ(s.Hyperlinks()->GetItems(0)->Location, "S1!A1");
  EXPECT_EQ(s.PageMargins.Top, 2);
  EXPECT_EQ(s.PageSetup.PaperSize, 9u);
  EXPECT_EQ(s.PageSetup.Orientation, 2);
  EXPECT_EQ(s.HeaderFooter.OddHeader, "&CTitle");
  ASSERT_EQ(s.RowBreaks.Count(), 1);
  EXPECT_EQ(s.RowBreaks.GetItems(0)->Id, 5u);
  EXPECT_EQ(s.Cells().Dimension().AsRefStr(), "A1:C4");
  EXPECT_EQ(CellLine(m, 1, 0, 0), "n 2");
}

namespace {
// A sheet whose extension list holds an entry nested depth elements deep.
std::string NestedExtensionPackage(int depth) {
  std::string sheet = "<worksheet xmlns=\"" + Main + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                      "</sheetData><extLst><ext uri=\"{N}\">";
  sheet.reserve(sheet.size() + static_cast<std::size_t>(depth) * 7 + 40);
  for (int i = 0; i < depth; ++i) sheet += "<a>";
  for (int i = 0; i < depth; ++i) sheet += "</a>";
  sheet += "</ext></extLst></worksheet>";
  TPackage p;
  p.Sheets = {sheet};
  return p.Bytes();
}

// The package read as the workbook fileName in a bounded child (30 seconds,
// 256 MB more): the error; without one and with a text given, the workbook
// written back and how often its first sheet holds the text, "written N".
std::string BoundedRead(const std::string& package, const std::string& fileName, const std::string& text = "") {
  return InBoundedChild(30, uint64_t{256} << 20, [&] {
    TModel m;
    m.Manager.FileName = fileName;
    std::string error = ReadErrorOf(m, package);
    if (error != "(no error)" || text.empty()) return error;
    TMemoryStream out;
    TXLSWriteXLSX writer(&m.Manager, nullptr);
    m.Manager.BeforeWrite();
    writer.Write(out);
    const std::string sheet = Unzip(std::string(out.View())).at("xl/worksheets/sheet1.xml");
    std::size_t written = 0;
    for (std::size_t at = 0; (at = sheet.find(text, at)) != std::string::npos; ++at) ++written;
    return "written " + std::to_string(written);
  });
}
} // namespace

// An extension-list entry is kept as read, one node a level: a small file
// nested millions deep took gigabytes. Nesting up to the bound is kept and
// written back; deeper, the workbook is refused at once, naming the part and
// the workbook, in bounded time and memory.
TEST(ReadXLSX, KeptContentNestedPastTheBoundIsRefusedNamingThePart) {
  const struct {
    int Depth;
    std::string Error;
  } cases[] = {
      // What is kept is written back whole, the innermost as <a/>.
      {256, "written 255"},
      {257, "Elements nested deeper than 256 levels cannot be kept in \"xl/worksheets/sheet1.xml\" of "
            "\"/data/nested.xlsx\""},
      {2000000, "Elements nested deeper than 256 levels cannot be kept in \"xl/worksheets/sheet1.xml\" of "
                "\"/data/nested.xlsx\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Depth);
    EXPECT_EQ(BoundedRead(NestedExtensionPackage(c.Depth), "/data/nested.xlsx", "<a>"), c.Error);
  }
}

// Kept content is bounded in breadth as in depth: deflate packs ten million
// sibling elements of an extension entry into forty kilobytes, and each took
// a node once read (gigabytes, and the read went on). The elements kept
// across the parts of one read are bounded by the file's size, as the shared
// strings are; up to the bound they are kept and written back, past it the
// workbook is refused, naming the part that went past and the workbook, in
// bounded time and memory.
TEST(ReadXLSX, KeptContentPastWhatTheFileSizeAllowsIsRefusedNamingThePart) {
  std::string fixture;
  ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/xlsx/wide-extension.xlsx", fixture), 0);
  const int64_t floor = TXLSReadXLSX::KeptElementsCap(0);
  const auto repeated = [](const char* element, int64_t count) {
    std::string out;
    for (int64_t i = 0; i < count; ++i) out += element;
    return out;
  };
  // A sheet whose extension entry holds siblings <a/>, and styles whose one
  // differential format holds a font of bold flags <b/> (the font counts too).
  const auto package = [&](int64_t siblings, int64_t flags) {
    TPackage p;
    p.Sheets = {"<worksheet xmlns=\"" + Main + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                "<extLst><ext uri=\"{W}\">" + repeated("<a/>", siblings) + "</ext></extLst></worksheet>"};
    if (flags > 0) p.Styles = "<dxfs count=\"1\"><dxf><font>" + repeated("<b/>", flags) + "</font></dxf></dxfs>";
    return p.Bytes();
  };
  const auto refusal = [](int64_t cap, const char* part) {
    return "More than " + std::to_string(cap) + " elements to keep, too many for the file's size, in \"" + part +
           "\" of \"/data/wide.xlsx\"";
  };
  const struct {
    const char* Name;
    std::string Package;
    std::string Result;
  } cases[] = {
      {"as many as the floor in one entry", package(floor, 0), "written " + std::to_string(floor)},
      {"as many as the floor across two parts", package(floor / 2, floor / 2 - 1), "written " + std::to_string(floor / 2)},
      {"one past the floor in one entry", package(floor + 1, 0), refusal(floor, "xl/worksheets/sheet1.xml")},
      {"one past the floor in a differential format", package(0, floor), refusal(floor, "xl/styles.xml")},
      {"one past the floor across two parts", package(floor / 2, floor / 2), refusal(floor, "xl/worksheets/sheet1.xml")},
      {"10,000,000 in forty kilobytes", fixture,
       refusal(TXLSReadXLSX::KeptElementsCap(static_cast<int64_t>(fixture.size())), "xl/worksheets/sheet1.xml")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(BoundedRead(c.Package, "/data/wide.xlsx", "<a/>"), c.Result);
  }
}

// Deflate packs millions of empty shared strings into a few hundred
// kilobytes, and each cost memory once read: a small file took gigabytes and
// minutes. The strings are bounded by the file's size (with a floor for small
// files); past the bound the workbook is refused, naming the part and the
// workbook, in bounded time and memory.
TEST(ReadXLSX, SharedStringsPastWhatTheFileSizeAllowsAreRefusedNamingThePart) {
  std::string fixture;
  ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/xlsx/many-shared-strings.xlsx", fixture), 0);
  const auto package = [](int64_t strings) {
    TPackage p;
    p.Sheets = {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"};
    p.SharedStrings.reserve(static_cast<std::size_t>(strings) * 13);
    for (int64_t i = 0; i < strings; ++i) p.SharedStrings += "<si><t/></si>";
    return p.Bytes();
  };
  const auto refusal = [](int64_t cap) {
    return "More than " + std::to_string(cap) + " shared strings, too many for the file's size, in "
           "\"xl/sharedStrings.xml\" of \"/data/strings.xlsx\"";
  };
  const int64_t floor = TXLSReadXLSX::MinSharedStringsCap;
  const struct {
    const char* Name;
    std::string Package;
    std::string Error;
  } cases[] = {
      {"as many as the floor", package(floor), "(no error)"},
      {"one past the floor", package(floor + 1), refusal(floor)},
      {"10,000,000 in a quarter of a megabyte", fixture,
       refusal(TXLSReadXLSX::SharedStringsCap(static_cast<int64_t>(fixture.size())))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(BoundedRead(c.Package, "/data/strings.xlsx"), c.Error);
  }
}

// One shared formula of thousands of characters over tens of thousands of
// cells is a few hundred kilobytes of file; a copy of the text per member
// took hundreds of megabytes (gigabytes for a million). The members share
// their master's text: the export's road (read, a sheet inserted, written
// back) costs about what the file holds, and the part written gives the
// formula once again.
TEST(ReadXLSX, LongSharedFormulaOverManyCellsCostsWhatTheFileHolds) {
  constexpr int rows = 50000;
  std::string text;
  while (text.size() < 8000) text += "B1*$C$1+";
  text += "D$1";
  std::string sheet;
  sheet.reserve(static_cast<std::size_t>(rows) * 48 + text.size() + 100);
  sheet += "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A" + std::to_string(rows) + "\" si=\"0\">" + text +
           "</f><v>1</v></c></row>";
  for (int r = 2; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><f t=\"shared\" si=\"0\"/><v>" + n + "</v></c></row>";
  }
  TPackage p;
  p.Sheets = {sheet};
  const std::string package = p.Bytes();
  ASSERT_LT(package.size(), 1u << 20);
  EXPECT_EQ(InBoundedChild(60, uint64_t{256} << 20,
                           [&] {
                             TTestBook book;
                             try {
                               ReadXlsx(book, package);
                             } catch (const std::exception& e) {
                               return std::string(e.what());
                             }
                             book.Insert(0, 1);
                             book.GetItems(0)->SetAsFloat(0, 0, 1);
                             const std::string last = book.GetItems(1)->GetAsFormula(0, rows - 1);
                             const std::string written = WriteXlsx(book);
                             if (written.size() > package.size() * 2) return "written " + std::to_string(written.size());
                             std::string members, master = " no master";
                             for (const auto& [name, bytes] : Unzip(written)) {
                               const std::string part = Tight(bytes);
                               if (part.find("<f t=\"shared\" ref=\"A1:A50000\" si=\"0\">" + text + "</f>") != std::string::npos)
                                 master = " master in " + name;
                               std::size_t n = 0;
                               for (std::size_t at = 0; (at = part.find("<f t=\"shared\" si=\"0\"/>", at)) != std::string::npos; ++at) ++n;
                               if (n) members += " " + std::to_string(n);
                             }
                             return last.substr(0, 18) + members + master;
                           }),
            "B50000*$C$1+B50000 49999 master in xl/worksheets/sheet2.xml");
}

// ---------------------------------------------------------------------------
// Read, replace one sheet, write: the other sheets keep their parts.

TEST(ReadXLSX, ReplacingOneSheetKeepsTheOthersWithTheirParts) {
  const std::string path = std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/xlsxwriter-features.xlsx";
  std::string original;
  ASSERT_EQ(UFileIO::ReadFileBytes(path, original), 0);
  const auto before = Unzip(original);

  TModel m;
  ReadBytes(m, original);
  TWbDataWorksheets& sheets = m.Manager.Worksheets();
  ASSERT_EQ(sheets.Count(), 3);
  EXPECT_TRUE(sheets.GetItems(2)->IsChartsheet);
  // The export replaces "Other Sheet" and moves "Report" after it, so that
  // positions and relationship ids no longer agree.
  sheets.Delete(1);
  TWbDataWorksheet* fresh = sheets.Insert(0);
  fresh->SetName("Other Sheet");
  fresh->Cells().StoreString(0, 0, "replaced", 0);
  fresh->Cells().StoreFloat(1, 0, 42, 0);
  TMemoryStream out;
  {
    TXLSWriteXLSX writer(&m.Manager, nullptr);
    m.Manager.BeforeWrite();
    writer.Write(out);
  }
  const std::string written(out.View());
  const auto after = Unzip(written);

  // The report, now the second sheet, keeps its drawing with its chart and
  // its page setup; the ids its XML uses lead to the same parts as before.
  // Its comments with their shapes and its table are written from the model.
  const std::string sheet = after.at("xl/worksheets/sheet2.xml");
  const std::string rels = after.at("xl/worksheets/_rels/sheet2.xml.rels");
  const std::string oldRels = before.at("xl/worksheets/_rels/sheet1.xml.rels");
  for (const char* target : {"../drawings/drawing1.xml"}) {
    SCOPED_TRACE(target);
    auto idOf = [&](const std::string& text) {
      const size_t t = text.find(std::string("Target=\"") + target + "\"");
      if (t == std::string::npos) return std::string("(missing)");
      const size_t start = text.rfind("<Relationship", t);
      const size_t id = text.find("Id=\"", start);
      return text.substr(id + 4, text.find('"', id + 4) - id - 4);
    };
    EXPECT_EQ(idOf(rels), idOf(oldRels));
  }
  EXPECT_NE(sheet.find("<drawing r:id=\"" ), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<legacyDrawing r:id="), std::string::npos);
  EXPECT_NE(sheet.find("<tablePart r:id="), std::string::npos);
  EXPECT_NE(sheet.find("orientation=\"landscape\""), std::string::npos);
  // The link into the workbook stays one: a location, no outside target.
  EXPECT_NE(sheet.find("<hyperlink ref=\"A8\" location=\"&apos;Other Sheet&apos;!A1\" display=\"to other\""), std::string::npos)
      << sheet;
  EXPECT_EQ(rels.find("TargetMode=\"External\""), std::string::npos) << rels;
  EXPECT_NE(sheet.find("paperSize=\"9\""), std::string::npos);
  // A kept part's own relationships come back with the ids its XML uses.
  EXPECT_NE(after.at("xl/drawings/_rels/drawing1.xml.rels").find("Target=\"../charts/chart1.xml\" Type=\"" + OfficeRel +
                                                                  "chart\" Id=\"rId1\""),
            std::string::npos);
  for (const char* part : {"xl/drawings/drawing1.xml", "xl/charts/chart1.xml",
                           "xl/drawings/drawing2.xml", "xl/charts/chart2.xml", "xl/theme/theme1.xml"}) {
    SCOPED_TRACE(part);
    ASSERT_TRUE(after.count(part));
    EXPECT_EQ(after.at(part), before.at(part));
  }
  EXPECT_NE(rels.find("Target=\"../tables/table1.xml\""), std::string::npos) << rels;
  const std::string& table = after.at("xl/tables/table1.xml");
  for (const char* text : {"id=\"1\" name=\"Table1\" displayName=\"Table1\" ref=\"F1:G4\" totalsRowShown=\"0\"",
                           "<autoFilter ref=\"F1:G4\"", "<tableColumn id=\"1\" name=\"X\"", "<tableColumn id=\"2\" name=\"Y\"",
                           "<tableStyleInfo name=\"TableStyleMedium9\" showRowStripes=\"1\""})
    EXPECT_NE(table.find(text), std::string::npos) << text << "\n" << table;
  // The comments and their drawing are the package's first of their kinds,
  // whatever the sheet's number.
  EXPECT_NE(rels.find("Target=\"../comments1.xml\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"../drawings/vmlDrawing1.vml\""), std::string::npos) << rels;
  EXPECT_EQ(after.count("xl/comments2.xml") + after.count("xl/drawings/vmlDrawing2.vml"), 0u);
  ASSERT_EQ(after.count("xl/comments1.xml"), 1u);
  EXPECT_NE(after.at("xl/comments1.xml").find("<comment ref=\"A2\" authorId=\"0\" >"), std::string::npos);
  // The comment's shape as it was read: its place, size and anchor.
  const std::string& oldVml = before.at("xl/drawings/vmlDrawing1.vml");
  const std::string& newVml = after.at("xl/drawings/vmlDrawing1.vml");
  for (const char* text : {"style=\"position:absolute;margin-left:109.5pt;margin-top:7.5pt;width:96pt;height:55.5pt;"
                           "z-index:1;visibility:hidden\"",
                           "<x:Anchor>1, 15, 0, 10, 3, 15, 4, 4</x:Anchor>", "<x:Row>1</x:Row>", "<x:Column>0</x:Column>"}) {
    EXPECT_NE(oldVml.find(text), std::string::npos) << text;
    EXPECT_NE(newVml.find(text), std::string::npos) << text << "\n" << newVml;
  }
  // The chartsheet still leads to its drawing.
  EXPECT_NE(after.at("xl/chartsheets/sheet3.xml").find("<drawing r:id="), std::string::npos);
  EXPECT_NE(after.at("xl/chartsheets/_rels/sheet3.xml.rels").find("../drawings/drawing2.xml"), std::string::npos);

  // openpyxl sees the new sheet, the report's values, comments and table, and the chartsheet.
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  const std::string dir = MakeTestDir("read-replace-write");
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/out.xlsx", written), 0);
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/check.py",
                                      "import sys, openpyxl\n"
                                      "a = openpyxl.load_workbook(sys.argv[1])\n"
                                      "b = openpyxl.load_workbook(sys.argv[2])\n"
                                      "assert a.sheetnames == ['Other Sheet', 'Report', 'Chart1'], a.sheetnames\n"
                                      "assert a['Other Sheet']['A1'].value == 'replaced'\n"
                                      "assert a['Other Sheet']['B1'].value == 42\n"
                                      "ra, rb = a['Report'], b['Report']\n"
                                      "va = [[c.value for c in r] for r in ra.iter_rows()]\n"
                                      "vb = [[c.value for c in r] for r in rb.iter_rows()]\n"
                                      "assert va == vb, (va, vb)\n"
                                      "ca = {c.coordinate: c.comment.text for r in ra.iter_rows() for c in r if c.comment}\n"
                                      "cb = {c.coordinate: c.comment.text for r in rb.iter_rows() for c in r if c.comment}\n"
                                      "assert ca == cb and ca, (ca, cb)\n"
                                      "assert sorted(ra.tables.keys()) == sorted(rb.tables.keys()) and ra.tables\n"
                                      "assert [c.title for c in a.chartsheets] == ['Chart1']\n"
                                      "assert ra.page_setup.orientation == 'landscape'\n"),
            0);
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + dir + "/check.py' '" + dir + "/out.xlsx' '" + path + "'").c_str()), 0);
}

namespace {
// A fixture of tests/data/xlsx read, a sheet added as an export adds one, and
// written again: the copy's bytes; the fixture's own go to original.
std::string CopyWithASheetAdded(const std::string& package) {
  TModel m;
  ReadBytes(m, package);
  m.Manager.Worksheets().Add(-1)->SetName("Added");
  TMemoryStream out;
  TXLSWriteXLSX writer(&m.Manager, nullptr);
  m.Manager.BeforeWrite();
  writer.Write(out);
  return std::string(out.View());
}

std::string CopyWithASheetAdded(const std::string& fixture, std::string& original) {
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/xlsx/" + fixture, original), 0) << fixture;
  return CopyWithASheetAdded(original);
}

// The package with blanks around the "=" of every attribute of its XML
// parts, in the forms XML allows: a blank, a tab, a line break.
std::string WithBlanksAroundEquals(const std::string& package) {
  std::vector<std::string> order;
  const auto parts = Unzip(package, &order);
  std::vector<std::pair<std::string, std::string>> entries;
  const char* const around[] = {" = ", "\t=", "=\r\n", " =\t"};
  for (const std::string& name : order) {
    std::string text = parts.at(name);
    if (name.ends_with(".xml") || name.ends_with(".rels")) {
      std::string spaced;
      int n = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\'')) spaced += around[n++ % 4];
        else spaced += text[i];
      }
      text = spaced;
    }
    entries.push_back({name, text});
  }
  return ZipOf(entries);
}
} // namespace

// Blanks around the "=" of an attribute are well-formed XML: the attribute
// keeps its name. A cell's type, the page margins and the content types of
// [Content_Types].xml read as without them, and a copy holds the same.
TEST(ReadXLSX, AttributesWithBlanksAroundTheirEqualsSignReadAsWithout) {
  TPackage p;
  p.SharedStrings = "<si><t>Hello</t></si>";
  p.Sheets = {"<worksheet xmlns=\"" + Main + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
              "<c r=\"B1\" t=\"b\"><v>1</v></c></row></sheetData>"
              "<pageMargins left=\"0.25\" right=\"0.5\" top=\"1.25\" bottom=\"1.5\" header=\"0.125\" footer=\"0.375\"/>"
              "</worksheet>"};
  const std::string spaced = WithBlanksAroundEquals(p.Bytes());
  ASSERT_NE(Unzip(spaced).at("xl/worksheets/sheet1.xml").find("<c r=\r\n\"A1\" t =\t\"s\">"), std::string::npos);
  TModel m;
  ReadBytes(m, spaced);
  EXPECT_EQ(CellLine(m, 0, 0, 0), "s Hello");
  EXPECT_EQ(CellLine(m, 0, 1, 0), "b 1");
  const TWbDataWorksheet& s = *m.Manager.Worksheets().GetItems(0);
  EXPECT_EQ(s.PageMargins.Left, 0.25);
  EXPECT_EQ(s.PageMargins.Right, 0.5);
  EXPECT_EQ(s.PageMargins.Top, 1.25);
  EXPECT_EQ(s.PageMargins.Bottom, 1.5);
  EXPECT_EQ(s.PageMargins.Header, 0.125);
  EXPECT_EQ(s.PageMargins.Footer, 0.375);

  // Parts kept as read keep the content types their Defaults and Overrides give.
  std::string original;
  const std::string copy = CopyWithASheetAdded("kept-part-types.xlsx", original);
  EXPECT_EQ(PartContentTypes(CopyWithASheetAdded(WithBlanksAroundEquals(original))), PartContentTypes(copy));

  // What a user sees of the copy: the text and the margins.
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  const std::string dir = MakeTestDir("blanks-around-equals");
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/copy.xlsx", CopyWithASheetAdded(spaced)), 0);
  std::string seen;
  EXPECT_EQ(CaptureOutput("/usr/bin/python3 -c 'import sys, openpyxl; s = openpyxl.load_workbook(sys.argv[1])[\"S1\"]; "
                          "m = s.page_margins; print(s[\"A1\"].value, s[\"B1\"].value, m.left, m.top, m.footer)' '" +
                              dir + "/copy.xlsx' 2>&1",
                          seen),
            0)
      << seen;
  EXPECT_EQ(seen, "Hello True 0.25 1.25 0.375\n");
}

namespace {
// What kept_elements.py prints of the package's kept elements.
std::string KeptElements(const std::string& package, const std::string& name) {
  const std::string file = MakeTestDir("kept-elements") + "/" + name;
  EXPECT_EQ(UFileIO::ReplaceFileBytes(file, package), 0);
  std::string listing;
  EXPECT_EQ(CaptureOutput("/usr/bin/python3 '" STROVIX_XLSX_TEST_DIR "/kept_elements.py' '" + file + "' 2>&1", listing), 0)
      << listing;
  return listing;
}

// The fixture's workbook with a sheet added: its kept elements are the
// original's, which hold the marker, and the relationships of its first sheet
// those given (the ones its kept elements name, leading where they led).
void ExpectKeptAsRead(const std::string& fixture, const std::string& marker,
                      std::initializer_list<const char*> relationships) {
  std::string original;
  const std::string copy = CopyWithASheetAdded(fixture, original);
  const std::string before = KeptElements(original, "original.xlsx");
  ASSERT_NE(before.find(marker), std::string::npos) << before;
  EXPECT_EQ(KeptElements(copy, "copy.xlsx"), before);
  const auto parts = Unzip(copy);
  const std::string& rels = parts.at("xl/worksheets/_rels/sheet1.xml.rels");
  for (const char* relationship : relationships)
    EXPECT_NE(rels.find(relationship), std::string::npos) << relationship << "\n" << rels;
}
} // namespace

// A kept extension-list entry keeps the namespace of its unprefixed elements
// wherever the default namespace was declared: on the extension list, on the
// entry, on the element itself, or nowhere (no namespace). openpyxl parses
// the copy; the entries' elements with their namespaces are the original's.
TEST(ReadXLSX, KeptExtensionEntriesKeepTheDefaultNamespaceOfTheirElements) {
  TPackage p;
  p.Sheets = {"<x:worksheet xmlns:x=\"" + Main + "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row>"
              "</x:sheetData><x:extLst xmlns=\"urn:on-list\">"
              "<x:ext uri=\"{A}\"><item v=\"1\"><sub/></item></x:ext>"
              "<x:ext uri=\"{B}\" xmlns=\"urn:on-entry\"><thing/></x:ext>"
              "<x:ext uri=\"{C}\"><own xmlns=\"urn:own\"><inner/></own><next/></x:ext>"
              "</x:extLst></x:worksheet>",
              "<x:worksheet xmlns:x=\"" + Main + "\"><x:sheetData/><x:extLst><x:ext uri=\"{D}\"><bare/></x:ext>"
              "</x:extLst></x:worksheet>"};
  const std::string original = p.Bytes();
  const std::string copy = CopyWithASheetAdded(original);
  const std::string dir = MakeTestDir("ext-default-namespace");
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/original.xlsx", original), 0);
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/copy.xlsx", copy), 0);
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  // The entries' elements; openpyxl opens the copy (the original, written
  // here without the workbook's content type, it would not).
  const auto entries = [&](const std::string& file, bool open) {
    std::string out;
    EXPECT_EQ(CaptureOutput("/usr/bin/python3 -W ignore -c 'import sys, zipfile, openpyxl, xml.etree.ElementTree as ET\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "for n in (1, 2):\n"
                            "  root = ET.fromstring(z.read(\"xl/worksheets/sheet%d.xml\" % n))\n"
                            "  for ext in root.iter(\"{" + Main + "}ext\"):\n"
                            "    print(ext.get(\"uri\"), \" \".join(e.tag for e in ext.iter()))\n"
                            "if sys.argv[2] == \"open\": print(openpyxl.load_workbook(sys.argv[1]).sheetnames)' '" +
                                file + "' " + (open ? "open" : "-") + " 2>&1",
                            out),
              0)
        << out;
    return out;
  };
  const std::string main = "{" + Main + "}ext";
  const std::string expected = "{A} " + main + " {urn:on-list}item {urn:on-list}sub\n"
                               "{B} " + main + " {urn:on-entry}thing\n"
                               "{C} " + main + " {urn:own}own {urn:own}inner {urn:on-list}next\n"
                               "{D} " + main + " bare\n";
  EXPECT_EQ(entries(dir + "/original.xlsx", false), expected);
  EXPECT_EQ(entries(dir + "/copy.xlsx", true), expected + "['S1', 'S2', 'Added']\n")
      << Unzip(copy).at("xl/worksheets/sheet1.xml") << Unzip(copy).at("xl/worksheets/sheet2.xml");
}

// Parts kept as read keep the content types the read package gave them, by
// a Default the writer does not know or by an Override, when a sheet is added
// (kept-part-types.xlsx, from make_kept_part_types.py).
TEST(ReadXLSX, KeptPartsKeepTheirContentTypes) {
  std::string original;
  const std::string copy = CopyWithASheetAdded("kept-part-types.xlsx", original);
  const auto before = PartContentTypes(original);
  const auto after = PartContentTypes(copy);
  for (const char* part : {"xl/media/image1.jpg", "xl/media/image2.gif", "xl/media/image3.svg",
                           "xl/embeddings/oleObject1.bin", "xl/embeddings/Book1.xlsx", "xl/customProperty1.bin",
                           "docProps/custom.xml", "xl/drawings/drawing1.xml"}) {
    SCOPED_TRACE(part);
    ASSERT_EQ(before.count(part), 1u);
    ASSERT_FALSE(before.at(part).empty());
    ASSERT_EQ(after.count(part), 1u);
    EXPECT_EQ(after.at(part), before.at(part));
  }
}

// The differential formats of conditional formats are written back exactly as
// read when a sheet is added: off flags, absent colours, their own number
// format id, a pattern without colours, alignment and protection as they
// were, and a data bar keeps its link to its extended half (cf-styles.xlsx,
// from make_cf_styles.py). openpyxl reads the same formats from both files.
TEST(ReadXLSX, ConditionalFormatStylesAreWrittenBackAsRead) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  std::string original;
  const std::string copy = CopyWithASheetAdded("cf-styles.xlsx", original);
  const std::string before = KeptElements(original, "original.xlsx");
  ASSERT_NE(before.find("b val=\"0\""), std::string::npos) << before;
  ASSERT_NE(before.find("ext|"), std::string::npos) << before;
  EXPECT_EQ(KeptElements(copy, "copy.xlsx"), before);
}

// A differential format that changes nothing keeps its place in the list,
// which the rules name by position: cf-styles.xlsx made into a package
// whose only format is an empty one, named by its one rule, is copied with
// a sheet added, and the copy reads back (ours and openpyxl) with the rule
// naming it.
TEST(ReadXLSX, AnEmptyDifferentialFormatKeepsItsPlace) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  std::string original;
  ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/xlsx/cf-styles.xlsx", original), 0);
  std::vector<std::string> order;
  auto parts = Unzip(original, &order);
  const auto replace = [](std::string& text, const std::string& from, const std::string& to, const std::string& by) {
    const std::size_t start = text.find(from), end = text.find(to, start);
    ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << from;
    text.replace(start, end - start, by);
  };
  replace(parts.at("xl/styles.xml"), "<dxfs", "</styleSheet>", "<dxfs count=\"1\"><dxf/></dxfs>");
  replace(parts.at("xl/worksheets/sheet1.xml"), "<conditionalFormatting", "</worksheet>",
          "<conditionalFormatting sqref=\"A1:A4\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
          "operator=\"greaterThan\"><formula>2</formula></cfRule></conditionalFormatting>");
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& name : order) entries.emplace_back(name, parts.at(name));
  const std::string copy = CopyWithASheetAdded(ZipOf(entries));

  const std::string styles = Unzip(copy).at("xl/styles.xml");
  const std::size_t dxfs = styles.find("<dxfs");
  ASSERT_NE(dxfs, std::string::npos) << styles;
  EXPECT_EQ(styles.substr(dxfs, styles.find("</dxfs>", dxfs) + 7 - dxfs), "<dxfs count=\"1\" >\r<dxf/>\r</dxfs>");
  TModel m;
  ASSERT_EQ(ErrorOf([&] { ReadBytes(m, copy); }), "(no error)");
  ASSERT_EQ(m.Manager.StyleSheet().DXFs().Count(), 1);
  const TWbConditionalFormattings& formats = *m.Manager.Worksheets().GetItems(0)->ConditionalFormats();
  ASSERT_EQ(formats.Count(), 1);
  EXPECT_EQ(formats.GetItems(0)->Rules.GetItems(0)->DxfId, 0);
  const std::string file = MakeTestDir("empty-dxf") + "/copy.xlsx";
  ASSERT_EQ(UFileIO::ReplaceFileBytes(file, copy), 0);
  std::string out;
  EXPECT_EQ(CaptureOutput("/usr/bin/python3 -W ignore -c 'import sys, openpyxl\n"
                          "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                          "for cf in ws.conditional_formatting:\n"
                          "  for rule in cf.rules: print(cf.sqref, rule.dxfId, rule.dxf is not None)' '" + file + "' 2>&1",
                          out),
            0)
      << out;
  EXPECT_EQ(out, "A1:A4 0 True\n");
}

// A differential format the model changes after the read is written from
// the model, not as it was read (with the number format's own id, and no
// protection where it named none); the formats it leaves alone are written
// as read. One change per case, on cf-styles.xlsx's formats.
TEST(ReadXLSX, DifferentialFormatsChangedThroughTheModelAreWrittenAsChanged) {
  struct TCase {
    const char* Name;
    int Dxf;
    std::function<void(TWbDXF&)> Change;
    const char* Written;  // in the changed format's element
  };
  TWbColor green;
  green.ColorType = wctRGB;
  green.ARGB = 0xFF00FF00;
  const std::vector<TCase> cases = {
      {"a font's style", 0, [](TWbDXF& d) { d.GetFont()->SetStyle(xfsBold); }, "<b/>"},
      {"a font made", 1, [](TWbDXF& d) { d.CreateFont()->SetName("Verdana"); }, "<name val=\"Verdana\" />"},
      {"a number format's code", 1, [](TWbDXF& d) { d.GetNumFmt()->SetValue("0.0"); },
       "<numFmt numFmtId=\"170\" formatCode=\"0.0\" />"},
      {"a fill's colour", 2, [&](TWbDXF& d) { d.GetFill()->SetFgColor(green); }, "<fgColor rgb=\"FF00FF00\" />"},
      {"a border line", 3, [](TWbDXF& d) { d.GetBorder()->Top().Style = cbsDouble; }, "<top style=\"double\" >"},
      {"the protection", 4, [](TWbDXF& d) { d.SetProtection(3); }, "<protection hidden=\"1\" />"},
  };
  std::string original;
  ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/xlsx/cf-styles.xlsx", original), 0);
  // The dxf elements of the styles part written after the change.
  const auto written = [&](const std::function<void(TWbDataStyleSheet&)>& change) {
    TModel m;
    ReadBytes(m, original);
    change(m.Manager.StyleSheet());
    TMemoryStream out;
    TXLSWriteXLSX writer(&m.Manager, nullptr);
    m.Manager.BeforeWrite();
    writer.Write(out);
    const std::string styles = Unzip(std::string(out.View())).at("xl/styles.xml");
    std::vector<std::string> dxfs;
    for (std::size_t at = styles.find("<dxf"); at != std::string::npos; at = styles.find("<dxf", at + 1)) {
      if (styles.compare(at, 5, "<dxfs") == 0) continue;
      const std::size_t tagEnd = styles.find('>', at);
      const std::size_t end = styles[tagEnd - 1] == '/' ? tagEnd + 1 : styles.find("</dxf>", at);
      dxfs.push_back(styles.substr(at, end - at));
    }
    return dxfs;
  };
  const std::vector<std::string> asRead = written([](TWbDataStyleSheet&) {});
  ASSERT_EQ(asRead.size(), 5u);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<std::string> after = written([&](TWbDataStyleSheet& ss) { c.Change(*ss.DXFs().GetItems(c.Dxf)); });
    ASSERT_EQ(after.size(), asRead.size());
    for (std::size_t i = 0; i < after.size(); ++i)
      if (static_cast<int>(i) == c.Dxf)
        EXPECT_TRUE(after[i].find(c.Written) != std::string::npos &&
                    (c.Dxf == 4 || after[i].find("<protection") == std::string::npos))
            << after[i];
      else
        EXPECT_EQ(after[i], asRead[i]) << i;
  }
}

// An OLE object given in alternate forms (the newer with its anchor and
// preview picture, the plain one for older readers) is written back as read
// when a sheet is added: once, each form with its own relationship ids
// (ole-alternate.xlsx, from make_ole_alternate.py).
TEST(ReadXLSX, OleObjectsInAlternateFormsAreWrittenBackAsRead) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  std::string original;
  ExpectKeptAsRead("ole-alternate.xlsx", "}objectPr ",
                   {"Target=\"../embeddings/oleObject1.bin\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/oleObject\" Id=\"rId1\"",
                    "Target=\"../media/image1.emf\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/image\" Id=\"rId2\""});
}

// A form control given in alternate content (the newer form with its
// properties and anchor, an empty one for older readers) is written back as
// read when a sheet is added: once, with its anchor, its relationship leading
// where it led (control-alternate.xlsx, from make_control_alternate.py).
TEST(ReadXLSX, FormControlsInAlternateContentAreWrittenBackAsRead) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  ExpectKeptAsRead("control-alternate.xlsx", "}anchor moveWithCells=\"1\">",
                   {"Target=\"../ctrlProps/ctrlProp1.xml\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/ctrlProp\" Id=\"rId2\""});
}

// The conditional formats, validations and autofilter of a read sheet, one
// line per element with the values the file gave.
std::vector<std::string> FormatsAndFilters(TWbDataWorksheet& s) {
  std::vector<std::string> lines;
  auto cfvo = [](const TWbCfvo& c) { return " cfvo:" + std::to_string(c.Type) + "/" + c.Val + "/" + std::to_string(c.Gte); };
  const TWbConditionalFormattings& formats = *s.ConditionalFormats();
  for (int i = 0; i < formats.Count(); ++i) {
    const TWbConditionalFormatting& cf = *formats.GetItems(i);
    lines.push_back("cf " + cf.Sqref.GetText() + " pivot=" + std::to_string(cf.Pivot));
    for (int r = 0; r < cf.Rules.Count(); ++r) {
      const TWbCfRule& rule = *cf.Rules.GetItems(r);
      std::string line = "  rule type=" + std::to_string(rule.Type) + " dxf=" + std::to_string(rule.DxfId) +
                         " priority=" + std::to_string(rule.Priority) + " op=" + std::to_string(rule.Operator) +
                         " above=" + std::to_string(rule.AboveAverage) + " text=" + rule.Text;
      for (int f = 0; f < 3; ++f) line += " f=" + rule.GetFormulas(f);
      for (int c = 0; c < rule.ColorScale.Cfvos.Count(); ++c) line += cfvo(*rule.ColorScale.Cfvos.GetItems(c));
      for (int c = 0; c < rule.ColorScale.Colors.Count(); ++c)
        line += " color:" + std::to_string(rule.ColorScale.Colors.GetItems(c).ARGB);
      lines.push_back(line);
    }
  }
  const TWbDataValidations& dv = *s.DataValidations();
  for (int i = 0; i < dv.Count(); ++i) {
    const TWbDataValidation& v = *dv.GetItems(i);
    lines.push_back("dv " + v.Sqref.GetText() + " type=" + std::to_string(v.Type) + " style=" + std::to_string(v.ErrorStyle) +
                    " op=" + std::to_string(v.Operator) + " blank=" + std::to_string(v.AllowBlank) +
                    " input=" + std::to_string(v.ShowInputMessage) + " error=" + std::to_string(v.ShowErrorMessage) +
                    " f1=" + v.Formula1 + " f2=" + v.Formula2);
  }
  if (auto* filter = dynamic_cast<TXLSAutofilter*>(s.AutoFilter()); filter && filter->HasContent())
    lines.push_back("autoFilter " + filter->Ref.AsRefStr() + " columns=" + std::to_string(filter->ColumnCount()));
  return lines;
}

// The sheet the exports replace keeps nothing of these; the others keep
// them element by element, as openpyxl sees them too.
TEST(ReadXLSX, ReplacingOneSheetKeepsTheFormatsValidationsAndFilterOfTheOthers) {
  for (const char* name : {"openpyxl-features.xlsx", "libreoffice-features.xlsx"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + name;
    std::string original;
    ASSERT_EQ(UFileIO::ReadFileBytes(path, original), 0);
    TModel m;
    ReadBytes(m, original);
    TWbDataWorksheets& sheets = m.Manager.Worksheets();
    ASSERT_EQ(sheets.Count(), 4);
    const std::vector<std::string> read = FormatsAndFilters(*sheets.GetItems(0));
    // Two conditional formats with one rule each, one list validation, one autofilter.
    ASSERT_EQ(read.size(), 6u) << ::testing::PrintToString(read);
    EXPECT_EQ(read[0], "cf D2:D6 pivot=0");
    EXPECT_NE(read[1].find(" f=1000 "), std::string::npos) << read[1];
    EXPECT_EQ(read[2], "cf A2:A6 pivot=0");
    EXPECT_NE(read[3].find(" color:4294469995 color:4284726907"), std::string::npos) << read[3];
    EXPECT_NE(read[4].find("dv E2:E6 type=3 "), std::string::npos) << read[4];
    EXPECT_NE(read[4].find(" f1=\"red,green,blue\""), std::string::npos) << read[4];
    EXPECT_EQ(read[5], "autoFilter A1:F6 columns=0");

    sheets.Delete(1);
    TWbDataWorksheet* fresh = sheets.Insert(1);
    fresh->Name = "Table";
    fresh->Cells().StoreString(0, 0, "replaced", 0);
    auto write = [&m] {
      TMemoryStream out;
      TXLSWriteXLSX writer(&m.Manager, nullptr);
      m.Manager.BeforeWrite();
      writer.Write(out);
      return std::string(out.View());
    };
    const std::string written = write();
    // A second write of the same model writes the kept elements again.
    EXPECT_EQ(Unzip(write()).at("xl/worksheets/sheet1.xml"), Unzip(written).at("xl/worksheets/sheet1.xml"));
    const std::string sheet = Unzip(written).at("xl/worksheets/sheet1.xml");
    std::vector<size_t> at;
    for (const char* element : {"<sheetData", "<autoFilter ref=\"A1:F6\"", "<mergeCells", "<conditionalFormatting sqref=\"D2:D6\"",
                                "<conditionalFormatting sqref=\"A2:A6\"", "<dataValidations count=\"1\"", "<pageMargins"}) {
      at.push_back(sheet.find(element));
      EXPECT_NE(at.back(), std::string::npos) << element << "\n" << sheet;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << sheet;
    EXPECT_EQ(Unzip(written).at("xl/worksheets/sheet2.xml").find("<conditionalFormatting"), std::string::npos);

    TModel again;
    ReadBytes(again, written);
    EXPECT_EQ(FormatsAndFilters(*again.Manager.Worksheets().GetItems(0)), read);
    EXPECT_TRUE(FormatsAndFilters(*again.Manager.Worksheets().GetItems(1)).empty());

    REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
    const std::string dir = MakeTestDir("replace-keeps-formats");
    ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/out.xlsx", written), 0);
    ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/check.py",
                                        "import sys, openpyxl\n"
                                        "def facts(path):\n"
                                        "    ws = openpyxl.load_workbook(path)['Data']\n"
                                        "    out = [('filter', ws.auto_filter.ref)]\n"
                                        "    for cf in ws.conditional_formatting:\n"
                                        "        for r in cf.rules:\n"
                                        "            d = r.dxf\n"
                                        "            out.append(('cf', str(cf.sqref), r.type, r.operator, r.priority, list(r.formula),\n"
                                        "                        d and d.font and d.font.color and d.font.color.rgb,\n"
                                        "                        d and d.fill and d.fill.bgColor.rgb,\n"
                                        "                        r.colorScale and [(v.type, v.val) for v in r.colorScale.cfvo],\n"
                                        "                        r.colorScale and [c.rgb for c in r.colorScale.color]))\n"
                                        "    for v in ws.data_validations.dataValidation:\n"
                                        "        out.append(('dv', str(v.sqref), v.type, v.formula1, v.allow_blank,\n"
                                        "                    v.showErrorMessage, v.showInputMessage))\n"
                                        "    return out\n"
                                        "a, b = facts(sys.argv[1]), facts(sys.argv[2])\n"
                                        "assert a == b, (a, b)\n"
                                        "assert len(a) == 4 and a[0] == ('filter', 'A1:F6'), a\n"),
              0);
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + dir + "/check.py' '" + dir + "/out.xlsx' '" + path + "'").c_str()), 0);
  }
}

namespace {
// Every kind of filter criteria and every attribute a sort condition has,
// none at its default, in the order the schema writes them.
const std::string FullAutoFilter =
    "<autoFilter ref=\"A1:F20\">"
    "<filterColumn colId=\"0\" hiddenButton=\"1\"><filters blank=\"1\" calendarType=\"japan\"><filter val=\"x\"/>"
    "<filter val=\"y &amp; z\"/><dateGroupItem year=\"2020\" month=\"3\" day=\"4\" hour=\"5\" minute=\"6\" second=\"7\" "
    "dateTimeGrouping=\"second\"/><dateGroupItem year=\"1999\" dateTimeGrouping=\"year\"/></filters></filterColumn>"
    "<filterColumn colId=\"1\" showButton=\"0\"><top10 top=\"0\" percent=\"1\" val=\"12.5\" filterVal=\"3.25\"/></filterColumn>"
    "<filterColumn colId=\"2\"><customFilters and=\"1\"><customFilter operator=\"greaterThanOrEqual\" val=\"5\"/>"
    "<customFilter operator=\"notEqual\" val=\"b*\"/></customFilters></filterColumn>"
    "<filterColumn colId=\"3\"><dynamicFilter type=\"aboveAverage\" val=\"4.5\" maxVal=\"9\"/></filterColumn>"
    "<filterColumn colId=\"4\"><colorFilter dxfId=\"1\" cellColor=\"0\"/></filterColumn>"
    "<filterColumn colId=\"5\"><iconFilter iconSet=\"3Flags\" iconId=\"2\"/></filterColumn>"
    "<sortState columnSort=\"1\" caseSensitive=\"1\" sortMethod=\"pinYin\" ref=\"A2:F20\">"
    "<sortCondition descending=\"1\" sortBy=\"icon\" ref=\"B2:B20\" customList=\"a,b,c\" dxfId=\"1\" iconSet=\"5Quarters\" "
    "iconId=\"3\"/><sortCondition ref=\"C2:C20\"/></sortState></autoFilter>";

// The first element of that name in the part, with its content.
std::string ElementOf(const std::string& xml, const std::string& name, std::size_t from = 0) {
  const std::size_t at = xml.find("<" + name + " ", from);
  if (at == std::string::npos) return "(no " + name + ")";
  const std::size_t end = xml.find("</" + name + ">", at);
  const std::size_t empty = xml.find("/>", at);
  const std::size_t close = xml.find('>', at);
  if (empty != std::string::npos && empty + 1 == close) return xml.substr(at, close + 1 - at);
  return end == std::string::npos ? "(open " + name + ")" : xml.substr(at, end + name.size() + 3 - at);
}
} // namespace

// A sheet's autofilter with its sort state, the sheet's own sort state and a
// custom view's autofilter go into the model's objects with every value the
// file gave, and the writer writes them back from there element for element.
TEST(ReadXLSX, AutoFiltersAndSortStatesAreModelObjectsWrittenBackWhole) {
  const std::string sheetSort = "<sortState caseSensitive=\"1\" ref=\"A2:C9\"><sortCondition sortBy=\"cellColor\" "
                                "ref=\"C2:C9\" dxfId=\"0\"/></sortState>";
  // The schema allows two custom filters: a third has nowhere to go.
  const std::string viewFilter = "<autoFilter ref=\"A1:C9\"><filterColumn colId=\"2\"><customFilters>"
                                 "<customFilter operator=\"lessThan\" val=\"1\"/><customFilter val=\"2\"/>"
                                 "<customFilter operator=\"greaterThan\" val=\"3\"/></customFilters></filterColumn></autoFilter>";
  const std::string viewFilterWritten = "<autoFilter ref=\"A1:C9\"><filterColumn colId=\"2\"><customFilters>"
                                        "<customFilter operator=\"lessThan\" val=\"1\"/><customFilter val=\"2\"/>"
                                        "</customFilters></filterColumn></autoFilter>";
  TPackage p;
  p.Styles = "<dxfs count=\"2\"><dxf><font><b/></font></dxf><dxf><fill><patternFill><bgColor rgb=\"FFFF0000\"/>"
             "</patternFill></fill></dxf></dxfs>";
  p.Sheets = {"<worksheet xmlns=\"" + Main + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>" +
              FullAutoFilter + sheetSort +
              "<customSheetViews><customSheetView guid=\"{11111111-2222-3333-4444-555555555555}\" filter=\"1\">" +
              viewFilter + "</customSheetView></customSheetViews></worksheet>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  TWbDataWorksheet& sheet = *m.Manager.Worksheets().GetItems(0);
  auto* filter = dynamic_cast<TXLSAutofilter*>(sheet.AutoFilter());
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Ref.AsRefStr(), "A1:F20");
  ASSERT_EQ(filter->ColumnCount(), 6);
  const TXLSAutofilterColumn& values = *filter->GetColumns(0);
  EXPECT_TRUE(values.HasFilters && values.Blank && values.HiddenButton);
  EXPECT_EQ(values.Values, (std::vector<std::string>{"x", "y & z"}));
  ASSERT_EQ(values.DateGroups.size(), 2u);
  EXPECT_EQ(values.DateGroups[0].Second, 7);
  EXPECT_EQ(values.DynamicType, 255) << "a column without a dynamic filter has none";
  const TXLSAutofilterColumn& top = *filter->GetColumns(1);
  EXPECT_TRUE(top.HasTop10 && !top.Top && top.Percent && !top.ShowButton);
  EXPECT_EQ(top.Top10Val, 12.5);
  EXPECT_EQ(top.FilterVal, 3.25);
  EXPECT_FALSE(filter->GetColumns(0)->HasTop10);
  const TXLSAutofilterColumn& custom = *filter->GetColumns(2);
  EXPECT_TRUE(custom.HasCustomFilters && custom.And);
  ASSERT_EQ(custom.CustomFilters.size(), 2u);
  EXPECT_EQ(custom.CustomFilters[1].Val, "b*");
  EXPECT_EQ(filter->GetColumns(3)->DynamicType, 1);
  EXPECT_EQ(filter->GetColumns(3)->DynamicMaxVal, 9);
  EXPECT_EQ(filter->GetColumns(4)->ColorDxfId, 1);
  EXPECT_FALSE(filter->GetColumns(4)->CellColor);
  EXPECT_EQ(filter->GetColumns(5)->IconId, 2);
  ASSERT_TRUE(filter->SortState);
  // The filter's sort state holds the file's conditions once.
  ASSERT_EQ(filter->SortState->Conditions.size(), 2u);
  EXPECT_EQ(filter->SortState->Conditions[0].CustomList, "a,b,c");
  EXPECT_EQ(filter->SortState->Conditions[0].Ref.AsRefStr(), "B2:B20");
  ASSERT_TRUE(sheet.SortState);
  ASSERT_EQ(sheet.SortState->Conditions.size(), 1u);
  EXPECT_EQ(sheet.SortState->Conditions[0].DxfId, 0);
  ASSERT_TRUE(sheet.CustomSheetViews().GetItems(0)->AutoFilter);
  EXPECT_EQ(sheet.CustomSheetViews().GetItems(0)->AutoFilter->GetColumns(0)->CustomFilters.size(), 2u);

  auto write = [](TModel& model) {
    TMemoryStream out;
    TXLSWriteXLSX writer(&model.Manager, nullptr);
    model.Manager.BeforeWrite();
    writer.Write(out);
    return Tight(Unzip(std::string(out.View())).at("xl/worksheets/sheet1.xml"));
  };
  const std::string written = write(m);
  EXPECT_EQ(ElementOf(written, "autoFilter"), FullAutoFilter);
  EXPECT_EQ(ElementOf(written, "sortState", written.find("</autoFilter>")), sheetSort);
  EXPECT_EQ(ElementOf(written, "autoFilter", written.find("<customSheetView ")), viewFilterWritten);
  // Changed in the model, written as changed.
  filter->Ref.Row2 = 29;
  filter->GetColumns(2)->CustomFilters[1].Val = "c*";
  EXPECT_NE(write(m).find("<autoFilter ref=\"A1:F30\">"), std::string::npos);
  EXPECT_NE(write(m).find("<customFilter operator=\"notEqual\" val=\"c*\"/>"), std::string::npos);
}

// A colour filter's dxfId names a differential format of the style sheet.
TEST(ReadXLSX, AColourFilterNamingNoFormatEndsTheRead) {
  TPackage p;
  p.Styles = "<dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs>";
  p.Sheets = {"<worksheet xmlns=\"" + Main + "\"><sheetData/><autoFilter ref=\"A1:B3\"><filterColumn colId=\"0\">"
              "<colorFilter dxfId=\"3\"/></filterColumn></autoFilter></worksheet>"};
  TModel m;
  EXPECT_EQ(ReadErrorOf(m, p.Bytes()), "List index out of bounds (3)");
}

// Written, read and written again, a workbook comes out the same: whatever
// the writer writes, the reader takes back.
TEST(ReadXLSX, WriteReadWriteGivesTheSameParts) {
  auto write = [](TModel& m) {
    TMemoryStream out;
    TXLSWriteXLSX writer(&m.Manager, nullptr);
    writer.Write(out);
    return std::string(out.View());
  };
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const char* name : {"xlsxwriter-features.xlsx", "libreoffice-features.xlsx", "openpyxl-features.xlsx",
                           "sheetjs-xlsx.xlsx", "gnumeric.xlsx"}) {
    std::string bytes;
    ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + name, bytes), 0);
    inputs.push_back({name, bytes});
  }
  // The sheet settings no fixture has.
  TPackage p;
  p.Sheets = {"<worksheet xmlns=\"" + Main + "\" xmlns:r=\"" + OfficeRel.substr(0, OfficeRel.size() - 1) + "\">"
              "<sheetViews><sheetView workbookViewId=\"0\"><pivotSelection pane=\"bottomRight\" showHeader=\"1\" "
              "axis=\"axisRow\" dimension=\"1\" activeRow=\"3\" click=\"1\"><pivotArea field=\"1\" type=\"button\" "
              "dataOnly=\"0\" offset=\"B1\" axis=\"axisRow\"><references count=\"1\"><reference field=\"1\" count=\"2\" "
              "sumSubtotal=\"1\"><x v=\"0\"/><x v=\"2\"/></reference></references></pivotArea></pivotSelection>"
              "</sheetView></sheetViews>"
              "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
              "<sheetProtection sheet=\"1\" password=\"CC3D\"/>"
              "<protectedRanges><protectedRange sqref=\"A1:B2 D4\" name=\"R1\"/></protectedRanges>"
              "<scenarios current=\"0\" show=\"0\" sqref=\"A1\"><scenario name=\"S\" count=\"1\" user=\"u\">"
              "<inputCells r=\"A1\" val=\"5\"/></scenario></scenarios>"
              "<autoFilter ref=\"A1:C9\"><filterColumn colId=\"1\"><filters blank=\"1\"><filter val=\"x\"/>"
              "<dateGroupItem year=\"2020\" month=\"3\" dateTimeGrouping=\"month\"/></filters></filterColumn>"
              "<filterColumn colId=\"2\"><customFilters and=\"1\"><customFilter operator=\"greaterThan\" val=\"5\"/>"
              "<customFilter operator=\"lessThan\" val=\"9\"/></customFilters></filterColumn>"
              "<sortState ref=\"A2:C9\"><sortCondition descending=\"1\" ref=\"B2:B9\"/></sortState></autoFilter>"
              "<sortState caseSensitive=\"1\" ref=\"A2:C9\"><sortCondition sortBy=\"cellColor\" ref=\"C2:C9\" dxfId=\"0\"/>"
              "</sortState>"
              "<dataConsolidate function=\"max\" leftLabels=\"1\"><dataRefs count=\"1\"><dataRef ref=\"A1:B3\" sheet=\"S1\"/>"
              "</dataRefs></dataConsolidate>"
              "<customSheetViews><customSheetView guid=\"{11111111-2222-3333-4444-555555555555}\" scale=\"90\" "
              "filter=\"1\" showAutoFilter=\"1\" topLeftCell=\"B2\"><pane ySplit=\"2\" topLeftCell=\"A3\" "
              "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"A5\" sqref=\"A5\"/>"
              "<pageMargins left=\"0.5\" right=\"0.5\" top=\"1\" bottom=\"1\" header=\"0.3\" footer=\"0.3\"/>"
              "<pageSetup orientation=\"landscape\"/><autoFilter ref=\"A1:C9\"><filterColumn colId=\"0\">"
              "<top10 percent=\"1\" val=\"3\"/></filterColumn></autoFilter></customSheetView></customSheetViews>"
              "<conditionalFormatting sqref=\"A1:A9 C1\"><cfRule type=\"dataBar\" priority=\"1\"><dataBar minLength=\"5\">"
              "<cfvo type=\"min\"/><cfvo type=\"percentile\" val=\"90\"/><color rgb=\"FF638EC6\"/></dataBar></cfRule>"
              "<cfRule type=\"iconSet\" priority=\"2\"><iconSet iconSet=\"3Arrows\" reverse=\"1\"><cfvo type=\"percent\" "
              "val=\"0\"/><cfvo type=\"percent\" val=\"33\"/><cfvo type=\"percent\" val=\"67\" gte=\"0\"/></iconSet></cfRule>"
              "<cfRule type=\"containsText\" priority=\"3\" stopIfTrue=\"1\" operator=\"containsText\" text=\"ab\">"
              "<formula>NOT(ISERROR(SEARCH(\"ab\",A1)))</formula></cfRule></conditionalFormatting>"
              "<dataValidations disablePrompts=\"1\" xWindow=\"10\" count=\"1\"><dataValidation type=\"whole\" "
              "errorStyle=\"warning\" allowBlank=\"1\" showErrorMessage=\"1\" errorTitle=\"t\" error=\"e\" "
              "promptTitle=\"pt\" prompt=\"p\" sqref=\"B2:B9 D1\"><formula1>1</formula1><formula2>10</formula2>"
              "</dataValidation></dataValidations>"
              "<printOptions gridLines=\"1\"/><pageMargins left=\"1\" right=\"1\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"/>"
              "<pageSetup paperSize=\"8\" scale=\"80\" orientation=\"portrait\"/>"
              "<colBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"3\" max=\"1048575\" man=\"1\"/></colBreaks>"
              "<cellWatches><cellWatch r=\"B7\"/></cellWatches>"
              "<ignoredErrors><ignoredError sqref=\"A1:C3\" numberStoredAsText=\"1\"/></ignoredErrors>"
              "<smartTags><cellSmartTags r=\"A1\"><cellSmartTag type=\"0\"><cellSmartTagPr key=\"k\" val=\"v\"/>"
              "</cellSmartTag></cellSmartTags></smartTags>"
              "<webPublishItems count=\"1\"><webPublishItem id=\"1\" divId=\"d\" sourceType=\"range\" sourceRef=\"A1\" "
              "destinationFile=\"x.htm\"/></webPublishItems></worksheet>"};
  inputs.push_back({"settings", p.Bytes()});
  for (const auto& [name, bytes] : inputs) {
    SCOPED_TRACE(name);
    TModel first;
    ReadBytes(first, bytes);
    const std::string once = write(first);
    TModel second;
    ReadBytes(second, once);
    const std::string twice = write(second);
    auto a = Unzip(once), b = Unzip(twice);
    a.erase("docProps/core.xml"), b.erase("docProps/core.xml");
    ASSERT_EQ(a.size(), b.size());
    // Entries of the content types may come in another order.
    auto sortedLines = [](const std::string& text) {
      std::vector<std::string> lines;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line, '\r');) lines.push_back(line);
      std::sort(lines.begin(), lines.end());
      return lines;
    };
    for (const auto& [part, text] : a) {
      SCOPED_TRACE(part);
      ASSERT_TRUE(b.count(part));
      if (part == "[Content_Types].xml") EXPECT_EQ(sortedLines(b.at(part)), sortedLines(text));
      else EXPECT_EQ(b.at(part), text);
    }
    if (name == "settings") {
      const std::string sheet = a.at("xl/worksheets/sheet1.xml");
      for (const char* element : {"<protectedRange ", "<scenario ", "<dataRef ", "<cellWatch r=\"B7\"", "<cellSmartTagPr ",
                                  "<webPublishItem ", "<brk id=\"3\"", "paperSize=\"8\"",
                                  // Sheet view pivot selections, autofilters, sort states, custom views,
                                  // conditional formats and validations, each with what the file gave.
                                  "<pivotSelection pane=\"bottomRight\" showHeader=\"1\" axis=\"axisRow\" dimension=\"1\" "
                                  "activeRow=\"3\" click=\"1\"",
                                  "<pivotArea field=\"1\" type=\"button\" dataOnly=\"0\" offset=\"B1\" axis=\"axisRow\"",
                                  "<reference field=\"1\" count=\"2\" sumSubtotal=\"1\"", "<x v=\"2\"",
                                  "<dateGroupItem year=\"2020\" month=\"3\" dateTimeGrouping=\"month\"",
                                  "<customFilter operator=\"lessThan\" val=\"9\"",
                                  "<sortCondition descending=\"1\" ref=\"B2:B9\"",
                                  "<sortState caseSensitive=\"1\" ref=\"A2:C9\"",
                                  "<sortCondition sortBy=\"cellColor\" ref=\"C2:C9\" dxfId=\"0\"",
                                  "<customSheetView guid=\"{11111111-2222-3333-4444-555555555555}\" scale=\"90\" filter=\"1\" "
                                  "showAutoFilter=\"1\" topLeftCell=\"B2\"",
                                  "<selection pane=\"bottomLeft\" activeCell=\"A5\" sqref=\"A5\"",
                                  "<pageSetup orientation=\"landscape\"", "<top10 percent=\"1\" val=\"3\"",
                                  "<dataBar minLength=\"5\"", "<cfvo type=\"percentile\" val=\"90\"", "<color rgb=\"FF638EC6\"",
                                  "<iconSet iconSet=\"3Arrows\" reverse=\"1\"", "<cfvo type=\"percent\" val=\"67\" gte=\"0\"",
                                  "<cfRule type=\"containsText\" priority=\"3\" stopIfTrue=\"1\" operator=\"containsText\" text=\"ab\"",
                                  "<formula>NOT(ISERROR(SEARCH(&quot;ab&quot;,A1)))</formula>",
                                  "<dataValidations disablePrompts=\"1\" xWindow=\"10\" count=\"1\"",
                                  "<dataValidation type=\"whole\" errorStyle=\"warning\" allowBlank=\"1\" showErrorMessage=\"1\" "
                                  "errorTitle=\"t\" error=\"e\" promptTitle=\"pt\" prompt=\"p\" sqref=\"B2:B9 D1\"",
                                  "<formula2>10</formula2>"})
        EXPECT_NE(sheet.find(element), std::string::npos) << element << "\n" << sheet;
    }
  }
}

// Values the reader took into the model and the writer left out, so that a
// load and save lost them.
TEST(ReadXLSX, ValuesReadAreWrittenBack) {
  std::string original;
  ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/xlsxwriter-features.xlsx",
                                   original), 0);
  auto entries = Unzip(original);
  auto replace = [&](const std::string& part, const std::string& from, const std::string& to) {
    std::string& text = entries.at(part);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << part << ": " << from;
    text.replace(at, from.size(), to);
  };
  replace("xl/workbook.xml", "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">",
          "<definedName name=\"Macro1\" function=\"1\" xlm=\"1\" functionGroupId=\"14\" shortcutKey=\"K\">"
          "Report!$A$1</definedName><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">");
  replace("xl/chartsheets/sheet1.xml", "<sheetView workbookViewId=\"0\"/>", "<sheetView tabSelected=\"1\" workbookViewId=\"0\"/>");
  std::vector<std::pair<std::string, std::string>> list(entries.begin(), entries.end());
  TModel m;
  ReadBytes(m, ZipOf(list));
  TMemoryStream out;
  TXLSWriteXLSX writer(&m.Manager, nullptr);
  writer.Write(out);
  const auto written = Unzip(std::string(out.View()));
  const std::string& workbook = written.at("xl/workbook.xml");
  EXPECT_NE(workbook.find("<definedName name=\"Macro1\" function=\"1\" xlm=\"1\" functionGroupId=\"14\" shortcutKey=\"K\""),
            std::string::npos) << workbook;
  const std::string& chart = written.at("xl/chartsheets/sheet3.xml");
  EXPECT_NE(chart.find("<sheetView tabSelected=\"1\" workbookViewId=\"0\""), std::string::npos) << chart;
}

TEST(ReadXLSX, StyleIndexesAreCheckedAndShortListsKeepTheDefaults) {
  const struct {
    std::string Styles, Message;
  } cases[] = {
      {"<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0\"/></numFmts><cellXfs><xf numFmtId=\"55\"/></cellXfs>",
       "(no error)"},
      {"<dxfs><dxf/></dxfs><tableStyles><tableStyle name=\"T\"><tableStyleElement type=\"wholeTable\" dxfId=\"1\"/>"
       "</tableStyle></tableStyles>",
       "List index out of bounds (1)"},
      // One fill where a workbook has two defaults: the second default stays.
      {"<fills><fill><patternFill patternType=\"solid\"/></fill></fills><cellXfs><xf fillId=\"1\"/></cellXfs>",
       "(no error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Styles);
    TPackage p;
    p.Styles = c.Styles;
    p.Sheets = {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"};
    TModel m;
    EXPECT_EQ(ReadErrorOf(m, p.Bytes()), c.Message);
  }
  TPackage p;
  p.Styles = cases[2].Styles;
  p.Sheets = {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"};
  TModel m;
  ReadBytes(m, p.Bytes());
  EXPECT_EQ(m.Manager.StyleSheet().Fills().GetItems(0)->GetPatternType(), efpSolid);
  EXPECT_EQ(m.Manager.StyleSheet().Fills().GetItems(1)->GetPatternType(), efpGray125);
}

// A style index past its list opens with the list's first item and a
// warning naming the index, as other spreadsheet programs open such files.
TEST(ReadXLSX, StyleIndexesPastTheirListsReadAsTheDefaultWithAWarning) {
  const struct {
    std::string Styles, Sheet, Warning;
  } cases[] = {
      {"", "<row r=\"1\"><c r=\"A1\" s=\"3\"><v>1</v></c></row>", "cell format 3"},
      {"", "<row r=\"1\" s=\"9\"/><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>", "cell format 9"},
      {"", "<row r=\"1\"><c r=\"A1\" s=\"-1\"><v>1</v></c></row>", "cell format -1"},
      {"<cellXfs><xf/><xf numFmtId=\"55\"/></cellXfs>", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>",
       "number format 55"},
      {"<cellXfs><xf/><xf fontId=\"3\"/></cellXfs>", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>",
       "font 3"},
      {"<cellXfs><xf/><xf fillId=\"2\"/></cellXfs>", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>",
       "fill 2"},
      {"<cellXfs><xf/><xf borderId=\"1\"/></cellXfs>", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>",
       "border 1"},
      {"<cellStyleXfs><xf/></cellStyleXfs><cellXfs><xf/><xf xfId=\"1\"/></cellXfs>",
       "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>", "cell style format 1"},
      {"<cellStyleXfs><xf/></cellStyleXfs><cellStyles><cellStyle name=\"Normal\" xfId=\"1\" builtinId=\"0\"/>"
       "</cellStyles>",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "cell style format 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Styles + c.Sheet);
    TPackage p;
    p.Styles = c.Styles;
    p.Sheets = {c.Sheet};
    TModel m;
    m.Errors.SetSaveToList(true);
    ASSERT_EQ(ReadErrorOf(m, p.Bytes()), "(no error)");
    ASSERT_EQ(m.Errors.Messages().size(), 1u);
    EXPECT_EQ(m.Errors.Messages()[0].Text, "W2002: Style index out of range, the default is used: " + c.Warning);
    // The item in its place is the list's first.
    TWbDataStyleSheet& ss = m.Manager.StyleSheet();
    const TWbXF* xf = ss.XFs().GetItems(ss.XFs().Count() - 1);
    EXPECT_EQ(xf->GetFont(), ss.Fonts().GetItems(0));
    EXPECT_EQ(xf->GetFill(), ss.Fills().GetItems(0));
    EXPECT_EQ(xf->GetBorder(), ss.Borders().GetItems(0));
    EXPECT_EQ(xf->GetNumberFormat(), ss.NumberFormats().GetItems(0));
    TXLSCellItem item;
    const int row = c.Sheet.find("A2") != std::string::npos ? 1 : 0;
    ASSERT_TRUE(m.Cells().FindCell(0, row, item));
    EXPECT_EQ(CellLine(m, 0, 0, row), "n 1");
    if (c.Warning.rfind("cell format", 0) == 0) {
      EXPECT_EQ(TXLSCellMMU::GetXF(item), 0);
    }
    if (row == 1) {
      const int rowXF = m.Cells().GetRowHeader(0)->XF;  // the header is packed: read by value
      EXPECT_EQ(rowXF, 0);
    }
  }
  // One warning for an index however many cells use it.
  TPackage p;
  p.Sheets = {"<row r=\"1\"><c r=\"A1\" s=\"7\"><v>1</v></c><c r=\"B1\" s=\"7\"><v>2</v></c>"
              "<c r=\"C1\" s=\"8\"><v>3</v></c></row>"};
  TModel m;
  m.Errors.SetSaveToList(true);
  ReadBytes(m, p.Bytes());
  EXPECT_EQ(m.Errors.Messages().size(), 2u);
}

TEST(ReadXLSX, ADeletedSheetTakesItsKeptPartsWithIt) {
  std::string original;
  ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/xlsxwriter-features.xlsx",
                                   original),
            0);
  TModel m;
  ReadBytes(m, original);
  m.Manager.Worksheets().Delete(0); // "Report", with the drawing, comments and table
  TMemoryStream out;
  TXLSWriteXLSX writer(&m.Manager, nullptr);
  writer.Write(out);
  const auto after = Unzip(std::string(out.View()));
  for (const char* gone : {"xl/drawings/drawing1.xml", "xl/charts/chart1.xml", "xl/comments1.xml",
                           "xl/drawings/vmlDrawing1.vml", "xl/tables/table1.xml"})
    EXPECT_EQ(after.count(gone), 0u) << gone;
  // The chartsheet, now second, keeps its own.
  EXPECT_EQ(after.count("xl/charts/chart2.xml"), 1u);
  EXPECT_NE(after.at("xl/chartsheets/_rels/sheet2.xml.rels").find("../drawings/drawing2.xml"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Workbooks of very many sheets: a small package may name tens of thousands.

namespace {
// A package naming the sheets "Sheet1" ..; every worksheet part holds the
// number 7 in A1. With ownParts each sheet has its own part; else every
// relationship names the same one, so that the package stays small.
std::string ManySheetsPackage(int count, bool ownParts) {
  const std::string body = "<worksheet xmlns=\"" + Main +
                           "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>";
  std::string sheets, rels;
  sheets.reserve(static_cast<size_t>(count) * 60);
  rels.reserve(static_cast<size_t>(count) * 140);
  std::vector<std::pair<std::string, std::string>> parts;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += Rel("rId" + n, OfficeRel + "worksheet", "worksheets/sheet" + (ownParts ? n : std::string("1")) + ".xml");
    if (ownParts || i == 1) parts.emplace_back("xl/worksheets/sheet" + n + ".xml", body);
  }
  parts.insert(parts.begin(),
               {{"[Content_Types].xml",
                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "</Types>"},
                {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
                {"xl/workbook.xml", "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" +
                                        OfficeRel.substr(0, OfficeRel.size() - 1) + "\"><sheets>" + sheets +
                                        "</sheets></workbook>"},
                {"xl/_rels/workbook.xml.rels", Rels(rels)}});
  return ZipOf(parts);
}
} // namespace

TEST(XLSReadXLSX, ManySheetsLoadAndSaveInBoundedMemory) {
  // Enough sheets that the per-sheet cost dominates (it was over 100 KB);
  // few enough that the sanitizer build, which maps a fresh deflate buffer
  // for every part written, saves them in seconds.
  constexpr int kSheets = 5000;
  std::string saved;
  {
    const std::string package = ManySheetsPackage(kSheets, true);
    TModel m;
    const std::size_t before = HeapBytesInUse();
    ReadBytes(m, package);
    const std::size_t held = HeapBytesInUse() - before;
    ASSERT_EQ(m.Manager.Worksheets().Count(), kSheets);
    // Each sheet holds one cell: one small block, its settings and the
    // package's bookkeeping; a few kilobytes, no more.
    EXPECT_LT(held / kSheets, 16u * 1024) << held << " bytes for " << kSheets << " sheets";
    TMemoryStream out;
    TXLSWriteXLSX writer(&m.Manager, nullptr);
    m.Manager.BeforeWrite();
    writer.Write(out);
    saved = std::string(out.View());
  }
  TModel back;
  ReadBytes(back, saved);
  TWbDataWorksheets& sheets = back.Manager.Worksheets();
  ASSERT_EQ(sheets.Count(), kSheets);
  EXPECT_EQ(sheets.GetItems(1234)->Name, "Sheet1235");
  EXPECT_EQ(CellLine(back, kSheets - 1, 0, 0), "n 7");
  EXPECT_EQ(sheets.Find("sheet5000"), kSheets - 1);
  // Every sheet was written as a part of its own.
  EXPECT_EQ(Unzip(saved).count("xl/worksheets/sheet5000.xml"), 1u);
}

TEST(XLSReadXLSX, MoreSheetsThanAnyWorkbookHasAreRefused) {
  TModel m;
  EXPECT_EQ(ReadErrorOf(m, ManySheetsPackage(XLS_MAX_SHEETS + 1, false)),
            "Too many sheets in the workbook: 65536, at most 65535 are allowed");
  // Refused before the sheets were made.
  EXPECT_EQ(m.Manager.Worksheets().Count(), 0);
}

// Sheets that share one part are refused whole, before any sheet is made and
// whatever the number of sheets: each would read, hold and write the part
// again, so a package of a few hundred kilobytes could take minutes and
// gigabytes. Two entries of one relationship share its part as well, and
// part names differ in letter case only.
TEST(XLSReadXLSX, SheetsThatShareOnePartAreRefused) {
  {
    TModel m;
    m.Manager.FileName = "/data/book.xlsx";
    EXPECT_EQ(ReadErrorOf(m, ManySheetsPackage(20000, false)),
              "The sheets \"Sheet1\" and \"Sheet2\" of \"/data/book.xlsx\" share the part "
              "\"xl/worksheets/sheet1.xml\": each sheet needs a part of its own");
    EXPECT_EQ(m.Manager.Worksheets().Count(), 0);
  }
  const auto sheet = [](int n) {
    return "<worksheet xmlns=\"" + Main + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>" + std::to_string(n) +
           "</v></c></row></sheetData></worksheet>";
  };
  const auto package = [&](const std::string& sheets, const std::string& rels) {
    return ZipOf({{"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                          "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
                  {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
                  {"xl/workbook.xml", "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" +
                                          OfficeRel.substr(0, OfficeRel.size() - 1) + "\"><sheets>" + sheets +
                                          "</sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels", Rels(rels)},
                  {"xl/worksheets/sheet1.xml", sheet(1)},
                  {"xl/worksheets/sheet2.xml", sheet(2)}});
  };
  const std::string a = "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>";
  const struct {
    const char* Name;
    std::string Sheets;
    std::string Rels;
    const char* Part; // shared, or nullptr: read
  } cases[] = {
      {"one relationship named twice", a + "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId1\"/>",
       Rel("rId1", OfficeRel + "worksheet", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml"},
      {"targets that differ in case and form", a + "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/>",
       Rel("rId1", OfficeRel + "worksheet", "worksheets/sheet1.xml") +
           Rel("rId2", OfficeRel + "worksheet", "/xl/Worksheets/Sheet1.xml"),
       "xl/Worksheets/Sheet1.xml"},
      {"a part of its own each", a + "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/>",
       Rel("rId1", OfficeRel + "worksheet", "worksheets/sheet1.xml") +
           Rel("rId2", OfficeRel + "worksheet", "worksheets/sheet2.xml"),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TModel m;
    const std::string error = ReadErrorOf(m, package(c.Sheets, c.Rels));
    if (c.Part) {
      EXPECT_EQ(error, "The sheets \"A\" and \"B\" share the part \"" + std::string(c.Part) +
                           "\": each sheet needs a part of its own");
    } else {
      EXPECT_EQ(error, "(no error)");
      EXPECT_EQ(CellLine(m, 1, 0, 0), "n 2");
    }
  }
}
