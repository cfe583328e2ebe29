// The XLSX writer: workbooks built in memory, written, and read back by the
// package itself, by xmllint, by openpyxl and by Gnumeric's ssconvert.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "../workbook/WorkbookFixture.h"
#include "TestSupport.h"
#include "UException.h"
#include "UFileIO.h"
#include "WbDataSST.h"
#include "WbFileData.h"
#include "XLSCellMMU.h"
#include "XLSReplaceFileStream.h"
#include "XLSWriteSheetData.h"
#include "XLSWriteXLSX.h"
#include "XlsxTestSupport.h"

namespace {

// Writes the book to a named file in a test folder and returns the path, so that a command-line
// tool can open it. The book's own BeforeWrite and then the manager's run before the writer is
// built, the same order the allocation test keeps.
std::string WriteToFile(TTestBook& book, const std::string& name) {
  const std::string path = MakeTestDir("xlsx-writer") + "/" + name;
  book.BeforeWrite();
  book.Manager.BeforeWrite();
  TXLSWriteXLSX writer(&book.Manager, nullptr);
  writer.WriteFile(path);
  return path;
}

// Joins 3,000 numbered pieces. A piece has 12 characters besides its number, and the numbers 0 to
// 2999 add 10 + 180 + 2,700 + 8,000 digits, so the text is 36,000 + 10,890 = 46,890 characters
// long. The openpyxl dump below expects exactly that length, so a change to the pieces must be
// carried over there. The three umlauts take two bytes each in UTF-8, so the byte length is
// larger, 55,890.
const std::string LongText = [] {
  std::string s;
  for (int i = 0; i < 3000; ++i) s += "Zeile " + std::to_string(i) + " \xC3\xA4\xC3\xB6\xC3\xBC; ";
  return s;
}();

// Three sheets: every cell kind, styles, merged cells, a hyperlink, long,
// non-ASCII and control-character texts, row height and column width.
void FillRichBook(TTestBook& book) {
  // The values here are mirrored in the expected openpyxl dump and the CSV texts of the Gnumeric
  // test, and the number of sheets and links in the part count of the xmllint test. A cell added
  // or changed here has to be changed in those as well.
  TWbDataStyleSheet& ss = book.Manager.StyleSheet();
  TWbFont* bold = ss.Fonts().Add();
  bold->SetName("Arial");
  bold->SetSize(12);
  bold->SetStyle(xfsBold | xfsItalic);
  bold->SetColor(WbUtils::RGBToWbColor(0x0000FF));
  // Colour type and ARGB are set directly after SetColor, so these two lines decide what is
  // written: the dump expects rgb:FFFF0000 for the font.
  bold->Color().ColorType = wctRGB;
  bold->Color().ARGB = 0xFFFF0000;
  TWbFill* fill = ss.Fills().Add();
  fill->SetPatternType(efpSolid);
  TWbColor yellow;
  yellow.ColorType = wctRGB;
  yellow.ARGB = 0xFFFFFF00;
  fill->SetFgColor(yellow);
  TWbBorder* border = ss.Borders().Add();
  border->Left().Style = cbsThin;
  TWbXF* styled = ss.XFs().Add();
  // The defaults go in before the individual settings, so that they cannot replace the font, fill,
  // border and format chosen below. The date format further down follows the same order.
  ss.SetXFDefaults(*styled);
  styled->SetFont(bold);
  styled->SetFill(fill);
  styled->SetBorder(border);
  styled->SetNumberFormat(ss.NumberFormats().AddFormat("0.000", false));
  styled->Alignment().Horizontal = 2; // center
  styled->Alignment().Options = 1;    // wrap
  styled->SetApply(0x3F);
  TWbXF* date = ss.XFs().Add();
  ss.SetXFDefaults(*date);
  date->SetNumberFormat(ss.NumberFormats().GetItems(14));
  date->SetApply(0x01);

  TXLSWorksheet& s1 = *book.GetItems(0);
  s1.SetName("Data");
  TXLSCellMMU& c = s1.Cells();
  // Column comes before row in the store calls, both counted from zero, and the last argument is
  // the index of the cell's format. StoreFloat(1, 0, 0.1, 0) is therefore B1 with format 0.
  c.StoreFloat(0, 0, 1, 0);
  c.StoreFloat(1, 0, 0.1, 0);
  c.StoreFloat(2, 0, -2.5, 0);
  c.StoreFloat(3, 0, 1.0 / 3, 0);
  c.StoreFloat(4, 0, 1e300, 0);
  c.StoreFloat(5, 0, 123456789012.0, 0);
  c.StoreString(0, 1, "plain", 0);
  // The literal is cut after \x9F because a hex escape takes in as many hex digits as follow it,
  // and the next letter, e, is one. The text mixes characters of two, three and four UTF-8 bytes.
  c.StoreString(1, 1, "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", 0);
  c.StoreString(2, 1, "tab\there\nline", 0);
  c.StoreString(3, 1, std::string("ctl\x01" "x\x1F" "y"), 0);
  // Text that itself looks like an _xHHHH_ escape. Its first underscore has to be escaped, giving
  // _x005F_x0041_ in the file, or a reader that decodes such escapes would show the letter A. The
  // quotes, ampersand and angle brackets test the markup escaping in the same cell.
  c.StoreString(4, 1, "_x0041_ & <tag> \"q\"", 0);
  c.StoreString(5, 1, LongText, 0);
  c.StoreBoolean(0, 2, true, 0);
  c.StoreBoolean(1, 2, false, 0);
  c.StoreError(2, 2, errDiv0, 0);
  c.StoreError(3, 2, errNA, 0);
  // A cell with a format and no value: it has to survive as E3 with its style although there is
  // nothing to show in it.
  c.StoreBlank(4, 2, styled->Index);
  c.StoreFloat(0, 3, 3.14159, styled->Index);
  c.StoreString(1, 3, "styled", styled->Index);
  // Day number 45000 under built-in format 14 is what makes readers take the cell for a date: the
  // dump expects 15 March 2023, not a number.
  c.StoreFloat(2, 3, 45000, date->Index);
  // StoreFormula takes no arguments and stores what the shared helper holds at that moment, so
  // position, text and result must be set before the call. Clear comes first for each formula, so
  // that the float result of the first is not carried into the second, which has a string result.
  // The first result is the true sum of A1 to C1: 1 + 0.1 - 2.5 = -1.4.
  TXLSFormulaHelper& h = c.FormulaHelper();
  h.Clear();
  h.Col = 3;
  h.Row = 3;
  h.SetFormulaText("SUM(A1:C1)");
  h.SetFloatResult(-1.4);
  c.StoreFormula();
  h.Clear();
  h.Col = 4;
  h.Row = 3;
  h.SetFormulaText("\"a\"&\"b\"");
  h.SetStringResult("ab");
  c.StoreFormula();
  c.StoreString(0, 5, "merged", 0);
  // The corners are given as column, row, column, row, so 0, 5, 2, 6 is A6:C7.
  s1.MergedCells()->AddArea(0, 5, 2, 6);
  // Two kinds of link. The first has an outside address, whose target is kept in a relationships
  // part of the sheet, and an ampersand that must be escaped in the markup. The second has just a
  // location inside the workbook and needs no relationship.
  TWbHyperlink* link = s1.Hyperlinks()->Add();
  link->Target.AssignCell(0, 7);
  link->SetAddress("https://example.com/a?b=1&c=2");
  c.StoreString(0, 7, "link", 0);
  TWbHyperlink* inner = s1.Hyperlinks()->Add();
  inner->Target.AssignCell(1, 7);
  inner->Location = "'R&D'!A1";
  c.StoreString(1, 7, "inner", 0);
  c.StoreFloat(0, 8, 8, 0);
  // Row heights are held in twentieths of a point: 600 is read back as 30. The flag marks the
  // height as set by the user.
  c.GetRowHeader(8)->Height = 600;
  c.GetRowHeader(8)->Flags = XLSRowFlag::CustomHeight;
  // Columns count from zero here too: Min 1 is column B, where the dump expects the width 20.5.
  TWbColumn* col = s1.Model().Columns().Add(nullptr);
  col->Min = 1;
  col->Max = 2;
  col->Width = 20.5;
  col->Flags = TWbColumn::CustomWidthFlag;
  c.CalcDimension();

  TXLSWorksheet& s2 = *book.Add();
  s2.SetName("Zweite Tabelle");
  s2.Cells().StoreFloat(0, 0, 42, 0);
  s2.Cells().StoreString(1, 0, "plain", 0);
  s2.Cells().CalcDimension();
  TXLSWorksheet& s3 = *book.Add();
  s3.SetName("R&D");
  // The two cells are AA1 and C5, so the used area is C1:AA5 and neither its first nor its last
  // corner holds a cell. An area taken from the first and last cell stored would come out wrong.
  s3.Cells().StoreFloat(26, 0, 7, 0);
  s3.Cells().StoreString(2, 4, "fifth row", 0);
  s3.Cells().CalcDimension();
}

} // namespace

