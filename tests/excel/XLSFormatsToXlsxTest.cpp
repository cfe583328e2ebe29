// The conditional formats and data validations of XLS workbooks saved as
// XLSX: carried with their formulas as text, as LibreOffice carries them;
// those that cannot be read are told with their count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaEncoder.h"
#include "BIFF_Records.h"
#include "TestSupport.h"
#include "WbDataStyleSheet.h"
#include "WbDataWorksheet.h"
#include "WbManager.h"
#include "WbUtils.h"
#include "XLSBook.h"

namespace {

#define REQUIRE_RULE_READERS()                                                                                     \
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");                                 \
  REQUIRE_TOOL(Soffice() + " --version", "LibreOffice")

// What rules_compare.py prints of each file, one text per file.
std::vector<std::string> Rules(const std::vector<std::string>& files) {
  std::string command = "/usr/bin/python3 '" EXCEL_TEST_DIR "/rules_compare.py'";
  for (const std::string& file : files) command += " '" + file + "'";
  std::string out;
  EXPECT_EQ(CaptureOutput(command + " 2>&1", out), 0) << out;
  std::vector<std::string> texts;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("file|", 0) == 0)
      texts.emplace_back();
    else if (!texts.empty())
      texts.back() += line + "\n";
  }
  EXPECT_EQ(texts.size(), files.size()) << out;
  texts.resize(files.size());
  return texts;
}

// LibreOffice saves the files as XLSX into the folder (one start for all);
// answers the paths.
std::vector<std::string> LibreOfficeXlsx(const std::vector<std::string>& files, const std::string& dir) {
  std::string command = "mkdir -p '" + dir + "' && cd '" + dir + "' && " + Soffice() +
                        " --headless --convert-to xlsx --outdir '" + dir + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
  std::vector<std::string> converted;
  for (const std::string& file : files) {
    std::string name = file.substr(file.rfind('/') + 1);
    converted.push_back(dir + "/" + name.substr(0, name.rfind('.')) + ".xlsx");
  }
  return converted;
}

// What cell_colours.py prints of a file: a line per cell, and for an XLSX
// file a last line with its indexed colours.
std::string CellColours(const std::string& file) {
  std::string out;
  EXPECT_EQ(CaptureOutput("/usr/bin/python3 '" EXCEL_TEST_DIR "/cell_colours.py' '" + file + "' 2>&1", out), 0) << out;
  return out;
}

// Replaces bytes of the first record of that id that holds them (as many
// bytes: the record keeps its size); false when none does.
bool Patch(TBaseRecordStorage& records, uint16_t id, const std::string& from, const std::string& to) {
  for (int i = 0; i < records.Count(); ++i) {
    TBIFFRecord* record = records.GetItems(i);
    if (!record || record->Id != id) continue;
    const auto at = std::search(record->Data.begin(), record->Data.end(), from.begin(), from.end());
    if (at == record->Data.end()) continue;
    std::copy(to.begin(), to.end(), at);
    return true;
  }
  return false;
}

int Count(const std::string& text, const std::string& prefix) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
  return n;
}

} // namespace

// Each fixture's rules and validations, saved as XLSX by us: LibreOffice
// reads from our file what it reads from the XLS file itself (both read
// through its own XLSX), and openpyxl finds as many in ours.
TEST(XLSFormatsToXlsx, ConditionalFormatsAndValidationsAreCarriedAsLibreOfficeReadsThem) {
  REQUIRE_RULE_READERS();
  const std::string dir = MakeTestDir("xls-formats-xlsx");
  const std::vector<std::string> fixtures = {
      "xls/features/libreoffice-features.xls", "xls/features/gnumeric-features.xls",
      "xls/features/libreoffice-formats.xls", "xls/features/libreoffice-names.xls",
      "xls/features/libreoffice-rules.xls", "xls/features/libreoffice-rule-formats.xls"};
  std::vector<std::string> sources, ours;
  for (const std::string& fixture : fixtures) {
    SCOPED_TRACE(fixture);
    const std::string source = std::string(STROVIX_TEST_DATA) + "/" + fixture;
    std::string name = fixture.substr(fixture.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
    TXLSBook book;
    book.Errors().SetSaveToList(true);
    book.ReadFromFile(source);
    book.SetVersion(xvExcel2007);
    ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/" + name + ".xlsx"); }), "(no error)");
    for (const auto& message : book.Errors().Messages()) EXPECT_NE(message.Code, 2012) << message.Text;
    sources.push_back(source);
    ours.push_back(dir + "/" + name + ".xlsx");
  }
  const std::vector<std::string> fromXls = Rules(LibreOfficeXlsx(sources, dir + "/lo-xls"));
  const std::vector<std::string> fromOurs = Rules(LibreOfficeXlsx(ours, dir + "/lo-ours"));
  const std::vector<std::string> direct = Rules(ours);
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    SCOPED_TRACE(fixtures[i]);
    EXPECT_GT(Count(fromXls[i], "cf|"), 0) << fromXls[i];
    EXPECT_GT(Count(fromXls[i], "dv|"), 0) << fromXls[i];
    EXPECT_EQ(fromOurs[i], fromXls[i]);
    EXPECT_EQ(Count(direct[i], "cf|"), Count(fromXls[i], "cf|")) << direct[i];
    EXPECT_EQ(Count(direct[i], "dv|"), Count(fromXls[i], "dv|")) << direct[i];
  }
}

