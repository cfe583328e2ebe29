/*
 * Checks the model behind a workbook: document dates, start values, palette, defined names, sheet
 * models and the event cell. Most tests make a TTestBook and compare the state of its TWbManager
 * before and after calls such as BeforeWrite, AfterRead and Clear. Package data comes from a
 * global hook used when a model is made, so a TPackageDataScope has to stand before the book it
 * serves. A book starts with one sheet, which the counts and indexes in several tests rely on.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "WbDataSST.h"
#include "WorkbookFixture.h"
#include "XLSSimpleDOM.h"

namespace {
const char* const kCoreTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dcterms=\"http://purl.org/dc/terms/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r"
    "  <dc:creator></dc:creator>\r"
    "  <dcterms:created xsi:type=\"dcterms:W3CDTF\">2000-01-01T12:00:00Z</dcterms:created>\r"
    "  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">2000-01-01T12:00:00Z</dcterms:modified>\r"
    "</cp:coreProperties>";

// Package data holding only the core properties, loaded with a given text.
class TCoreOnlyFileData : public TWbFileDataIntf {
public:
  explicit TCoreOnlyFileData(std::string core) : FCore(std::move(core)) { Clear(); }
  // Parses the stored text again, which throws away any dates written into the DOM since the last
  // load.
  void Clear() override { FDom.LoadFromString(FCore); }
  TXbSimpleDOM* CoreProperties() override { return &FDom; }

private:
  std::string FCore;
  TXbSimpleDOM FDom;
};

// Registers package data for the models made while it lives.
class TPackageDataScope {
public:
  // The hook holds its own copy of the text, so each model made in the scope gets a separate
  // document with the same content.
  explicit TPackageDataScope(std::string core) {
    XLSPackageServices().CreateFileData = [core] { return std::make_unique<TCoreOnlyFileData>(core); };
  }
  // The hook is global: left in place it would give package data to the books of later tests, and
  // WithoutPackageDataNothingIsDated counts on there being none.
  ~TPackageDataScope() { XLSPackageServices().CreateFileData = nullptr; }
};

// Answers "(missing)" for an absent node, so that it can be told from one with empty text. The
// book must have package data, since the path is looked up through Dom().
std::string NodeText(TTestBook& book, const char* path) {
  const TXbDOMNode* node = book.Manager.DocProps().Dom()->Root().Find(path);
  return node ? node->Text : "(missing)";
}
} // namespace

// ---------------------------------------------------------------------------
// Document dates

TEST(ModelRoot, BeforeWriteDatesTheDocumentFromTheClock) {
  struct TCase {
    const char* Created;  // text of the created node; nullptr: no such node
    const char* ExpectCreated;
  };
  const TCase cases[] = {
      {"2000-01-01T12:00:00Z", "2026-03-04T05:06:07Z"},  // the template's placeholder
      {"2000-12-31T23:59:59Z", "2026-03-04T05:06:07Z"},  // year 2000 is not after 2000
      {"no date", "2026-03-04T05:06:07Z"},
      {"2015-06-07T08:09:10Z", "2015-06-07T08:09:10Z"},  // a real date stays
      {nullptr, "(missing)"},                             // nothing is added
  };
  for (const TCase& c : cases) {
    std::string core = kCoreTemplate;
    const std::string placeholder =
        "  <dcterms:created xsi:type=\"dcterms:W3CDTF\">2000-01-01T12:00:00Z</dcterms:created>\r";
    const size_t at = core.find(placeholder);
    // The created line is swapped for one with the case's text, or cut out for nullptr. If the
    // template's spelling no longer matched the placeholder, at would be npos and replace would
    // throw out_of_range, so the two have to be changed together.
    core.replace(at, placeholder.size(),
                 c.Created ? "  <dcterms:created>" + std::string(c.Created) + "</dcterms:created>\r" : "");
    TPackageDataScope scope(core);
    TTestBook book;
    book.BeforeWrite();
    book.Manager.BeforeWrite();
    EXPECT_EQ(NodeText(book, "cp:coreProperties/dcterms:created"), c.ExpectCreated) << core;
    EXPECT_EQ(NodeText(book, "cp:coreProperties/dcterms:modified"), "2026-03-04T05:06:07Z");
  }
}

TEST(ModelRoot, WithoutPackageDataNothingIsDated) {
  TTestBook book;
  EXPECT_EQ(book.Manager.FileData(), nullptr);
  EXPECT_EQ(book.Manager.DocProps().GetCreated(), 0);
  book.Manager.BeforeWrite();  // no document: skipped
}

TEST(ModelRoot, ClearReloadsThePackageData) {
  TPackageDataScope scope(kCoreTemplate);
  TTestBook book;
  // Stamps the clock's time over the placeholder first; without this the check after Clear would
  // pass even if nothing was reloaded.
  book.Manager.BeforeWrite();
  book.Manager.Clear();
  EXPECT_EQ(NodeText(book, "cp:coreProperties/dcterms:created"), "2000-01-01T12:00:00Z");
}

// ---------------------------------------------------------------------------
// Paper size and other start values

TEST(ModelRoot, PaperSizeFromTheLocale) {
  // The paper numbers 1, 5, 8 and 9 are kept, while 3 and the unreadable x fall back to 9. An
  // empty text gives 0 and not the fallback.
  const std::pair<const char*, int> cases[] = {{"1", 1}, {"5", 5}, {"8", 8}, {"9", 9}, {"3", 9}, {"x", 9}, {"", 0}};
  for (const auto& [text, size] : cases) {
    TTestBook book(FixedSources(0, text));
    EXPECT_EQ(book.Manager.DefaultPaperSize(), size) << text;
    EXPECT_EQ(book.GetItems(0)->Model().PageSetup.PaperSize, static_cast<uint32_t>(size)) << text;
  }
  // The system source reads LC_PAPER without touching the process locale.
  const std::string system = TWbSystemSources::System().LocalePaperSize();
  EXPECT_TRUE(system.empty() || system == "0" || system == "1" || system == "5" || system == "8" || system == "9")
      << system;
}

TEST(ModelRoot, NewWorkbookState) {
  TTestBook book;
  TWbManager& m = book.Manager;
  EXPECT_EQ(m.Version(), xvNone);
  EXPECT_FALSE(m.SST().BIFFMode());
  m.SetVersion(xvExcel97);
  EXPECT_TRUE(m.SST().BIFFMode());
  m.SetVersion(xvExcel2007);
  EXPECT_FALSE(m.SST().BIFFMode());
  EXPECT_EQ(m.ArrayColSeparator(), ',');
  EXPECT_EQ(m.ListSeparator(), ',');
  EXPECT_EQ(m.SeriesPrefix(), "Series");

  TWbDataWorkbook& wb = m.Workbook();
  // The values are moved off their defaults so that the checks after Clear prove a reset. The wb
  // reference stays in use across Clear, which resets the workbook in place and does not replace
  // it.
  wb.BookViews.Add();
  wb.CalcPr.CalcId = 1;
  wb.FileVersion.SetAppName("Calc");
  wb.FileVersion.SetRupBuild("");
  EXPECT_EQ(wb.FileVersion.GetAppName(), "Calc");
  EXPECT_EQ(wb.FileVersion.GetRupBuild(), "5246");
  wb.UserName = "someone";
  m.Clear();
  EXPECT_EQ(wb.BookViews.Count(), 1);
  EXPECT_EQ(wb.BookViews.GetItems(0)->TabRatio, 600u);
  EXPECT_EQ(wb.CalcPr.CalcId, 125725u);
  EXPECT_EQ(wb.CalcPr.IterateDelta, 0.001);
  EXPECT_TRUE(wb.CalcPr.ConcurrentCalc);
  EXPECT_EQ(wb.FileVersion.GetAppName(), "xl");
  EXPECT_EQ(wb.WorkbookPr.DefaultThemeVersion, 124226u);
  EXPECT_EQ(wb.WebPublishing.Dpi, 96u);
  EXPECT_TRUE(wb.UserName.empty());
  EXPECT_EQ(m.Worksheets().Count(), 0);
}

TEST(ModelRoot, ProgressEvents) {
  TTestBook book;
  // With two sheets the work events report 0.5 and 1, between a start event in state 0 and an end
  // event in state 2.
  book.Add();
  std::vector<std::string> seen;
  book.Manager.OnProgress = [&](TXLSProgressType type, TXLSProgressState state, double value) {
    seen.push_back(std::to_string(type) + "/" + std::to_string(state) + "/" + std::to_string(value));
  };
  book.CompileFormulas();
  EXPECT_EQ(seen, (std::vector<std::string>{"3/0/0.000000", "3/1/0.500000", "3/1/1.000000", "3/2/1.000000"}));
}

// ---------------------------------------------------------------------------
// Palette

TEST(Palette, TwoModelsKeepTheirOwnColours) {
  TTestBook first;
  TTestBook second;
  first.Manager.Palette().Colors[10] = 0x00123456;  // as a read PALETTE record does
  for (TTestBook* book : {&first, &second}) {
    TWbDataStyleSheet& ss = book->Manager.StyleSheet();
    TWbFont* font = ss.Fonts().Add();
    font->SetColor(WbUtils::IndexToWbColor(10));
    // Wipes whatever colour SetColor left behind, so the value checked below can only come from
    // AfterRead looking up index 10 in the model's own palette.
    font->Color().RGB = 0;
    book->Manager.AfterRead();  // resolves the indexed colours
  }
  // The added font is at index 1, as the style sheet already has one at 0. The same colour index
  // gives the changed entry here and the default one in the second model.
  EXPECT_EQ(first.Manager.StyleSheet().Fonts().GetItems(1)->GetColor().RGB, 0x00123456u);
  EXPECT_EQ(second.Manager.StyleSheet().Fonts().GetItems(1)->GetColor().RGB, 0x000000FFu);
  // Clearing the model gives the next workbook the default palette again.
  first.Manager.Clear();
  EXPECT_EQ(first.Manager.Palette().Colors[10], 0x000000FFu);
  // Addresses are compared, because the style sheet has to go on using the manager's palette
  // itself; with a copy, a palette read later would not reach the font colours.
  EXPECT_EQ(&first.Manager.StyleSheet().Palette(), &first.Manager.Palette());
}

// ---------------------------------------------------------------------------
// Defined names

TEST(DefinedNames, BuiltInPrefix) {
  struct TCase {
    const char* Name;
    int BuiltIn;
    const char* Text;
  };
  const TCase cases[] = {
      {"_xlnm.Print_Area", bnPrintArea, ""},
      {"_xlnm.Print_Titles", bnPrintTitles, ""},
      {"_xlnm.Criteria", bnCriteria, ""},
      {"_xlnm._FilterDatabase", bnFilterDatabase, ""},
      {"_xlnm.Extract", bnExtract, ""},
      {"_xlnm.Consolidate_Area", bnConsolidateArea, ""},
      {"_xlnm.Database", bnDatabase, ""},
      {"_xlnm.Sheet_Title", bnSheetTitle, ""},
      {"_xlnm.print_area", bnNone, "_xlnm.print_area"},  // compared exactly
      {"_xlnm.Other", bnNone, "_xlnm.Other"},
      {"Print_Area", bnNone, "Print_Area"},
      {"Total", bnNone, "Total"},
  };
  TXLSBaseClassFactory factory;
  TWbDefinedNames names(&factory);
  for (const TCase& c : cases) {
    // After Add a recognised name is known by its built-in number and its text is empty; any other
    // name keeps its full text, prefix included.
    TWbDefinedName* name = names.Add(c.Name, 0);
    EXPECT_EQ(name->GetBuiltIn(), c.BuiltIn) << c.Name;
    EXPECT_EQ(name->GetName(), c.Text) << c.Name;
    EXPECT_EQ(name->LocalSheetId, 0);
  }
  TWbDefinedName* builtIn = names.AddBuiltIn(bnPrintTitles, 3);
  EXPECT_EQ(builtIn->GetBuiltIn(), bnPrintTitles);
  EXPECT_EQ(builtIn->LocalSheetId, 3);
}

TEST(DefinedNames, FindLocalBeforeWorkbookScope) {
  TTestBook book;
  TWbDefinedNames& names = book.GetNames();
  names.Add("Total", -1)->SetContent("Sheet1!$A$1");
  names.Add("TOTAL", 2)->SetContent("Sheet3!$B$2");
  names.Add("Größe", -1);
  // A sheet's own name wins over the workbook's, so sheet 2 gets entry 1. With -1 just the
  // workbook scope is searched, which gives entry 0, and letter case does not matter in either.
  EXPECT_EQ(names.Find("total", 2), 1);
  EXPECT_EQ(names.Find("total", -1), 0);
  EXPECT_EQ(names.Find("total", 1), 0);  // no local one on sheet 1
  // Folding goes letter by letter: ß is not spelled out as SS, so this counts as a different name.
  EXPECT_EQ(names.Find("GRÖSSE", -1), -1);
  EXPECT_EQ(names.Find("GRÖßE", -1), 2);  // Unicode letters fold too
  EXPECT_EQ(names.Find("missing", 0), -1);
  EXPECT_EQ(names.GetItems(0)->GetContent(), "Sheet1!$A$1");

  // A deleted name is not found, and its entry is reused by the next Add.
  names.GetItems(0)->Deleted = true;
  // The new name takes the freed slot 0, so the count stays 3 and the indexes of the other names
  // do not shift.
  names.Add("Other", -1);
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(names.Find("total", -1), -1);
  EXPECT_EQ(names.Find("other", -1), 0);
}

// ---------------------------------------------------------------------------
// Worksheet models

TEST(WorksheetModels, SheetIdsAndFind) {
  TTestBook book;
  TWbDataWorksheets& sheets = book.Manager.Worksheets();
  sheets.Clear();
  EXPECT_EQ(sheets.Add(-1)->SheetId, 1);
  EXPECT_EQ(sheets.Add(-1)->SheetId, 2);
  EXPECT_EQ(sheets.Add(-1)->SheetId, 3);
  EXPECT_EQ(sheets.Add(7)->SheetId, 7);
  sheets.Delete(3);
  sheets.Delete(2);
  // The sheets with ids 1 and 2 remain, so the new one gets 3 again: the ids of deleted sheets are
  // not held back. It takes index 0 and the other two move up to 1 and 2.
  TWbDataWorksheet* inserted = sheets.Insert(0);
  EXPECT_EQ(inserted->Index, 0);
  EXPECT_EQ(inserted->SheetId, 3);
  EXPECT_EQ(sheets.GetItems(1)->Index, 1);
  EXPECT_EQ(sheets.GetItems(2)->Index, 2);
  sheets.GetItems(2)->Name = "ärger";
  EXPECT_EQ(sheets.Find("ÄRGER"), 2);
  EXPECT_EQ(sheets.Find("other"), -1);
  EXPECT_EQ(ErrorOf([&] { sheets.Insert(4); }), "List index out of bounds (4)");
}

// A table is found by its name in any letter case (also beyond ASCII), the
// first in sheet order when two sheets hold one of that name; a sheet without
// tables is passed over; an unknown name answers -1 and no list or sheet.
TEST(WorksheetModels, FindTableAcrossTheSheets) {
  struct TNames : TXLSTablesIntf {
    explicit TNames(std::vector<std::string> names) : Names(std::move(names)) {}
    int TableCount() const override { return static_cast<int>(Names.size()); }
    std::string TableName(int index) const override { return Names.at(static_cast<std::size_t>(index)); }
    std::vector<std::string> Names;
  };
  TTestBook book;
  TWbDataWorksheets& sheets = book.Manager.Worksheets();
  sheets.Add(-1);
  sheets.Add(-1);
  ASSERT_EQ(sheets.Count(), 3);
  sheets.GetItems(1)->Tables = std::make_unique<TNames>(std::vector<std::string>{"Totals", "Ventes_été"});
  sheets.GetItems(2)->Tables = std::make_unique<TNames>(std::vector<std::string>{"", "TOTALS"});
  const struct {
    const char* Name;
    int Index, Sheet;
  } cases[] = {{"totals", 0, 1}, {"VENTES_ÉTÉ", 1, 1}, {"Ventes", -1, -1}};
  // The list and the sheet number start with values no case expects, so a miss proves that
  // FindTable resets both and a hit that it sets them.
  TNames other({});
  for (const auto& c : cases) {
    TXLSTablesIntf* list = &other;
    int sheet = 99;
    EXPECT_EQ(book.Manager.FindTable(c.Name, list, sheet), c.Index) << c.Name;
    EXPECT_EQ(sheet, c.Sheet) << c.Name;
    EXPECT_EQ(static_cast<TObject*>(list), c.Sheet < 0 ? nullptr : sheets.GetItems(c.Sheet)->Tables.get()) << c.Name;
  }
}

TEST(WorksheetModels, QuotedNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sheet1", "Sheet1"}, {"My Sheet", "'My Sheet'"}, {"Q1_2024", "'Q1_2024'"},
      {"Ü", "'Ü'"},          {"", ""},                   {"Bob's", "'Bob''s'"},
      {"''", "''''''"},
  };
  TTestBook book;
  TWbDataWorksheet& model = book.GetItems(0)->Model();
  // Apostrophes inside a name are doubled before the outer pair goes on, so a name of two becomes
  // six. An empty name gets no quotes at all.
  for (const auto& [name, quoted] : cases) {
    model.Name = name;
    EXPECT_EQ(model.GetQuotedName(), quoted) << name;
  }
}

TEST(WorksheetModels, Defaults) {
  TXLSBaseClassFactory factory;
  TWbDataStyleSheet ss;
  TWbDataSST sst(&ss);
  TWbDataWorksheet sheet(&factory, &ss, &sst, 0);
  ASSERT_EQ(sheet.SheetViews().Count(), 1);
  const TWbSheetView& view = *sheet.SheetViews().GetItems(0);
  EXPECT_EQ(view.ZoomScale, 100u);
  EXPECT_TRUE(view.ShowGridLines);
  EXPECT_EQ(view.ColorId, 64u);
  EXPECT_EQ(view.Pane.ActivePane, xptTopLeft);
  EXPECT_EQ(sheet.PageSetup.PaperSize, 0u);
  EXPECT_EQ(sheet.PageMargins.Top, 0.75);
  EXPECT_TRUE(sheet.SheetProtection.FormatCells);
  EXPECT_FALSE(sheet.SheetProtection.SelectLockedCells);
  EXPECT_EQ(sheet.SheetFormatPr.BaseColWidth, 8);
  EXPECT_TRUE(sheet.SheetPr.OutlinePr.SummaryBelow);
  EXPECT_EQ(sheet.DataConsolidate.Function, 8);
  TXLSCellArea area;
  // Without cells the dimension answers -1, which tells an empty sheet from one whose single used
  // cell is A1.
  sheet.GetDimension(area);
  EXPECT_EQ(area.Row1, -1);
  EXPECT_EQ(area.Col2, -1);

  TWbSelection* selection = sheet.SheetViews().GetItems(0)->Selections.Add();
  EXPECT_EQ(selection->Sqref.GetText(), "A1");
  TWbCfRule rule;
  rule.Ptgs(1) = {1, 2, 3};
  // Setting the formula text empties the Ptgs held at the same index, so the two forms of one
  // formula cannot disagree.
  rule.SerFormulas(1, "A1>0");
  EXPECT_EQ(rule.GetFormulas(1), "A1>0");
  EXPECT_TRUE(rule.Ptgs(1).empty());
  EXPECT_EQ(ErrorOf([&] { rule.GetFormulas(3); }), "Index out of range");

  // The braces take the rows first and then the columns: rows 0 to 1 and columns 0 to 2 make
  // A1:C2. Assign, in contrast, takes column and row pairs.
  TWbMergedCell* merged = sheet.MergedCells()->Add(TXLSCellArea{0, 1, 0, 2});
  EXPECT_EQ(merged->AsText(), "A1:C2");
  EXPECT_EQ(sheet.MergedCells()->CellInAreas(1, 1), 0);
  EXPECT_EQ(sheet.DataValidations()->Add()->ErrorStyle, 0);
  EXPECT_EQ(sheet.ConditionalFormats()->Sheet(), &sheet);
}

// ---------------------------------------------------------------------------
// Event cell

TEST(EventCell, WriteCellWalksTheAreaRowByRow) {
  TTestBook book;
  TWbManager& m = book.Manager;
  TXLSEventCell& cell = m.EventCell();
  cell.Area.Assign(1, 0, 3, 1);
  // The area is B1:D2. Each FireWriteCell call then handles one whole row, from column 1 to 3, and
  // moves on to the next, even when the row is skipped.
  cell.BeginIterate();
  std::vector<std::string> calls;
  m.OnWriteCell = [&](void*, TXLSEventCell& c) { calls.push_back(WbUtils::ColRowToRefStr(c.Col, c.Row)); };
  m.FireWriteCell(false);
  m.FireWriteCell(true);  // a skipped row still ends
  m.FireWriteCell(false);  // past Row2: nothing
  EXPECT_EQ(calls, (std::vector<std::string>{"B1", "C1", "D1"}));
  EXPECT_EQ(cell.Row, 2);
  EXPECT_EQ(cell.Col, 0);

  cell.ClearValue();
  cell.SetAsFloat(2);
  EXPECT_EQ(cell.ValueType(), xctFloat);
  cell.SetFormula("A1*2");
  // The formula survives a value set after it, and the type becomes the formula kind of that
  // value. ClearValue takes away both.
  cell.SetAsString("x");
  EXPECT_EQ(cell.ValueType(), xctStringFormula);
  cell.ClearValue();
  EXPECT_FALSE(cell.IsFormula());
  EXPECT_TRUE(cell.SetCellRef("C7"));
  EXPECT_EQ(cell.Col, 2);
  EXPECT_EQ(cell.Row, 6);

  cell.LastCol = 2;
  cell.LastRow = 6;
  EXPECT_FALSE(m.EventCellAdvanced());
  cell.SetCol(3);
  // The call also stores the position it has just compared, as LastCol shows, so asking has a side
  // effect and belongs once per step.
  EXPECT_TRUE(m.EventCellAdvanced());
  EXPECT_EQ(cell.LastCol, 3);
}

TEST(WorksheetModels, PrinterSettingsAreCopied) {
  TWbPageSetup setup;
  auto stream = std::make_unique<TMemoryStream>();
  // The length is given because the data has a zero byte in it; read as a plain C string it would
  // end after DEVMODE.
  stream->LoadFromBytes(std::string("DEVMODE\0bytes", 13));
  stream->Seek(4, TSeekOrigin::soBeginning);  // the copy takes all of it, whatever the position
  setup.SetPrinterSettings(std::move(stream));
  ASSERT_NE(setup.PrinterSettings(), nullptr);
  EXPECT_EQ(setup.PrinterSettings()->View(), std::string_view("DEVMODE\0bytes", 13));
  setup.PaperSize = 9;
  setup.Clear();
  EXPECT_EQ(setup.PrinterSettings(), nullptr);
  EXPECT_EQ(setup.PaperSize, 0u);
}

TEST(WorksheetModels, FactoryOfTheWrongClassIsAnError) {
  // A component factory that answers a hyperlink where a merged cell is asked for.
  class TWrongFactory : public TXLSBaseClassFactory {
  public:
    std::unique_ptr<TObject> CreateObject(int kind, TObject* owner) override {
      return TXLSBaseClassFactory::CreateObject(kind == xckMergedCell ? xckHyperlink : kind, owner);
    }
  };
  TWrongFactory factory;
  TWbMergedCells cells(&factory);
  // The class is checked before the object joins the list, so the count stays 0. The error names
  // the class that was made and the kind that was asked for.
  EXPECT_EQ(ErrorOf([&] { cells.Add(TXLSCellArea{}); }),
            "Cast Error: the class factory made a TWbHyperlink for kind 3");
  EXPECT_EQ(cells.Count(), 0);
}