// Compares the whole list of entries, so a missing part, a surplus one and a changed order all
// fail. The order matters to whoever adds a part: the content types and the relationships follow
// the parts they describe.
TEST(XLSWriteXLSX, NewWorkbookWithTextHasExactlyTheseParts) {
  TTestBook book;
  book.GetItems(0)->Cells().StoreString(0, 0, "x", 0);
  std::vector<std::string> order;
  const auto parts = TightParts(WriteXlsx(book));
  // The map in parts does not tell the order of the entries, so the book is written a second time
  // to collect it. Writing must therefore leave the book in a state from which it can be written
  // again.
  Unzip(WriteXlsx(book), &order);
  EXPECT_EQ(order, (std::vector<std::string>{"docProps/core.xml", "docProps/app.xml", "xl/styles.xml",
                                             "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml",
                                             "xl/theme/theme1.xml", "[Content_Types].xml", "_rels/.rels",
                                             "xl/_rels/workbook.xml.rels"}));
  EXPECT_NE(parts.at("xl/sharedStrings.xml").find("count=\"1\""), std::string::npos);
  EXPECT_NE(parts.at("xl/sharedStrings.xml").find("<si><t>x</t></si>"), std::string::npos);
  const std::string& rels = parts.at("_rels/.rels");
  EXPECT_NE(rels.find("Target=\"docProps/core.xml\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
                      "metadata/core-properties\" Id=\"rId1\""),
            std::string::npos)
      << rels;
  EXPECT_NE(rels.find("Target=\"xl/workbook.xml\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/officeDocument\" Id=\"rId2\""),
            std::string::npos);
}

// Without a text cell there must be neither a shared strings part nor a relationship to one, since
// a relationship leading nowhere would leave a damaged package. The sheets are numbered by their
// position.
TEST(XLSWriteXLSX, NumbersOnlyHaveNoSharedStringsAndSheetIdsFollowPositions) {
  TTestBook book;
  book.GetItems(0)->Cells().StoreFloat(0, 0, 1, 0);
  book.Add()->Cells().StoreFloat(0, 0, 2, 0);
  book.Add();
  const auto parts = TightParts(WriteXlsx(book));
  EXPECT_EQ(parts.count("xl/sharedStrings.xml"), 0u);
  const std::string& rels = parts.at("xl/_rels/workbook.xml.rels");
  EXPECT_EQ(rels.find("sharedStrings"), std::string::npos);
  const std::string& wb = parts.at("xl/workbook.xml");
  for (int i = 1; i <= 3; ++i) {
    const std::string id = std::to_string(i);
    // The styles relationship stands ahead of those of the sheets, so sheet i has the relationship
    // id i + 1: sheet 1 is rId2 and sheet 3 is rId4. The same id must appear in the workbook and
    // in its relationships, or the sheet would lead to another part.
    EXPECT_NE(wb.find("sheetId=\"" + id + "\" r:id=\"rId" + std::to_string(i + 1) + "\""), std::string::npos) << wb;
    EXPECT_NE(rels.find("worksheets/sheet" + id + ".xml\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/worksheet\" Id=\"rId" + std::to_string(i + 1) + "\""),
              std::string::npos);
  }
  EXPECT_LT(rels.find("styles"), rels.find("worksheet"));
  const std::string& app = parts.at("docProps/app.xml");
  EXPECT_NE(app.find("<vt:lpstr>Worksheets</vt:lpstr>"), std::string::npos) << app;
  EXPECT_NE(app.find("<vt:i4>3</vt:i4>"), std::string::npos);
}

// Covers one row of mixed cells and three rows that differ in their headers. The added format has
// index 1 and shows as s="1"; cells with format 0 carry no s attribute. The styled blank G1 is
// written without a value and still widens the dimension to column G.
TEST(XLSWriteXLSX, CellsAndRowsCarryTheirKindsAndFormats) {
  TTestBook book;
  TXLSCellMMU& c = book.GetItems(0)->Cells();
  TWbDataStyleSheet& ss = book.Manager.StyleSheet();
  TWbXF* xf = ss.XFs().Add();
  ss.SetXFDefaults(*xf);
  xf->SetNumberFormat(ss.NumberFormats().GetItems(14));
  c.StoreFloat(0, 0, 0.1, 0);
  c.StoreFloat(1, 0, 100000, 0);          // a compact integer form
  c.StoreFloat(2, 0, 12.34, 0);           // hundredths
  c.StoreFloat(3, 0, 1.5e-7, xf->Index);
  c.StoreError(4, 0, errRef, 0);
  c.StoreBoolean(5, 0, true, 0);
  c.StoreBlank(6, 0, xf->Index);
  c.StoreFloat(0, 1, 1, 0);
  // 300 twentieths give ht="15". The custom height flag is not set, so the expected row tag ends
  // right after ht.
  c.GetRowHeader(1)->Height = 300;
  c.StoreFloat(0, 3, 1, 0);
  // With 0xFFFF as its height the row is expected without an ht attribute, as the tag of row 4
  // below shows.
  c.GetRowHeader(3)->Height = 0xFFFF;
  // Row index 2 holds no cell. It must be written all the same, as row 3, because its format would
  // be lost otherwise.
  c.SetRowXF(2, xf->Index);
  const auto parts = TightParts(WriteXlsx(book));
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  for (const char* expected :
       {"<row r=\"1\" ht=\"15\"><c r=\"A1\"><v>0.1</v></c><c r=\"B1\"><v>100000</v></c><c r=\"C1\"><v>12.34</v></c>"
        "<c r=\"D1\" s=\"1\"><v>1.5e-07</v></c><c r=\"E1\" t=\"e\"><v>#REF!</v></c><c r=\"F1\" t=\"b\"><v>1</v></c>"
        "<c r=\"G1\" s=\"1\"/></row>",
        "<row r=\"2\" ht=\"15\">", "<row r=\"3\" s=\"1\" customFormat=\"1\"", "<row r=\"4\"><c r=\"A4\">",
        "<dimension ref=\"A1:G4\"/>"})
    EXPECT_NE(sheet.find(expected), std::string::npos) << expected << "\n" << sheet;
}