// What the records cannot give is left out and told once per sheet with its
// count; the rest of the sheet's rules and validations are carried. A rule
// of a newer file's CF12 record and a validation cut short on "Data" of
// libreoffice-formats.xls, whose own rules stay as they were.
TEST(XLSFormatsToXlsx, RulesAndValidationsThatCannotBeReadAreToldWithTheirCount) {
  TXLSBook book;
  book.Errors().SetSaveToList(true);
  book.ReadFromFile(STROVIX_TEST_DATA "/xls/features/libreoffice-formats.xls");
  TSheet& data = *book.Biff()->Sheets().GetSheet(1);
  const std::vector<uint8_t> cf12(40, 0);
  data.ConditionalFormats().Add(BIFFHeader(BIFFId::CF12, static_cast<uint16_t>(cf12.size())), cf12.data());
  TBIFFValidations& validations = data.Validations();
  for (int i = 0; i < validations.Count(); ++i)
    if (TBIFFRecord* record = validations.GetItems(i); record && record->Id == BIFFId::DV) record->Data.resize(record->Data.size() - 4);
  book.SetVersion(xvExcel2007);

  std::vector<std::string> warnings;
  for (const auto& message : book.Errors().Messages())
    if (message.Code == 2012) warnings.push_back(message.Text);
  EXPECT_EQ(warnings, std::vector<std::string>{"W2012: Conditional formats and validations left out of the XLSX form, they "
                                               "could not be read: 1 conditional format rule and 1 validation of sheet "
                                               "\"Data\""});
  // Each sheet's rules: range, type, operator, formulas.
  const auto rules = [&](int sheet) {
    std::vector<std::string> lines;
    TWbDataWorksheet& model = *book.Manager()->Worksheets().GetItems(sheet);
    for (int i = 0; i < model.ConditionalFormats()->Count(); ++i) {
      const TWbConditionalFormatting& cf = *model.ConditionalFormats()->GetItems(i);
      for (int r = 0; r < cf.Rules.Count(); ++r) {
        const TWbCfRule& rule = *cf.Rules.GetItems(r);
        lines.push_back(cf.Sqref.GetText() + " " + std::to_string(rule.Type) + " " + std::to_string(rule.Operator) + " " +
                        rule.GetFormulas(0) + " " + rule.GetFormulas(1));
      }
    }
    for (int i = 0; i < model.DataValidations()->Count(); ++i)
      lines.push_back("dv " + model.DataValidations()->GetItems(i)->Sqref.GetText());
    return lines;
  };
  // cellIs (1) greaterThan (5) and equal (2).
  EXPECT_EQ(rules(1), std::vector<std::string>{"B2:B11 1 5 15 "});
  EXPECT_EQ(rules(2), std::vector<std::string>{"A1:A3 1 2 \"Yes\" "});
}

