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
      "xls/features/libreoffice-rules.xls"};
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