TEST(XLSWriteXLSX, UnknownErrorCodeAndFormulas) {
  TTestBook book;
  TXLSCellMMU& c = book.GetItems(0)->Cells();
  // A1 holds an error, so a calculated A1*2 would be an error too. The expected value 4 shows that
  // the writer stores the result it was handed and does not evaluate the formula.
  c.StoreError(0, 0, errGettingData, 0);
  TXLSFormulaHelper& h = c.FormulaHelper();
  h.Clear();
  h.Col = 1;
  h.Row = 0;
  h.SetFormulaText("A1*2");
  h.SetFloatResult(4);
  h.Options = TXLSFormulaHelper::OptCa;
  c.StoreFormula();
  // Clear has to drop the options of the formula before: the array formula is expected without the
  // ca attribute that B1 has.
  h.Clear();
  h.Col = 2;
  h.Row = 0;
  h.SetFormulaText("SUM(A1:A3)");
  h.SetFloatResult(6.5);
  // The reference of an array formula covers the whole result area, C1:D2, while column and row
  // name its first cell, where the formula and the value 6.5 are stored.
  h.SetRef("C1:D2");
  h.FormulaType = xcftArray;
  c.StoreFormula();
  const std::string sheet = TightParts(WriteXlsx(book)).at("xl/worksheets/sheet1.xml");
  // Every code has a literal other readers know.
  EXPECT_NE(sheet.find("<c r=\"A1\" t=\"e\"><v>#GETTING_DATA</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"B1\"><f ca=\"1\">A1*2</f><v>4</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<f t=\"array\" ref=\"C1:D2\">SUM(A1:A3)</f><v>6.5</v>"), std::string::npos) << sheet;
}

TEST(XLSWriteXLSX, RichTextRuns) {
  TWbFont bold;
  bold.SetName("Calibri");
  bold.SetSize(11);
  bold.SetStyle(xfsBold);
  struct Case {
    std::vector<TWbFontRun> runs;
    std::vector<std::pair<bool, std::string>> expected; // has rPr, text
  };
  // A run reaches from its start to the start of the next one. A start of 6 in "Hello World"
  // leaves "Hello " in front as a run without properties; a run with a null font, as at 5 in the
  // second case, ends the bold and has no properties either. With no runs the text goes into the
  // plain t element and the list of runs is not used.
  const std::vector<Case> cases = {
      {{{6, &bold}}, {{false, "Hello "}, {true, "World"}}},
      {{{0, &bold}, {5, nullptr}}, {{true, "Hello"}, {false, " World"}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    TXPGDocXLSX doc;
    TCT_Rst& rst = *doc.GetSst()->si;
    TXLSWriteXLSX::WriteRichText("Hello World", c.runs.data(), static_cast<int>(c.runs.size()), rst);
    if (c.runs.empty()) {
      EXPECT_EQ(rst.t, "Hello World");
      continue;
    }
    ASSERT_EQ(rst.r.Count(), static_cast<int>(c.expected.size()));
    for (int i = 0; i < rst.r.Count(); ++i) {
      EXPECT_EQ(rst.r[i]->t, c.expected[static_cast<size_t>(i)].second);
      // The rPr object is there for a run without a font as well, so the test asks whether
      // something in it is assigned rather than whether it exists.
      EXPECT_EQ(rst.r[i]->rPr->CheckAssigned() > 0, c.expected[static_cast<size_t>(i)].first);
    }
  }
  // Positions count UTF-16 units: the run after an emoji starts behind both halves.
  TXPGDocXLSX doc;
  TCT_Rst& rst = *doc.GetSst()->si;
  // The emoji is one code point, two UTF-16 units and four UTF-8 bytes. Start 2 means the x when
  // units are counted; counted in bytes it would cut the emoji in half, and counted in code points
  // it would lie at the end of the text.
  const TWbFontRun runs[] = {{2, &bold}};
  TXLSWriteXLSX::WriteRichText("\xF0\x9F\x98\x80x", runs, 1, rst);
  ASSERT_EQ(rst.r.Count(), 2);
  EXPECT_EQ(rst.r[0]->t, "\xF0\x9F\x98\x80");
  EXPECT_EQ(rst.r[1]->t, "x");
}

// A run position that falls between the two halves of a surrogate pair: the
// pair is never cut, lands in one run, and the runs together give the text.
TEST(XLSWriteXLSX, RichTextRunInsideASurrogatePairKeepsThePairWhole) {
  TWbFont bold;
  bold.SetName("Calibri");
  bold.SetStyle(xfsBold);
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    std::string text;
    std::vector<int> starts;             // run positions in UTF-16 units
    std::vector<std::string> expected;   // the runs' texts
  };
  // In "a", emoji, "b" the units are a = 0, emoji = 1 and 2, b = 3. Start 2 is the emoji's second
  // half, so the run begins at 1 instead and takes the whole pair: "a", then emoji and "b". In the
  // third case start 1 moves back to 0, so no unformatted piece is left in front, and start 3
  // moves back to 2, which gives one emoji per run.
  const std::vector<Case> cases = {
      {"a" + emoji + "b", {2}, {"a", emoji + "b"}},
      {"a" + emoji + "b", {0, 2}, {"a", emoji + "b"}},
      {emoji + emoji, {1, 3}, {emoji, emoji}},
      {"a" + emoji, {2}, {"a", emoji}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.starts.front()));
    std::vector<TWbFontRun> runs;
    for (int start : c.starts) runs.push_back({start, &bold});
    TXPGDocXLSX doc;
    TCT_Rst& rst = *doc.GetSst()->si;
    TXLSWriteXLSX::WriteRichText(c.text, runs.data(), static_cast<int>(runs.size()), rst);
    std::vector<std::string> texts;
    std::string joined;
    for (int i = 0; i < rst.r.Count(); ++i) {
      texts.push_back(rst.r[i]->t);
      joined += rst.r[i]->t;
    }
    EXPECT_EQ(texts, c.expected);
    // Compared apart from the pieces, so that a failure tells whether text was lost or doubled, or
    // merely divided at another place.
    EXPECT_EQ(joined, c.text);
  }
}