// The model's reading of every rule and validation of libreoffice-rules.xls
// (see the fixture's README): kinds, comparisons, formulas, messages and
// what each format changes.
TEST(XLSFormatsToXlsx, EachKindOfRuleAndValidationKeepsItsSettings) {
  TXLSBook book;
  book.ReadFromFile(STROVIX_TEST_DATA "/xls/features/libreoffice-rules.xls");
  book.SetVersion(xvExcel2007);
  TWbManager& manager = *book.Manager();
  TWbDataWorksheet& sheet = *manager.Worksheets().GetItems(0);
  const auto color = [](const TWbColor& c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", c.ARGB);
    return c.ColorType == wctRGB ? std::string(text) : std::string("-");
  };
  std::vector<std::string> lines;
  for (int i = 0; i < sheet.ConditionalFormats()->Count(); ++i) {
    const TWbConditionalFormatting& cf = *sheet.ConditionalFormats()->GetItems(i);
    for (int r = 0; r < cf.Rules.Count(); ++r) {
      const TWbCfRule& rule = *cf.Rules.GetItems(r);
      const TWbDXF& dxf = *manager.StyleSheet().DXFs().GetItems(rule.DxfId);
      std::string line = "cf " + cf.Sqref.GetText() + " type=" + std::to_string(rule.Type) + " op=" +
                         std::to_string(rule.Operator) + " f=" + rule.GetFormulas(0) + "|" + rule.GetFormulas(1);
      if (const TWbFont* font = dxf.GetFont())
        line += " font=" + std::to_string(font->GetStyle()) + "/" + color(font->GetColor());
      if (const TWbFill* fill = dxf.GetFill())
        line += " fill=" + std::to_string(fill->GetPatternType()) + "/" + color(fill->GetBgColor());
      if (const TWbBorder* border = dxf.GetBorder())
        line += " bottom=" + std::to_string(border->Lines[wblBottom].Style) + "/" + color(border->Lines[wblBottom].Color);
      lines.push_back(line);
    }
  }
  for (int i = 0; i < sheet.DataValidations()->Count(); ++i) {
    const TWbDataValidation& v = *sheet.DataValidations()->GetItems(i);
    lines.push_back("dv " + v.Sqref.GetText() + " type=" + std::to_string(v.Type) + " op=" + std::to_string(v.Operator) +
                    " style=" + std::to_string(v.ErrorStyle) + " blank=" + std::to_string(v.AllowBlank) +
                    " input=" + std::to_string(v.ShowInputMessage) + " error=" + std::to_string(v.ShowErrorMessage) +
                    " f=" + v.Formula1 + "|" + v.Formula2 + " " + v.PromptTitle + "/" + v.Prompt + "/" + v.ErrorTitle +
                    "/" + v.Error);
  }
  // Types: expression 0, cellIs 1; comparisons: lessThanOrEqual 1, notEqual 3,
  // greaterThanOrEqual 4, between 6 (255: none). Font styles: bold 1,
  // italic 2; fill 1 solid; border 1 thin.
  // Validations: whole 1, decimal 2, list 3, date 4, textLength 6, custom 7;
  // comparisons: between 0, lessThan 4, greaterThan 6; styles: stop 0,
  // warning 1, information 2.
  const std::vector<std::string> expected = {
      "cf A1:A8 type=1 op=6 f=2|4 font=1/- fill=1/FFFFFF00",
      "cf A1:A8 type=1 op=1 f=1| font=2/FFFF0000",
      "cf B1:B8 type=1 op=3 f=\"x\"| fill=1/FFFF0000",
      "cf C1:C8 type=0 op=255 f=MOD(C1,20)=0| bottom=1/FF0000FF",
      "cf A1:A8 C1:C8 type=1 op=4 f=$A$7| fill=1/FFFF0000",
      "dv E1:E8 type=1 op=0 style=0 blank=0 input=1 error=1 f=1|10 Count/1 to 10/Wrong/Out of range",
      "dv F1:F8 type=2 op=6 style=0 blank=1 input=1 error=1 f=0.5|0 ///",
      "dv G1:G8 type=6 op=4 style=1 blank=0 input=1 error=1 f=5|0 ///",
      "dv H1:H8 type=7 op=0 style=0 blank=0 input=1 error=1 f=ISNUMBER(H1)|0 ///",
      "dv I1:I4 type=3 op=0 style=0 blank=0 input=1 error=1 f=$A$1:$A$3|0 ///",
      "dv J1:J8 type=4 op=0 style=2 blank=0 input=1 error=1 f=DATE(2020,1,1)|DATE(2020,12,31) ///",
  };
  EXPECT_EQ(lines, expected);
}

