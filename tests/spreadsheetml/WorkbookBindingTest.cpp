// The workbook part: settings, sheets, defined names streamed through one item.
#include <gtest/gtest.h>

#include <memory>

#include "BindingTestUtil.h"
#include "TestSupport.h"

namespace {
const std::string WorkbookNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ";
const std::string WorkbookRelNs = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ";

struct TName {
  std::string name, formula;
  int localSheetId = -1;
};

// Hands the names to the write events the way the package writer does.
void WriteNames(TXPGDocXLSX& doc, const std::vector<TName>& names, std::size_t& next, bool& asked) {
  TCT_Workbook* wb = doc.GetWorkbook();
  wb->OnWriteDefinedNames = [&asked](TCT_DefinedNames&, bool& More) {
    More = !asked;
    asked = true;
  };
  wb->definedNames->OnWriteDefinedName = [&names, &next](TCT_DefinedName& item, bool& More) {
    if (next == names.size()) return;
    item.Clear();
    item.name = names[next].name;
    item.formula = names[next].formula;
    item.localSheetId = names[next].localSheetId;
    ++next;
    More = true;
  };
}
} // namespace

TEST(WorkbookBinding, FreshWorkbookWithTwoSheets) {
  TBindingDoc d;
  d.Doc.Root().Namespaces.AddNameValue("xmlns", MainNs);
  TCT_Sheets& sheets = *d.Doc.GetWorkbook()->sheets;
  for (int i = 1; i <= 2; ++i) {
    TCT_Sheet* s = sheets.sheet.Add();
    s->name = "Sheet" + std::to_string(i);
    s->sheetId = i;
    s->r_id = "rId" + std::to_string(i);
  }
  sheets.sheet[1]->state = 1; // hidden
  d.Doc.GetWorkbook()->workbookPr->date1904 = true;
  EXPECT_EQ(d.Save<TCT_Workbook>(),
            std::string(XmlDecl) + "<workbook " + WorkbookNs +
                "\r\n>\r<workbookPr date1904=\"1\" />\r<sheets>\r<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\" "
                "/>\r<sheet name=\"Sheet2\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\" />\r</sheets>\r<calcPr "
                "calcId=\"125725\" />\r</workbook>\r");
}

TEST(WorkbookBinding, DefinedNamesAreWrittenWithTheirFormulaEscaped) {
  TBindingDoc d;
  std::size_t next = 0;
  bool asked = false;
  const std::vector<TName> names = {{"Area", "Sheet1!$A$1:$B$2", 0}, {"Test", "IF(A1<>\"x\",1,2)"}, {"Empty", ""}};
  WriteNames(d.Doc, names, next, asked);
  const std::string xml = d.Save<TCT_Workbook>();
  EXPECT_NE(xml.find("<definedNames>\r<definedName name=\"Area\" localSheetId=\"0\" >Sheet1!$A$1:$B$2</definedName>\r"
                     "<definedName name=\"Test\" >IF(A1&lt;&gt;&quot;x&quot;,1,2)</definedName>\r"
                     "<definedName name=\"Empty\" />\r</definedNames>\r<calcPr"),
            std::string::npos)
      << xml;
}

TEST(WorkbookBinding, NoDefinedNamesElementWithoutTheEvent) {
  TBindingDoc d;
  d.Doc.GetWorkbook()->definedNames->OnWriteDefinedName = [](TCT_DefinedName&, bool&) {};
  EXPECT_EQ(d.Save<TCT_Workbook>().find("definedNames"), std::string::npos);
}

TEST(WorkbookBinding, ReadingDefinedNames) {
  TBindingDoc d;
  std::vector<TName> seen;
  int groups = 0;
  d.Doc.GetWorkbook()->definedNames->OnReadDefinedName = [&](TCT_DefinedName& n) {
    seen.push_back({n.name, n.formula, n.localSheetId});
  };
  d.Doc.GetWorkbook()->OnReadDefinedNames = [&](TCT_DefinedNames&) { ++groups; };
  d.Load(Part("<workbook " + WorkbookNs + "><definedNames><definedName name=\"a\" localSheetId=\"0\">Sheet1!$A$1</definedName>"
              "<definedName name=\"b\"/><definedName name=\"c\" hidden=\"1\">1&lt;2</definedName></definedNames>"
              "</workbook>"));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].localSheetId, 0);
  EXPECT_EQ(seen[0].formula, "Sheet1!$A$1");
  EXPECT_EQ(seen[1].localSheetId, -1);
  EXPECT_EQ(seen[1].formula, ""); // not the previous name's formula
  EXPECT_EQ(seen[2].formula, "1<2");
  EXPECT_EQ(groups, 1);
}