// Checks what a new workbook's styles must hold besides the formats added here: the default font
// with its scheme, the Normal cell style and the gray125 fill, which spreadsheet programs expect
// among the first fills.
TEST(XLSWriteXLSX, StyleSheetOfANewWorkbook) {
  TTestBook book;
  TWbDataStyleSheet& ss = book.Manager.StyleSheet();
  TWbXF* custom = ss.XFs().Add();
  ss.SetXFDefaults(*custom);
  custom->SetNumberFormat(ss.NumberFormats().AddFormat("0.0000", false));
  TWbFont* sup = ss.Fonts().Add();
  sup->SetName("Arial");
  sup->SetSubSuperscript(xssSuperscript);
  custom->SetFont(sup);
  book.GetItems(0)->Cells().StoreFloat(0, 0, 1, custom->Index);
  const std::string styles = TightParts(WriteXlsx(book)).at("xl/styles.xml");
  EXPECT_NE(styles.find("<name val=\"Calibri\"/>"), std::string::npos) << styles;
  EXPECT_NE(styles.find("<scheme val=\"minor\"/>"), std::string::npos);
  EXPECT_NE(styles.find("<patternFill patternType=\"gray125\""), std::string::npos);
  EXPECT_NE(styles.find("<vertAlign val=\"superscript\"/>"), std::string::npos);
  EXPECT_NE(styles.find("formatCode=\"0.0000\""), std::string::npos);
  // Built-in formats are known to readers by their number, so format 14 gets no formatCode entry,
  // while the added "0.0000" must have one.
  EXPECT_EQ(styles.find("numFmtId=\"14\" formatCode"), std::string::npos);
  EXPECT_NE(styles.find("<cellStyle name=\"Normal\""), std::string::npos);
}

// Column letters count in base 26 without a zero digit, so the cases sit where the length changes:
// 25 is Z and 26 is AA, 701 is ZZ and 702 is AAA. The last one is the bottom right cell of an XLSX
// sheet, and its ten characters are the longest reference, which fits the buffer of 16.
TEST(XLSWriteXLSX, CellReferencesAndNumbersAreWrittenIntoBuffers) {
  const std::vector<std::tuple<int, int, std::string>> refs = {
      {0, 0, "A1"}, {25, 9, "Z10"}, {26, 0, "AA1"}, {701, 0, "ZZ1"}, {702, 0, "AAA1"}, {16383, 1048575, "XFD1048576"}};
  for (const auto& [col, row, text] : refs) {
    char buffer[16];
    // The text is built from the returned length, so the test does not depend on a terminating
    // zero in the buffer.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(XLSXCellText::CellRef(col, row, buffer))), text);
  }
}

TEST(XLSWriteXLSX, EveryPartIsWellFormedXml) {
  REQUIRE_TOOL("command -v xmllint", "xmllint");
  TTestBook book;
  FillRichBook(book);
  const auto parts = Unzip(WriteXlsx(book));
  const std::string dir = MakeTestDir("xlsx-parts");
  int checked = 0;
  for (const auto& [name, bytes] : parts) {
    if (name.size() < 4 || (name.substr(name.size() - 4) != ".xml" && name.substr(name.size() - 5) != ".rels"))
      continue;
    // Part names contain slashes, so the files are numbered instead of named after their parts;
    // the message below gives the part's name.
    const std::string path = dir + "/part" + std::to_string(checked++) + ".xml";
    ASSERT_EQ(UFileIO::ReplaceFileBytes(path, bytes), 0);
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0) << name;
  }
  // Ten parts for a workbook with one sheet and texts, two more sheets, and the relationships part
  // of the first sheet: 13. The fixed count also keeps the test from passing when the name filter
  // skips parts.
  EXPECT_EQ(checked, 13); // with the hyperlink's relationships part
}

TEST(XLSWriteXLSX, OpenpyxlReadsTheSameValuesTypesStylesAndNames) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "openpyxl (python3-openpyxl)");
  // openpyxl keeps the _xHHHH_ escapes of control characters as they stand;
  // Excel and Gnumeric turn them back into the characters.
  TTestBook book;
  FillRichBook(book);
  const std::string path = WriteToFile(book, "rich.xlsx");
  // The standard error output is joined to the dump, so that a Python traceback shows up in the
  // failed comparison instead of leaving an empty text. The interpreter is given by its full path,
  // the same one that was asked for openpyxl above.
  const std::string dump = CommandOutput("/usr/bin/python3 '" STROVIX_TEST_DATA "/../xlsx/xlsx_dump.py' '" + path + "' 2>&1");
  // This is a raw string: the \t and \n in C2 are a backslash and a letter, as the dump prints
  // them, not control characters. Rows 5 and 7 of the first sheet hold no cells and have no line.
  // Formula cells show their formula here; their stored results are seen in the Gnumeric test.
  const std::string expected = R"(sheet Data state=visible dims=A1:F9
merged A6:C7
A1 n 1
B1 n 0.1
C1 n -2.5
D1 n 0.3333333333333333
E1 n 1e+300
F1 n 123456789012
A2 s 'plain'
B2 s 'Grüße 日本 😀'
C2 s 'tab\there\nline'
D2 s 'ctl_x0001_x_x001F_y'
E2 s '_x0041_ & <tag> "q"'
F2 s str(len=46890,'Zeile 0 äöü; Zeile 1'...)
A3 b True
B3 b False
C3 e '#DIV/0!'
D3 e '#N/A'
E3 n None
  style numfmt=0.000 bold=True italic=True font=Arial sz=12.0 color=rgb:FFFF0000 fill=solid:rgb:FFFFFF00 border=thin halign=center wrap=True
A4 n 3.14159
  style numfmt=0.000 bold=True italic=True font=Arial sz=12.0 color=rgb:FFFF0000 fill=solid:rgb:FFFFFF00 border=thin halign=center wrap=True
B4 s 'styled'
  style numfmt=0.000 bold=True italic=True font=Arial sz=12.0 color=rgb:FFFF0000 fill=solid:rgb:FFFFFF00 border=thin halign=center wrap=True
C4 d datetime.datetime(2023, 3, 15, 0, 0)
  style numfmt=mm-dd-yy bold=False italic=False font=Calibri sz=11.0 color=theme:1 fill=None:auto border=None halign=None wrap=None
D4 f '=SUM(A1:C1)'
E4 f '="a"&"b"'
A6 s 'merged'
A8 s 'link'
  link target=https://example.com/a?b=1&c=2 location=None
B8 s 'inner'
  link target=None location='R&D'!A1