namespace {
void Put16(std::vector<uint8_t>& data, uint32_t value) {
  data.push_back(static_cast<uint8_t>(value));
  data.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& data, uint32_t value) {
  Put16(data, value & 0xFFFF);
  Put16(data, value >> 16);
}

// First and last row, first and last column, as the records give a range.
struct TRange {
  int Row1, Row2, Col1, Col2;
};

void PutRanges(std::vector<uint8_t>& data, const std::vector<TRange>& ranges) {
  Put16(data, static_cast<uint32_t>(ranges.size()));
  for (const TRange& r : ranges)
    for (int v : {r.Row1, r.Row2, r.Col1, r.Col2}) Put16(data, static_cast<uint32_t>(v));
}

// A CONDFMT record of one rule over the ranges (its bounding box their
// first one's: the reader takes the ranges).
std::vector<uint8_t> CondFmt(const std::vector<TRange>& ranges) {
  std::vector<uint8_t> data;
  Put16(data, 1);
  Put16(data, 0);
  for (int v : {ranges[0].Row1, ranges[0].Row2, ranges[0].Col1, ranges[0].Col2}) Put16(data, static_cast<uint32_t>(v));
  PutRanges(data, ranges);
  return data;
}

// The tokens of an integer constant.
std::vector<uint8_t> Int(int value) { return {0x1E, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

// A CF record comparing the cell's value (comparison 1 between .. 8), its
// differential format the flags and blocks given.
std::vector<uint8_t> Cf(int comparison, uint32_t flags, const std::vector<uint8_t>& blocks,
                        const std::vector<uint8_t>& first, const std::vector<uint8_t>& second = {}) {
  std::vector<uint8_t> data = {1, static_cast<uint8_t>(comparison)};
  Put16(data, static_cast<uint32_t>(first.size()));
  Put16(data, static_cast<uint32_t>(second.size()));
  Put32(data, flags);
  Put16(data, 0);
  data.insert(data.end(), blocks.begin(), blocks.end());
  data.insert(data.end(), first.begin(), first.end());
  data.insert(data.end(), second.begin(), second.end());
  return data;
}

// A DV record of a list given in the rule itself, its items separated by NULs.
std::vector<uint8_t> ListDv(const std::string& items, const TRange& range) {
  std::vector<uint8_t> data;
  Put32(data, 0x03 | 0x80);
  for (int i = 0; i < 4; ++i) data.insert(data.end(), {1, 0, 0, 0});  // empty texts: one NUL
  std::vector<uint8_t> tokens = {0x17, static_cast<uint8_t>(items.size()), 0};
  tokens.insert(tokens.end(), items.begin(), items.end());
  Put16(data, static_cast<uint32_t>(tokens.size()));
  Put16(data, 0);
  data.insert(data.end(), tokens.begin(), tokens.end());
  Put32(data, 0);  // no second formula
  PutRanges(data, {range});
  return data;
}

// A DXFN pattern block: its pattern and the foreground and background
// colours' palette indexes.
std::vector<uint8_t> Pattern(int pattern, int fg, int bg) {
  std::vector<uint8_t> block;
  Put16(block, static_cast<uint32_t>(pattern) << 10);
  Put16(block, static_cast<uint32_t>(fg | (bg << 7)));
  return block;
}

// A DXFN font block that gives only the styles, all off: normal weight,
// italic and strikethrough clear, no underline.
std::vector<uint8_t> FontSwitchedOff() {
  std::vector<uint8_t> block(118, 0);
  const auto at = [&](std::size_t pos, uint32_t value) {
    for (int i = 0; i < 4; ++i) block[pos + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  at(64, 0xFFFFFFFF);  // height: unchanged
  at(72, 400);         // weight
  at(80, 0xFFFFFFFF);  // colour: unchanged
  at(88, 0x18);        // outline and shadow unchanged
  at(92, 1);           // super- and subscript unchanged
  return block;
}
} // namespace

// Rules and validations the XLSX form states in its own way, each on a
// sheet with nothing else (libreoffice-formats.xls's "Tail"): the copy
// holds what each means, reads back with our reader and openpyxl, and
// counts in the sheet's warning what it cannot hold whole.
TEST(XLSFormatsToXlsx, FormatsAndRangesAreWrittenAsTheXlsxFormStatesThem) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  // DXFN flags: bits 0 to 21 set leave every property as it is; the blocks.
  constexpr uint32_t NoChange = 0x003FFFFF, FontBlock = 0x04000000, PatternBlock = 0x20000000;
  constexpr uint32_t PatternGiven = NoChange & ~0x70000u;
  constexpr int GreaterThan = 5, Between = 1;
  TXLSBook book;
  book.Errors().SetSaveToList(true);
  book.ReadFromFile(STROVIX_TEST_DATA "/xls/features/libreoffice-formats.xls");
  TSheet& tail = *book.Biff()->Sheets().GetSheet(3);
  const auto add = [](TBaseRecordStorage& records, uint16_t id, const std::vector<uint8_t>& data) {
    records.Add(BIFFHeader(id, static_cast<uint16_t>(data.size())), data.data());
  };
  const auto rule = [&](const std::vector<TRange>& ranges, const std::vector<uint8_t>& cf) {
    add(tail.ConditionalFormats(), BIFFId::CONDFMT, CondFmt(ranges));
    add(tail.ConditionalFormats(), BIFFId::CF, cf);
  };
  // Without a format, as Excel saves a rule that changes nothing.
  rule({{0, 3, 0, 0}}, Cf(GreaterThan, NoChange, {}, Int(1)));
  // Solid in the system's window colour; no fill, the colours the system's.
  rule({{0, 3, 1, 1}}, Cf(GreaterThan, PatternGiven | PatternBlock, Pattern(1, 64, 65), Int(2)));
  rule({{0, 3, 2, 2}}, Cf(GreaterThan, PatternGiven | PatternBlock, Pattern(0, 64, 65), Int(3)));
  rule({{0, 3, 3, 3}}, Cf(GreaterThan, NoChange | FontBlock, FontSwitchedOff(), Int(4)));
  // A comparison between two values that gives one.
  rule({{0, 3, 4, 4}}, Cf(Between, NoChange, {}, Int(5)));
  // Ranges past the sheet's last column (IV): cut at it, or left out; a
  // rule with no range left is left out.
  rule({{4, 5, 0, 0}, {6, 6, 300, 310}, {7, 7, 2, 0xFFFF}}, Cf(GreaterThan, NoChange, {}, Int(6)));
  rule({{0, 3, 256, 256}}, Cf(GreaterThan, NoChange, {}, Int(7)));
  // Lists given in the rule: an item holding a comma cannot be told from two.
  add(tail.Validations(), BIFFId::DV, ListDv(std::string("a,b\0c", 5), {0, 3, 6, 6}));
  add(tail.Validations(), BIFFId::DV, ListDv(std::string("a\0\"c\"", 5), {0, 3, 7, 7}));
  book.SetVersion(xvExcel2007);
  std::vector<std::string> warnings;
  for (const auto& message : book.Errors().Messages())
    if (message.Code == 2012) warnings.push_back(message.Text);
  EXPECT_EQ(warnings, std::vector<std::string>{"W2012: Conditional formats and validations left out of the XLSX form, they "
                                               "could not be read: 2 conditional format rules and 1 validation of sheet "
                                               "\"Tail\""});
  const std::string dir = MakeTestDir("xls-formats-xlsx-forms");
  const std::string copy = dir + "/tail.xlsx";
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(copy); }), "(no error)");