TEST(WorkbookBinding, SettingsReadAndWrittenBack) {
  TBindingDoc d;
  d.Load(Part("<workbook " + WorkbookNs + WorkbookRelNs +
              "><fileVersion appName=\"xl\" lastEdited=\"7\"/><workbookProtection workbookPassword=\"CC1A\" "
              "lockStructure=\"1\"/><bookViews><workbookView xWindow=\"-120\" tabRatio=\"600\" activeTab=\"1\"/>"
              "</bookViews><calcPr calcId=\"191029\" calcMode=\"manual\" iterateDelta=\"0.001\"/><fileRecoveryPr "
              "repairLoad=\"1\"/><fileRecoveryPr autoRecover=\"0\"/></workbook>"));
  TCT_Workbook* wb = d.Doc.GetWorkbook();
  EXPECT_EQ(wb->workbookProtection->workbookPassword, 52250);
  EXPECT_EQ(wb->calcPr->calcMode, 0); // manual
  EXPECT_EQ(wb->fileRecoveryPr.Count(), 2);
  EXPECT_EQ(WrittenAs(*wb->workbookProtection, "workbookProtection"),
            "<workbookProtection workbookPassword=\"CC1A\" lockStructure=\"1\" />\r");
  EXPECT_EQ(WrittenAs(*wb->calcPr, "calcPr"), "<calcPr calcId=\"191029\" calcMode=\"manual\" iterateDelta=\"0.001\" />\r");
  EXPECT_EQ(WrittenAs(*wb->bookViews, "bookViews"),
            "<bookViews>\r<workbookView xWindow=\"-120\" activeTab=\"1\" />\r</bookViews>\r");
  TCT_Workbook fresh(&d.Doc);
  // The default iteration delta is the double 0.000999999999748979, left out when unchanged.
  EXPECT_EQ(WrittenAs(*fresh.calcPr, "calcPr"), "<calcPr calcId=\"125725\" />\r");
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
}

// A save that fails half-way (here a sheet name XML cannot carry) leaves the
// document's writer holding neither the stream, which goes right after, nor
// half a part: the next save of the document is whole and the document's
// end writes nothing anywhere.
TEST(WorkbookBinding, FailedSaveLeavesNothingBehind) {
  auto d = std::make_unique<TBindingDoc>();
  d->Doc.Root().Namespaces.AddNameValue("xmlns", MainNs);
  TCT_Sheet* sheet = d->Doc.GetWorkbook()->sheets->sheet.Add();
  sheet->sheetId = 1;
  sheet->r_id = "rId1";
  for (int attempt = 0; attempt < 2; ++attempt) {
    sheet->name = "bad\xEF\xBF\xBF";
    auto out = std::make_unique<TXbMemoryStream>();
    EXPECT_EQ(ErrorOf([&] { d->Doc.SaveToStream<TCT_Workbook>(*out); }), "Character U+FFFF is not allowed in XML");
    out.reset();
  }
  sheet->name = "good";
  auto out = std::make_unique<TXbMemoryStream>();
  d->Doc.SaveToStream<TCT_Workbook>(*out);
  const std::string saved = out->Data();
  EXPECT_EQ(saved.rfind(std::string(XmlDecl), 0), 0u);
  EXPECT_EQ(saved.find("<?xml", 1), std::string::npos) << saved;
  EXPECT_NE(saved.find("<sheet name=\"good\" sheetId=\"1\" r:id=\"rId1\" />"), std::string::npos) << saved;
  EXPECT_EQ(saved.substr(saved.size() - 12), "</workbook>\r");
  out.reset();
  d.reset();
}