A9 n 8
row 1 ht=15.0 hidden=False
row 2 ht=15.0 hidden=False
row 3 ht=15.0 hidden=False
row 4 ht=15.0 hidden=False
row 6 ht=15.0 hidden=False
row 8 ht=15.0 hidden=False
row 9 ht=30.0 hidden=False
col B width=20.5
sheet Zweite Tabelle state=visible dims=A1:B1
A1 n 42
B1 s 'plain'
row 1 ht=15.0 hidden=False
sheet R&D state=visible dims=C1:AA5
AA1 n 7
C5 s 'fifth row'
row 1 ht=15.0 hidden=False
row 5 ht=15.0 hidden=False
)";
  EXPECT_EQ(dump, expected);
}

TEST(XLSWriteXLSX, GnumericReadsTheSameValuesAndSheetNames) {
  REQUIRE_TOOL("command -v ssconvert", "ssconvert (gnumeric)");
  TTestBook book;
  FillRichBook(book);
  const std::string path = WriteToFile(book, "rich.xlsx");
  const std::string dir = MakeTestDir("xlsx-ssconvert");
  // The output name contains %s, which ssconvert replaces with the sheet's name, giving one CSV
  // file per sheet. Reading the files by name below therefore checks the sheet names as well,
  // including the ampersand in "R&D".
  ASSERT_EQ(std::system(("ssconvert -S '" + path + "' '" + dir + "/%s.csv' >/dev/null 2>&1").c_str()), 0);
  std::string bytes;
  ASSERT_EQ(UFileIO::ReadFileBytes(dir + "/Zweite Tabelle.csv", bytes), 0);
  EXPECT_EQ(bytes, "42,plain\n");
  ASSERT_EQ(UFileIO::ReadFileBytes(dir + "/Data.csv", bytes), 0);
  // Gnumeric keeps the _xHHHH_ escapes as text (Excel decodes them).
  const std::string head = "1,0.1,-2.5,0.3333333333333333,1E+300,123456789012\n"
                           "plain,\"Grüße 日本 😀\",\"tab\there\nline\",ctl_x0001_x_x001F_y,"
                           "\"_x005F_x0041_ & <tag> \"\"q\"\"\",\"Zeile 0 äöü; Zeile 1 äöü;";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  // Jumps to the end of the long text instead of spelling it out. The searched piece has 21 bytes,
  // umlauts counted twice, closing quote and line end included, so rest + 21 is the start of the
  // third row. The 79 bytes compared from there cover rows 3 to 6.
  const std::size_t rest = bytes.find("Zeile 2999 äöü; \"\n");
  ASSERT_NE(rest, std::string::npos);
  EXPECT_EQ(bytes.substr(rest + 21, 79), "TRUE,FALSE,#DIV/0!,#N/A,,\n3.14159,styled,2023/03/15,-1.4,ab,\n,,,,,\nmerged,,,,,\n");
  ASSERT_EQ(UFileIO::ReadFileBytes(dir + "/R&D.csv", bytes), 0);
  // The sheet's used area starts at column C, so AA1 comes after 24 commas; with the 7 and the
  // line end that makes 26 bytes.
  EXPECT_EQ(bytes.substr(0, 26), ",,,,,,,,,,,,,,,,,,,,,,,,7\n"); // from column C, the used area
}

TEST(XLSWriteXLSX, FileIsReplacedOnlyWhenTheWriteSucceeds) {
  const std::string dir = MakeTestDir("xlsx-replace");
  const std::string path = dir + "/book.xlsx";
  ASSERT_EQ(UFileIO::ReplaceFileBytes(path, "previous"), 0);
  {
    TXLSReplaceFileStream file(path);
    file.Write("new", 3);
    // Not committed: the target keeps its bytes and the temporary file goes.
  }
  std::string bytes;
  ASSERT_EQ(UFileIO::ReadFileBytes(path, bytes), 0);
  EXPECT_EQ(bytes, "previous");
  // With -A the listing includes names starting with a dot, so a temporary file left behind under
  // such a name would be seen too.
  EXPECT_EQ(CommandOutput("ls -A '" + dir + "'"), "book.xlsx\n");

  TTestBook book;
  book.GetItems(0)->Cells().StoreString(0, 0, "x", 0);
  book.Manager.BeforeWrite();
  TXLSWriteXLSX writer(&book.Manager, nullptr);
  writer.WriteFile(path);
  ASSERT_EQ(UFileIO::ReadFileBytes(path, bytes), 0);
  // PK are the first two bytes of a zip archive: the old text has been replaced by the package.
  EXPECT_EQ(bytes.substr(0, 2), "PK");
  EXPECT_EQ(CommandOutput("ls -A '" + dir + "'"), "book.xlsx\n");
  // The folder does not exist, so creating the stream must already fail. The error comes before a
  // workbook is written, not when the file is put in place.
  EXPECT_NE(ErrorOf([&] { TXLSReplaceFileStream("/nonexistent-folder/x.xlsx"); }).find("Cannot create file"),
            std::string::npos);
}

// A sheet part of several deflate blocks: written on one thread and on four,
// both archives pass unzip's CRC check and hold the same bytes.
TEST(XLSWriteXLSX, LargeEntryDeflatedInBlocksIsOneValidStream) {
  // 160,000 number cells bring the sheet part above 3 MiB, which is checked below, so that there
  // is more than one block to share out among the threads.
  TTestBook book;
  TXLSCellMMU& c = book.GetItems(0)->Cells();
  for (int r = 0; r < 40000; ++r)
    for (int col = 0; col < 4; ++col) c.StoreFloat(col, r, r * 0.5 + col, 0);
  std::map<std::string, std::string> parts[2];
  const int threads[2] = {1, 4};
  for (int i = 0; i < 2; ++i) {
    // The thread count belongs to XLSZip and not to the writer, so it is set back to 0 after each
    // write; otherwise it would carry over into the tests that follow.
    XLSZip::SetDeflateThreads(threads[i]);
    const std::string package = WriteXlsx(book);
    XLSZip::SetDeflateThreads(0);
    parts[i] = Unzip(package);
    if (OutsideToolPresent("command -v unzip")) {
      EXPECT_EQ(RunToolOn(package, "blocks" + std::to_string(i) + ".xlsx", "unzip -tq"), 0) << threads[i];
    }
  }
  EXPECT_GT(parts[1].at("xl/worksheets/sheet1.xml").size(), 3u << 20);
  // The unpacked parts are compared, not the archives: the compressed bytes may differ between one
  // thread and four, the content may not.
  EXPECT_EQ(parts[0], parts[1]);
  // Stated at the end, so that the comparison above runs whether unzip is installed or not. Inside
  // the loop the tool is used just where it is present.
  REQUIRE_TOOL("command -v unzip", "unzip");
}