  // openpyxl: each rule's colours, then its pattern and what its font
  // switches as written.
  EXPECT_EQ(Rules({copy}).at(0),
            "cf|Data|B2:B11|cellIs|greaterThan|15|FFFF0000,FFFF0000;fill=solid\n"
            "cf|Other|A1:A3|cellIs|equal|\"Yes\"|FFFF0000,FFFF0000;fill=solid\n"
            "cf|Tail|A1:A4|cellIs|greaterThan|1|;\n"
            "cf|Tail|A5:A6 C8:IV8|cellIs|greaterThan|6|;\n"
            "cf|Tail|B1:B4|cellIs|greaterThan|2|indexed:65,indexed:65;fill=solid\n"
            "cf|Tail|C1:C4|cellIs|greaterThan|3|00000000,00000000;fill=none\n"
            "cf|Tail|D1:D4|cellIs|greaterThan|4|;b=off,i=off,strike=off,u=none\n"
            "dv|Data|D2:D11|list||Other!$A$1:$A$3|0|True||||\n"
            "dv|Tail|H1:H4|list||\"a,\"\"c\"\"\"||False||||\n");

  // Our reader: every rule names a format the copy holds.
  TXLSBook again;
  again.ReadFromFile(copy);
  TWbManager& manager = *again.Manager();
  TWbDataWorksheet& sheet = *manager.Worksheets().GetItems(3);
  ASSERT_EQ(sheet.ConditionalFormats()->Count(), 5);
  for (int i = 0; i < sheet.ConditionalFormats()->Count(); ++i) {
    const TWbCfRule& r = *sheet.ConditionalFormats()->GetItems(i)->Rules.GetItems(0);
    EXPECT_LT(r.DxfId, manager.StyleSheet().DXFs().Count()) << i;
    EXPECT_EQ(r.GetFormulas(0), std::to_string(i + 1 + (i == 4 ? 1 : 0))) << i;
  }
  ASSERT_EQ(sheet.DataValidations()->Count(), 1);
  EXPECT_EQ(sheet.DataValidations()->GetItems(0)->Formula1, "\"a,\"\"c\"\"\"");
}