// A pivot table of the second cache: cacheId 2 whatever it was read with, a
// relationship that leads to the definition part written with the workbook,
// and an Override for every part the package holds and for no other.
TEST(XLSWriteXLSX, PivotTablePointsAtItsCacheDefinition) {
  TTestBook book;
  book.GetItems(0)->Cells().StoreFloat(0, 0, 1, 0);
  // The casts are to references, so an object of another type ends the test with std::bad_cast
  // instead of giving a null pointer.
  auto& caches = dynamic_cast<TXLSPivotCacheDefinitions&>(*book.Manager.Workbook().PivotCaches());
  for (int i = 0; i < 2; ++i) {
    TXLSPivotCacheDefinition* cache = caches.Add();
    // recordCount serves as a marker, 0 for the first cache and 1 for the second. It shows below
    // that pivotCacheDefinition2.xml holds the second cache and not merely some definition.
    cache->Dom->LoadFromString("<pivotCacheDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "recordCount=\"" + std::to_string(i) + "\"/>");
    cache->Records->Stream->LoadFromBytes("<pivotCacheRecords count=\"0\"/>");
  }
  auto& tables = dynamic_cast<TXLSPivotTables&>(*book.GetItems(0)->Model().PivotTables());
  TXLSPivotTable* table = tables.Add();
  // The table is tied to its cache by this pointer. The 7 in its own markup must give way to the
  // cache's position counted from one, here 2.
  table->Definition = caches.GetItems(1);
  table->Dom->LoadFromString("<pivotTableDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                             "name=\"P\" cacheId=\"7\"/>");
  const auto parts = TightParts(WriteXlsx(book));
  EXPECT_NE(parts.at("xl/pivotTables/pivotTable1.xml").find("cacheId=\"2\""), std::string::npos);
  const std::string& rels = parts.at("xl/pivotTables/_rels/pivotTable1.xml.rels");
  EXPECT_NE(rels.find("Target=\"../pivotCache/pivotCacheDefinition2.xml\""), std::string::npos) << rels;
  EXPECT_NE(parts.at("xl/pivotCache/pivotCacheDefinition2.xml").find("recordCount=\"1\""), std::string::npos);
  EXPECT_EQ(parts.count("xl/pivotCache/pivotCacheRecords2.xml"), 1u);
  EXPECT_NE(parts.at("xl/workbook.xml").find("<pivotCaches><pivotCache cacheId=\"1\" r:id="), std::string::npos);
  const std::string& types = parts.at("[Content_Types].xml");
  for (std::size_t at = types.find("PartName=\"/"); at != std::string::npos; at = types.find("PartName=\"/", at + 1)) {
    // The searched text PartName="/ has 11 characters, so the name is taken from behind the slash:
    // the archive's entries are listed without a leading one.
    const std::size_t from = at + 11;
    const std::string part = types.substr(from, types.find('"', from) - from);
    EXPECT_EQ(parts.count(part), 1u) << "Override without a part: " << part;
  }
}

TEST(XLSWriteXLSX, KeptPrinterSettingsAreStoredUnderTheSheet) {
  TTestBook book;
  auto settings = std::make_unique<TMemoryStream>();
  // The length is passed because the bytes end in a zero: 2 + 7 + 1 = 10. Built from the bare
  // literal, the string would stop before it, and a lost last byte would go unnoticed. The page
  // setup takes over the stream.
  settings->LoadFromBytes(std::string("\x01\x02printer\x00", 10));
  book.GetItems(0)->Model().PageSetup.SetPrinterSettings(std::move(settings));
  const auto parts = TightParts(WriteXlsx(book));
  EXPECT_EQ(parts.at("xl/printerSettings/printerSettings1.bin"), std::string("\x01\x02printer\x00", 10));
  EXPECT_NE(parts.at("xl/worksheets/sheet1.xml").find("<pageSetup paperSize=\"9\" r:id=\"rId1\"/>"), std::string::npos)
      << parts.at("xl/worksheets/sheet1.xml");
}