// The palette of an XLS file (LibreOffice puts 123456 into it) becomes the
// indexed colours of its XLSX copy: every cell's fill and font colour,
// resolved through them, is the XLS file's as xlrd reads it (before, red and
// blue were swapped and indexes 0 to 7 black), each entry written with all
// eight digits; our reader of the copy and LibreOffice resolve the same
// colours.
TEST(XLSFormatsToXlsx, PaletteColoursKeepTheirValues) {
  REQUIRE_RULE_READERS();
  REQUIRE_TOOL("/usr/bin/python3 -c 'import xlrd'", "Python's xlrd");
  const std::string dir = MakeTestDir("xls-palette-xlsx");
  const std::string source = STROVIX_TEST_DATA "/xls/features/libreoffice-palette.xls";
  const std::string copy = dir + "/palette.xlsx";
  {
    TXLSBook book;
    book.ReadFromFile(source);
    book.SetVersion(xvExcel2007);
    ASSERT_EQ(ErrorOf([&] { book.WriteToFile(copy); }), "(no error)");
  }
  const std::string fromXls = CellColours(source);
  ASSERT_NE(fromXls.find("Colours!A4 fill=123456 font=000000\nColours!B4 fill=- font=123456\n"), std::string::npos)
      << fromXls;
  const std::string fromCopy = CellColours(copy);
  const std::size_t indexed = fromCopy.find("indexed|");
  ASSERT_NE(indexed, std::string::npos) << fromCopy;
  EXPECT_EQ(fromCopy.substr(0, indexed), fromXls);
  std::vector<std::string> entries;
  std::istringstream list(fromCopy.substr(indexed + 8));
  for (std::string entry; std::getline(list, entry, ',');) entries.push_back(entry.substr(0, entry.find('\n')));
  ASSERT_EQ(entries.size(), 64u);
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 8),
            (std::vector<std::string>{"00000000", "00FFFFFF", "00FF0000", "0000FF00", "000000FF", "00FFFF00", "00FF00FF",
                                      "0000FFFF"}));
  for (const std::string& entry : entries) EXPECT_EQ(entry.size(), 8u) << entry;
  // LibreOffice takes a set alpha byte of an indexed colour for transparency:
  // it reads the colours only as Excel writes them, alpha 0.
  const std::string fromLibreOffice = CellColours(LibreOfficeXlsx({copy}, dir + "/lo")[0]);
  EXPECT_EQ(fromLibreOffice.substr(0, fromLibreOffice.find("indexed|")), fromXls);

  TXLSBook again;
  again.ReadFromFile(copy);
  TWbManager& manager = *again.Manager();
  const auto rgb = [&manager](const TWbColor& color) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", WbUtils::PaletteToRGB(WbUtils::ResolveWbColor(color, manager.Palette())));
    return std::string(text);
  };
  std::string fromOurs;
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 2; ++col) {
      TXLSCellItem item;
      ASSERT_TRUE(again.GetItems(0)->Cells().FindCell(col, row, item));
      const TWbXF& xf = *manager.StyleSheet().XFs().GetItems(TXLSCellMMU::GetXF(item));
      const TWbFill* fill = xf.GetFill();
      fromOurs += "Colours!" + WbUtils::ColRowToRefStr(col, row) + " fill=" +
                  (fill && fill->GetPatternType() != efpNone ? rgb(fill->GetFgColor()) : "-") +
                  " font=" + rgb(xf.GetFont()->GetColor()) + "\n";
    }
  EXPECT_EQ(fromOurs, fromXls);
}

// Characters XML cannot carry in the texts of validations and rules (an XLS
// file may hold them) go into the XLSX form as "_xHHHH_", which readers
// decode (before, the save stopped: "Character U+000B is not allowed in
// XML"): libreoffice-rules.xls with a vertical tab in a prompt, U+0001 in an
// error title, an error text that reads as an escape (escaped in turn), and
// a NUL as the text a rule compares with. Formulas XML can carry keep their
// text; nothing is left out.
TEST(XLSFormatsToXlsx, ControlCharactersOfRulesAndValidationsGoEscaped) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  const std::string dir = MakeTestDir("xls-formats-controls");
  const std::string file = dir + "/controls.xlsx";
  {
    TXLSBook book;
    book.Errors().SetSaveToList(true);
    book.ReadFromFile(STROVIX_TEST_DATA "/xls/features/libreoffice-rules.xls");
    TSheet& sheet = *book.Biff()->Sheets().GetSheet(0);
    ASSERT_TRUE(Patch(sheet.Validations(), BIFFId::DV, "1 to 10", "1\x0Bto 10"));
    ASSERT_TRUE(Patch(sheet.Validations(), BIFFId::DV, "Wrong", "Wr\x01ng"));
    ASSERT_TRUE(Patch(sheet.Validations(), BIFFId::DV, "Out of range", "_x0041_range"));
    ASSERT_TRUE(Patch(sheet.ConditionalFormats(), BIFFId::CF, std::string("\x17\x01\x00x", 4), std::string("\x17\x01\x00\x00", 4)));
    book.SetVersion(xvExcel2007);
    ASSERT_EQ(ErrorOf([&] { book.WriteToFile(file); }), "(no error)");
    for (const auto& message : book.Errors().Messages()) EXPECT_NE(message.Code, 2012) << message.Text;
  }
  const std::string direct = Rules({file})[0];
  EXPECT_NE(direct.find("cf|Rules|B1:B8|cellIs|notEqual|\"_x0000_\"|"), std::string::npos) << direct;
  EXPECT_NE(direct.find("dv|Rules|E1:E8|whole||1|10|False|Count|1_x000B_to 10|Wr_x0001_ng|_x005F_x0041_range\n"),
            std::string::npos)
      << direct;
  EXPECT_NE(direct.find("cf|Rules|C1:C8|expression||MOD(C1,20)=0|"), std::string::npos) << direct;
  EXPECT_EQ(Count(direct, "cf|"), 5) << direct;
  EXPECT_EQ(Count(direct, "dv|"), 6) << direct;

  TXLSBook again;
  again.ReadFromFile(file);
  TWbDataWorksheet& sheet = *again.Manager()->Worksheets().GetItems(0);
  const TWbDataValidation* count = nullptr;
  for (int i = 0; i < sheet.DataValidations()->Count(); ++i)
    if (sheet.DataValidations()->GetItems(i)->Sqref.GetText() == "E1:E8") count = sheet.DataValidations()->GetItems(i);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->Prompt, "1_x000B_to 10");
  EXPECT_EQ(count->ErrorTitle, "Wr_x0001_ng");
  EXPECT_EQ(count->Error, "_x005F_x0041_range");
  std::vector<std::string> formulas;
  for (int i = 0; i < sheet.ConditionalFormats()->Count(); ++i) {
    const TWbConditionalFormatting& cf = *sheet.ConditionalFormats()->GetItems(i);
    for (int r = 0; r < cf.Rules.Count(); ++r) formulas.push_back(cf.Rules.GetItems(r)->GetFormulas(0));
  }
  EXPECT_NE(std::find(formulas.begin(), formulas.end(), "\"_x0000_\""), formulas.end());
  EXPECT_NE(std::find(formulas.begin(), formulas.end(), "MOD(C1,20)=0"), formulas.end());
}

// In a rule's or validation's formula a reference to a sheet by name, where
// relative, is an offset from the rule's first cell, as the references
// without a sheet are: a rule on Q2:Q10 of "Tail" comparing the cells of
// "Other" beside its own ("Other!Q2", tokens of offset 0) and the one above
// and left ("Other!P1", offsets -1), as LibreOffice reads them. Before, the
// offsets were read as positions: "Other!A1", "Other!IV65536".
TEST(XLSFormatsToXlsx, SheetReferencesOfRulesAreRelativeToTheRulesFirstCell) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  TXLSBook book;
  book.ReadFromFile(STROVIX_TEST_DATA "/xls/features/libreoffice-formats.xls");
  TBIFFContainer& container = *book.Biff();
  TSheet& tail = *container.Sheets().GetSheet(3);
  // Encoded for A1, where the tokens' positions are the offsets a rule means.
  const auto tokens = [&](const std::string& text) {
    TBIFFContainerFormulaContext context(container);
    std::string error;
    const std::string block = EncodeBIFFFormula(text, context, 3, 0, 0, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(block.substr(0, 1), "\xFF");
    return std::vector<uint8_t>(block.begin() + 1, block.end());
  };
  std::vector<uint8_t> cf = Cf(0, 0x003FFFFF, {}, tokens("Other!A1>Other!$A$1+Other!IV65536:IV65536"));
  cf[0] = 2;  // an expression
  const std::vector<uint8_t> condFmt = CondFmt({{1, 9, 16, 16}});
  tail.ConditionalFormats().Add(BIFFHeader(BIFFId::CONDFMT, static_cast<uint16_t>(condFmt.size())), condFmt.data());
  tail.ConditionalFormats().Add(BIFFHeader(BIFFId::CF, static_cast<uint16_t>(cf.size())), cf.data());
  book.SetVersion(xvExcel2007);
  const std::string copy = MakeTestDir("xls-formats-3d") + "/rules.xlsx";
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(copy); }), "(no error)");
  const std::string formula = "Other!Q2>Other!$A$1+Other!P1:P1";
  EXPECT_NE(Rules({copy}).at(0).find("cf|Tail|Q2:Q10|expression||" + formula + "|"), std::string::npos)
      << Rules({copy}).at(0);
  TXLSBook again;
  again.ReadFromFile(copy);
  TWbDataWorksheet& sheet = *again.Manager()->Worksheets().GetItems(3);
  ASSERT_EQ(sheet.ConditionalFormats()->Count(), 1);
  EXPECT_EQ(sheet.ConditionalFormats()->GetItems(0)->Rules.GetItems(0)->GetFormulas(0), formula);
}