// A custom view's page setup keeps its printer settings too, in a part of
// its own beside the sheet's.
TEST(XLSWriteXLSX, KeptPrinterSettingsOfACustomViewAreStoredUnderTheSheet) {
  TTestBook book;
  TWbDataWorksheet& m = book.GetItems(0)->Model();
  auto sheetSettings = std::make_unique<TMemoryStream>();
  sheetSettings->LoadFromBytes(std::string("sheet", 5));
  m.PageSetup.SetPrinterSettings(std::move(sheetSettings));
  TWbCustomSheetView* custom = m.CustomSheetViews().Add();
  custom->Guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  auto viewSettings = std::make_unique<TMemoryStream>();
  viewSettings->LoadFromBytes(std::string("view\0", 5));
  custom->PageSetup.SetPrinterSettings(std::move(viewSettings));
  const auto parts = TightParts(WriteXlsx(book));
  // Parts and relationship ids are numbered in the order sheet first, view second. The different
  // contents show that the two have not been swapped.
  EXPECT_EQ(parts.at("xl/printerSettings/printerSettings1.bin"), "sheet");
  EXPECT_EQ(parts.at("xl/printerSettings/printerSettings2.bin"), std::string("view\0", 5));
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  const std::string& rels = parts.at("xl/worksheets/_rels/sheet1.xml.rels");
  const std::size_t view = sheet.find("<customSheetView ");
  ASSERT_NE(view, std::string::npos) << sheet;
  // The search starts at the view's element, so that a page setup standing before it cannot
  // satisfy the check.
  EXPECT_NE(sheet.find("<pageSetup paperSize=\"9\" r:id=\"rId2\"/>", view), std::string::npos) << sheet;
  EXPECT_NE(rels.find("Id=\"rId2\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("printerSettings2.bin"), std::string::npos) << rels;
}

// Sheet settings reach their elements in schema order, and the part stays
// well-formed and readable.
TEST(XLSWriteXLSX, SheetSettingsAreWrittenInSchemaOrder) {
  // The settings are made in another order than the file needs: the tab colour, for example, comes
  // late here and first in the part. The expected order must therefore come from the writer and
  // not from the calls.
  TTestBook book;
  TWbDataWorksheet& m = book.GetItems(0)->Model();
  m.Cells().StoreFloat(0, 0, 1, 0);
  m.SheetProtection.Sheet = true;
  m.SheetProtection.Password = 0xCC1A;
  TWbProtectedRange* range = m.ProtectedRanges.Add();
  range->Name = "Input";
  range->Sqref.AddArea(0, 0, 1, 1);
  for (int i = 0; i < 2; ++i) {
    TWbBreak* b = m.RowBreaks.Add();
    b->Id = 10 + static_cast<uint32_t>(i);
    b->Max = 16383;
    // The first of the two breaks is manual and the second is not, so count is 2 and
    // manualBreakCount is 1.
    b->Man = i == 0;
  }
  TWbIgnoredError* ignored = m.IgnoredErrors.Add();
  ignored->Sqref.AddCell(0, 0);
  ignored->NumberStoredAsText = true;
  m.SheetPr.TabColor.ColorType = wctRGB;
  m.SheetPr.TabColor.ARGB = 0xFF00FF00;
  m.HeaderFooter.OddHeader = "&CPage &P";
  TWbCustomSheetView* custom = m.CustomSheetViews().Add();
  custom->Guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  custom->Scale = 80;
  custom->Selection.ActiveCell.Col = 1;
  custom->Selection.ActiveCell.Row = 2;
  // Cleared first, so that B3 is the whole selection and nothing set before remains in sqref.
  custom->Selection.Sqref.Clear();
  custom->Selection.Sqref.AddCell(1, 2);
  book.GetItems(0)->MergedCells()->AddArea(2, 2, 3, 3);
  const auto parts = TightParts(WriteXlsx(book));
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  const char* const inOrder[] = {"<sheetPr><tabColor rgb=\"FF00FF00\"/>", "<sheetProtection password=\"CC1A\" sheet=\"1\"",
                                 "<protectedRanges><protectedRange sqref=\"A1:B2\" name=\"Input\"/>",
                                 "<customSheetViews><customSheetView guid=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" "
                                 "scale=\"80\"><selection activeCell=\"B3\" sqref=\"B3\"/>",
                                 "<mergeCells count=\"1\"><mergeCell ref=\"C3:D4\"/></mergeCells>",
                                 "<headerFooter><oddHeader>&amp;CPage &amp;P</oddHeader>",
                                 "<rowBreaks count=\"2\" manualBreakCount=\"1\"><brk id=\"10\" max=\"16383\" man=\"1\"/>",
                                 "<ignoredErrors><ignoredError sqref=\"A1\" numberStoredAsText=\"1\"/>"};
  // Holds the position of the last piece found. A missing piece is reported but does not move it,
  // so the pieces after it are still compared with the last one that was there.
  std::size_t at = 0;
  for (const char* piece : inOrder) {
    const std::size_t found = sheet.find(piece);
    EXPECT_NE(found, std::string::npos) << piece << "\n" << sheet;
    if (found != std::string::npos) {
      EXPECT_GE(found, at) << piece;
      at = found;
    }
  }
  REQUIRE_TOOL("command -v xmllint", "xmllint");
  // xmllint gets the part as Unzip returns it, not the TightParts form that the text searches
  // above use.
  EXPECT_EQ(RunToolOn(Unzip(WriteXlsx(book)).at("xl/worksheets/sheet1.xml"), "settings.xml", "xmllint --noout"), 0);
}

TEST(XLSWriteXLSX, DefinedNamesInModelOrderWithoutDeletedOnes) {
  TTestBook book;
  book.GetItems(0)->Cells().StoreFloat(0, 0, 1, 0);
  TWbDefinedNames& names = book.Manager.Workbook().DefinedNames();
  // The second argument is the sheet the name belongs to: 0 becomes localSheetId="0", and -1, used
  // below, is a name of the whole workbook without that attribute.
  TWbDefinedName* area = names.AddBuiltIn(bnPrintArea, 0);
  area->SetContent("Sheet1!$A$1:$B$2");
  TWbDefinedName* gone = names.Add("Gone", -1);
  gone->SetContent("Sheet1!$C$3");
  // A deleted name stays in the model's list under its flag. The expected text runs from the print
  // area straight to Rate, so a trace of it in between would fail.
  gone->Deleted = true;
  names.Add("Rate", -1)->SetContent("0.19");
  const std::string wb = TightParts(WriteXlsx(book)).at("xl/workbook.xml");
  EXPECT_NE(wb.find("<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Sheet1!$A$1:$B$2</definedName>"
                    "<definedName name=\"Rate\">0.19</definedName></definedNames>"),
            std::string::npos)
      << wb;
}

TEST(XLSWriteXLSX, ChartSheetGetsAChartsheetPart) {
  TTestBook book;
  book.GetItems(0)->Cells().StoreFloat(0, 0, 1, 0);
  TXLSWorksheet* chart = book.Add();
  chart->Model().IsChartsheet = true;
  chart->Model().SheetPr.TabColor.ColorType = wctTheme;
  chart->Model().SheetPr.TabColor.Index = 4;
  const auto parts = TightParts(WriteXlsx(book));
  // The part's number is the position among all sheets, not among the chartsheets: the first
  // chartsheet is sheet2.xml because a worksheet stands before it. The relationship id follows the
  // same count, rId3 for the second sheet.
  const std::string& sheet = parts.at("xl/chartsheets/sheet2.xml");
  EXPECT_NE(sheet.find("<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""),
            std::string::npos);
  EXPECT_NE(sheet.find("<sheetPr><tabColor theme=\"4\"/></sheetPr><sheetViews><sheetView workbookViewId=\"0\"/>"),
            std::string::npos)
      << sheet;
  EXPECT_NE(parts.at("[Content_Types].xml").find("spreadsheetml.Chartsheet+xml\" PartName=\"/xl/chartsheets/sheet2.xml\""),
            std::string::npos);
  EXPECT_NE(parts.at("xl/workbook.xml").find("sheetId=\"2\" r:id=\"rId3\""), std::string::npos);
}

TEST(XLSWriteXLSX, RichSharedStringIsWrittenAsRuns) {
  TTestBook book;
  TWbDataStyleSheet& ss = book.Manager.StyleSheet();
  TWbFont* bold = ss.Fonts().Add();
  bold->SetName("Calibri");
  bold->SetSize(11);
  bold->SetStyle(xfsBold);
  const TWbFontRun runs[] = {{6, bold}};
  ss.XFEditor().UseFontRuns(runs, 1);
  const int index = book.Manager.SST().AppendRichString("Hello World", runs, 1);
  // The cell is given the index of the shared string instead of a text, so the runs kept with that
  // entry reach the file.
  book.GetItems(0)->Cells().StoreSSTIndex(0, 0, index, 0);
  const auto parts = TightParts(WriteXlsx(book));
  // "Hello " ends in a space, which a reader may drop unless xml:space="preserve" is set. "World"
  // has no space at its ends and is expected without the attribute.
  EXPECT_NE(parts.at("xl/sharedStrings.xml")
                .find("<r><t xml:space=\"preserve\">Hello </t></r><r><rPr><rFont val=\"Calibri\"/><b/>"),
            std::string::npos)
      << parts.at("xl/sharedStrings.xml");
  EXPECT_NE(parts.at("xl/sharedStrings.xml").find("<t>World</t></r></si>"), std::string::npos);
}

// Rich texts as files have them: runs out of order, at one position or past
// the text's end still give the text once, each piece under the font of the
// run that starts last at or before it.
TEST(XLSWriteXLSX, RichTextRunsOutOfOrderOrPastTheEndGiveTheTextOnce) {
  TWbFont fonts[2];
  fonts[0].SetName("Calibri");
  fonts[0].SetStyle(xfsBold);
  fonts[1].SetName("Calibri");
  fonts[1].SetStyle(xfsItalic);
  struct Case {
    std::vector<std::pair<int, int>> runs;             // start, font: 0 none, 1 bold, 2 italic
    // The cases in turn: runs are ordered by their start, so "el" is italic and "lo" bold; of two
    // runs at one start the later in the list wins; starts at or behind the length 5 add no empty
    // piece; a negative start counts from the beginning; and a single run behind the end leaves
    // one piece without a font.
    std::vector<std::pair<std::string, int>> pieces;   // text, font
  } cases[] = {
      {{{3, 1}, {1, 2}}, {{"H", 0}, {"el", 2}, {"lo", 1}}},
      {{{2, 1}, {2, 2}}, {{"He", 0}, {"llo", 2}}},
      {{{0, 1}, {5, 2}, {100000, 2}}, {{"Hello", 1}}},
      {{{-3, 1}, {4, 2}}, {{"Hell", 1}, {"o", 2}}},
      {{{9, 1}}, {{"Hello", 0}}},
  };
  for (const Case& c : cases) {
    std::vector<TWbFontRun> runs;
    // Font numbers are one higher than the place in the fonts array, so that 0 can stand for a
    // null font.
    for (const auto& [start, font] : c.runs) runs.push_back({start, font ? &fonts[font - 1] : nullptr});
    TXPGDocXLSX doc;
    TCT_Rst& rst = *doc.GetSst()->si;
    TXLSWriteXLSX::WriteRichText("Hello", runs.data(), static_cast<int>(runs.size()), rst);
    std::vector<std::pair<std::string, int>> pieces;
    for (int i = 0; i < rst.r.Count(); ++i) {
      const TCT_RPrElt& p = *rst.r[i]->rPr;
      pieces.emplace_back(rst.r[i]->t, p.b->Present ? 1 : p.i->Present ? 2 : 0);
    }
    EXPECT_EQ(pieces, c.pieces) << c.runs.front().first;
  }
}

// A font read from a file may carry a super- or subscript value no format
// has: the workbook is saved without it, with a warning, and its rich texts
// read back whole.
TEST(XLSWriteXLSX, AFontsUnknownSubscriptValueIsLeftOutWithAWarning) {
  TTestBook book;
  // Messages are kept in a list, so that the warning can be read after the write.
  book.Errors.SetSaveToList(true);
  TWbDataStyleSheet& ss = book.Manager.StyleSheet();
  TWbFont* odd = ss.Fonts().Add();
  odd->SetName("Arial");
  odd->SetSubSuperscript(static_cast<TWbSubSuperscript>(25));
  const TWbFontRun runs[] = {{4, odd}, {1, odd}};
  ss.XFEditor().UseFontRuns(runs, 2);
  const int index = book.Manager.SST().AppendRichString("Hello", runs, 2);
  book.GetItems(0)->Cells().StoreSSTIndex(0, 0, index, 0);
  book.GetItems(0)->Cells().CalcDimension();
  std::string saved;
  ASSERT_EQ(ErrorOf([&] { saved = WriteXlsx(book); }), "(no error)");
  const auto parts = Unzip(saved);
  EXPECT_EQ(parts.at("xl/styles.xml").find("vertAlign"), std::string::npos);
  EXPECT_EQ(parts.at("xl/sharedStrings.xml").find("vertAlign"), std::string::npos);
  // The font is used by the style sheet and by two runs of a shared string, yet one warning is
  // expected, not one per use. Its text names the font's index and the value 25.
  ASSERT_EQ(book.Errors.Messages().size(), 1u);
  EXPECT_EQ(book.Errors.Messages()[0].Code, 2009);
  EXPECT_NE(book.Errors.Messages()[0].Text.find("font " + std::to_string(odd->Index) + " (25)"), std::string::npos)
      << book.Errors.Messages()[0].Text;
  TTestBook back;
  ReadXlsx(back, saved);
  EXPECT_EQ(back.GetItems(0)->GetAsString(0, 0), "Hello");
}

namespace {
// The attributes of each element of that name in the markup, in order.
std::vector<std::map<std::string, std::string>> ElementAttributes(const std::string& xml, const std::string& element) {
  // Works in two steps because a repeated group in a regular expression keeps just its last match:
  // the first pattern takes the whole attribute text, the second splits it. After the name the
  // first pattern demands white space or the tag's end, so protectedRange does not match
  // protectedRanges. The maps make the comparison independent of the order of attributes; values
  // are compared as written, escapes included.
  std::vector<std::map<std::string, std::string>> found;
  const std::regex tag("<" + element + "((\\s+[^\\s=>/]+=\"[^\"]*\")*)\\s*/?>");
  const std::regex attribute("([^\\s=]+)=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator(); ++it) {
    // Kept in a variable of its own because the inner iterator reads from it while it runs; a
    // temporary string would be gone by then. The two patterns are named objects for the same
    // reason.
    const std::string text = (*it)[1].str();
    std::map<std::string, std::string>& attributes = found.emplace_back();
    for (auto a = std::sregex_iterator(text.begin(), text.end(), attribute); a != std::sregex_iterator(); ++a)
      attributes[(*a)[1].str()] = (*a)[2].str();
  }
  return found;
}
} // namespace

// A workbook protected as later versions protect it, its passwords kept only
// as salted hashes (to modify, workbook, revisions, sheet, chartsheet and
// range), is written back with every attribute of its protection as read,
// also after a sheet is added: a copy still protected but without its
// password would let anyone lift a protection its owner set.
TEST(XLSWriteXLSX, ProtectionPasswordHashesAreWrittenBackAsRead) {
  std::string original;
  ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/xlsx/protection-hashes.xlsx", original), 0);
  const auto before = Unzip(original);
  const struct {
    const char* Part;
    const char* Element;
  } elements[] = {
      {"xl/workbook.xml", "fileSharing"},
      {"xl/workbook.xml", "workbookProtection"},
      {"xl/worksheets/sheet1.xml", "sheetProtection"},
      {"xl/worksheets/sheet1.xml", "protectedRange"},
      {"xl/worksheets/sheet2.xml", "sheetProtection"},
      {"xl/chartsheets/sheet3.xml", "sheetProtection"},
  };
  // The chartsheet, third, is written as the third sheet part.
  const auto originalPart = [&](const std::string& part) {
    return before.at(part == "xl/chartsheets/sheet3.xml" ? std::string("xl/chartsheets/sheet1.xml") : part);
  };
  // Makes sure the original really has one element of each kind. Two empty lists would compare
  // equal below, and a file without protection would pass. The second worksheet is exempt from
  // this condition.
  for (const auto& e : elements)
    if (std::string(e.Part) != "xl/worksheets/sheet2.xml") {
      ASSERT_EQ(ElementAttributes(originalPart(e.Part), e.Element).size(), 1u) << e.Element;
    }
  for (const bool added : {false, true}) {
    SCOPED_TRACE(added ? "a sheet added" : "written back");
    TTestBook book;
    ReadXlsx(book, original);
    if (added) {
      // The new sheet comes after the three that were read, so their part names stay the same and
      // one table of parts serves both rounds.
      TXLSWorksheet& sheet = *book.Add();
      sheet.SetName("Added");
      sheet.Cells().StoreFloat(0, 0, 3, 0);
      sheet.Cells().CalcDimension();
    }
    const auto after = Unzip(WriteXlsx(book));
    for (const auto& e : elements) {
      SCOPED_TRACE(std::string(e.Part) + " " + e.Element);
      EXPECT_EQ(ElementAttributes(after.at(e.Part), e.Element), ElementAttributes(originalPart(e.Part), e.Element));
    }
  }
}