// A rule or validation whose first range is left out (it starts past the
// sheet's last column: a damaged file) has its formulas read from the first
// range written, where the XLSX form takes them from: "B3>1" on B3:B5,
// the relative reference of offset 0 naming each cell itself. Before, they
// were read from the range left out, outside the written ranges.
TEST(XLSFormatsToXlsx, FormulasOfARuleWhoseFirstRangeIsLeftOutAreReadFromTheFirstWritten) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  TXLSBook book;
  book.ReadFromFile(STROVIX_TEST_DATA "/xls/features/libreoffice-formats.xls");
  TSheet& tail = *book.Biff()->Sheets().GetSheet(3);
  // The relative reference of offset 0 (tRefN), then "> 1".
  const std::vector<uint8_t> tokens = {0x2C, 0, 0, 0, 0xC0, 0x1E, 1, 0, 0x0D};
  const std::vector<TRange> ranges = {{0, 3, 300, 300}, {2, 4, 1, 1}};
  std::vector<uint8_t> cf = Cf(0, 0x003FFFFF, {}, tokens);
  cf[0] = 2;  // an expression
  const std::vector<uint8_t> condFmt = CondFmt(ranges);
  tail.ConditionalFormats().Add(BIFFHeader(BIFFId::CONDFMT, static_cast<uint16_t>(condFmt.size())), condFmt.data());
  tail.ConditionalFormats().Add(BIFFHeader(BIFFId::CF, static_cast<uint16_t>(cf.size())), cf.data());
  // A custom validation: its four texts empty, the formula, no second one.
  std::vector<uint8_t> dv;
  Put32(dv, 0x07);
  for (int i = 0; i < 4; ++i) dv.insert(dv.end(), {1, 0, 0, 0});
  Put16(dv, static_cast<uint32_t>(tokens.size()));
  Put16(dv, 0);
  dv.insert(dv.end(), tokens.begin(), tokens.end());
  Put32(dv, 0);
  PutRanges(dv, ranges);
  tail.Validations().Add(BIFFHeader(BIFFId::DV, static_cast<uint16_t>(dv.size())), dv.data());
  book.SetVersion(xvExcel2007);
  const std::string copy = MakeTestDir("xls-formats-first-left-out") + "/rules.xlsx";
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(copy); }), "(no error)");
  const std::string read = Rules({copy}).at(0);
  EXPECT_NE(read.find("cf|Tail|B3:B5|expression||B3>1|"), std::string::npos) << read;
  EXPECT_NE(read.find("dv|Tail|B3:B5|custom||B3>1|"), std::string::npos) << read;
  TXLSBook again;
  again.ReadFromFile(copy);
  TWbDataWorksheet& sheet = *again.Manager()->Worksheets().GetItems(3);
  ASSERT_EQ(sheet.ConditionalFormats()->Count(), 1);
  EXPECT_EQ(sheet.ConditionalFormats()->GetItems(0)->Rules.GetItems(0)->GetFormulas(0), "B3>1");
  ASSERT_EQ(sheet.DataValidations()->Count(), 1);
  EXPECT_EQ(sheet.DataValidations()->GetItems(0)->Formula1, "B3>1");
}
