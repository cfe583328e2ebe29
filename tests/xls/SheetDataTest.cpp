/*
 * Tests the sheet objects of the workbook model and the list that holds them. Options, zoom and
 * default column width are kept in the sheet's record storage, so the tests set a value on one
 * side and check the record word or the typed value on the other. The later tests cover the list:
 * how automatic names are numbered, when a name is refused, and which insertions and deletions are
 * reported to the formula handler, whose calls TRecordingHandler logs in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BIFF_FormulaHandler.h"
#include "BIFF_SheetData.h"
#include "TestSupport.h"

namespace {

// Records what the sheet list tells the formula bookkeeping.
class TRecordingHandler : public TFormulaHandler {
public:
  void SheetInserted(int index) override { Calls.push_back("insert " + std::to_string(index)); }
  void SheetDeleted(int index) override { Calls.push_back("delete " + std::to_string(index)); }
  std::vector<std::string> Calls;
};

std::vector<std::string> Names(const TSheets& sheets) {
  std::vector<std::string> names;
  for (int i = 0; i < sheets.Count(); ++i) names.push_back(sheets.GetSheet(i)->GetName());
  return names;
}

} // namespace

TEST(SheetData, OptionViewsReadAndWriteTheirRecords) {
  TSheet sheet(nullptr);
  // WINDOW2 $04B6 and WSBOOL $04C1 by default.
  EXPECT_EQ(sheet.GetOptions(), (TSheetOptions{soGridlines, soRowColHeadings, soShowZeros}));
  EXPECT_EQ(sheet.GetWorkspaceOptions(),
            (TWorkspaceOptions{woShowAutoBreaks, woRowSumsBelow, woColSumsRight, woOutlineSymbols}));

  // The bits 0x04A0 are set in each expected word. Gridlines add 0x0002 and give 0x04A2; the four
  // options of the third case add 0x001D and give 0x04BD.
  struct {
    TSheetOptions Set;
    uint16_t Word;
    TSheetOptions Back;
  } options[] = {
      {{soGridlines}, 0x04A2, {soGridlines}},
      {{}, 0x04A0, {}},
      {{soShowFormulas, soRowColHeadings, soFrozenPanes, soShowZeros}, 0x04BD,
       {soShowFormulas, soRowColHeadings, soFrozenPanes, soShowZeros}},
      // Protection, R1C1 and iteration have no place in WINDOW2.
      {{soProtected, soR1C1Mode, soIteration, soGridlines}, 0x04A2, {soGridlines}},
  };
  for (const auto& c : options) {
    sheet.Records().WINDOW2()->SetWord(0, 0xFFFF); // every other bit is cleared
    sheet.SetOptions(c.Set);
    EXPECT_EQ(sheet.Records().WINDOW2()->GetWord(0), c.Word);
    EXPECT_EQ(sheet.GetOptions(), c.Back);
  }

  sheet.SetWorkspaceOptions({woFitToPage, woApplyStyles});
  // 0x0120 holds the two chosen bits; the default 0x04C1 shares neither, so its own bits must have
  // been cleared.
  EXPECT_EQ(sheet.Records().GetWSBOOL(), 0x0120);
  // With all 16 bits set, the view reports the six options it knows and ignores the rest.
  sheet.Records().SetWSBOOL(0xFFFF);
  EXPECT_EQ(sheet.GetWorkspaceOptions(), (TWorkspaceOptions{woShowAutoBreaks, woApplyStyles, woRowSumsBelow,
                                                            woColSumsRight, woFitToPage, woOutlineSymbols}));

  sheet.SetZoom(150);
  sheet.SetZoomPreview(60);
  sheet.SetDefaultColWidth(12);
  // GetWord takes byte offsets: the normal zoom lies at 12 and the preview zoom at 10.
  EXPECT_EQ(sheet.Records().WINDOW2()->GetWord(12), 150);
  EXPECT_EQ(sheet.Records().WINDOW2()->GetWord(10), 60);
  EXPECT_EQ(sheet.Records().GetDEFCOLWIDTH(), 12);
  EXPECT_EQ(sheet.GetZoom(), 150);
  EXPECT_EQ(sheet.GetZoomPreview(), 60);
}

TEST(SheetData, AssignCopiesTheSheetSettings) {
  TSheet source(nullptr), target(nullptr);
  source.SetOptions({soShowZeros});
  source.SetWorkspaceOptions({woFitToPage});
  source.SetDefaultColWidth(20);
  source.SetZoom(75);
  source.SetZoomPreview(55);
  source.SheetProtection = {spEditObjects};
  source.RecalcFormulas = false;
  source.Hidden = hsVeryHidden;
  // The arguments are zero-based column, row, column, row, so 1, 2, 3, 4 is the area B3:D5.
  source.MergedCells().AddArea(1, 2, 3, 4);
  source.TabColor = 10; // not copied
  target.Assign(source);
  EXPECT_EQ(target.GetOptions(), TSheetOptions{soShowZeros});
  EXPECT_EQ(target.GetWorkspaceOptions(), TWorkspaceOptions{woFitToPage});
  EXPECT_EQ(target.GetDefaultColWidth(), 20);
  EXPECT_EQ(target.GetZoom(), 75);
  EXPECT_EQ(target.GetZoomPreview(), 55);
  EXPECT_EQ(target.SheetProtection, TSheetProtections{spEditObjects});
  EXPECT_FALSE(target.RecalcFormulas);
  EXPECT_EQ(target.Hidden, hsVeryHidden);
  ASSERT_EQ(target.MergedCells().Count(), 1);
  EXPECT_EQ(target.MergedCells().GetText(), "B3:D5");
  EXPECT_EQ(target.TabColor, 64);

  // A pane is accepted by the compiler as an argument, so the wrong type is refused at run time
  // with an error.
  TPane notASheet;
  EXPECT_EQ(ErrorOf([&] { target.Assign(notASheet); }), "Object is not TSheet");
}

// DIMENSIONS stores limits one past the end, so a row limit of 11 means last row 10. A limit of
// zero or below gives 0 rather than a negative index.
TEST(SheetData, TakeDimensionsReadsTheStoredUsedArea) {
  struct {
    std::vector<uint8_t> Data;
    TExcelVersion Version;
    int FirstRow, LastRow, FirstCol, LastCol;
  } cases[] = {
      // BIFF8: rows 3..10 (limit 11), columns 2..4 (limit 5).
      {{3, 0, 0, 0, 11, 0, 0, 0, 2, 0, 5, 0, 0, 0}, xvExcel97, 3, 10, 2, 4},
      // Limits of 0: last row and column 0.
      {std::vector<uint8_t>(14, 0), xvExcel97, 0, 0, 0, 0},
      // A row limit that is not positive as a signed value.
      {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0, 0, 0}, xvExcel97, 0, 0, 0, 0},
      // BIFF5 stores 16-bit rows in 10 bytes.
      {{1, 0, 70, 0, 0, 0, 8, 0, 0, 0}, xvExcel50, 1, 69, 0, 7},
      // XLSX-born versions have no DIMENSIONS of their own: the extent stays.
      {{3, 0, 0, 0, 11, 0, 0, 0, 2, 0, 5, 0, 0, 0}, xvExcel2007, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Each case needs a new sheet, because the data lengths vary and a DIMENSIONS record already
    // placed refuses data of another length.
    TSheet sheet(nullptr);
    sheet.Records().StoreDefault(BIFFHeader(BIFFId::DIMENSIONS, static_cast<uint16_t>(c.Data.size())),
                                 c.Data.data());
    sheet.TakeDimensions(c.Version);
    EXPECT_EQ(sheet.FirstRow, c.FirstRow);
    EXPECT_EQ(sheet.LastRow, c.LastRow);
    EXPECT_EQ(sheet.FirstCol, c.FirstCol);
    EXPECT_EQ(sheet.LastCol, c.LastCol);
  }
}

// Moves records, plain fields, pane and selection away from their initial values first, since
// Clear must restore each of these groups.
TEST(SheetData, ClearGivesTheSheetItsStateAfterCreation) {
  TSheet sheet(nullptr);
  sheet.Records().StoreDefault(BIFFHeader(BIFFId::WINDOW2, 18), std::vector<uint8_t>(18, 0).data());
  sheet.Read = true;
  sheet.TabColor = 3;
  sheet.SheetProtection = {};
  sheet.LastRow = 9;
  sheet.MergedCells().AddArea(0, 0, 1, 1);
  sheet.Pane().PaneType = ptFrozen;
  sheet.Pane().ActivePane = 0;
  sheet.SelectedAreas().AddArea(2, 2, 3, 3);
  sheet.SelectedAreas().SetActiveCell(4, 5);
  sheet.Clear();
  EXPECT_EQ(sheet.Records().Count(), 0);
  // The zeros stored above are gone, and the accessor reaches a rebuilt default.
  EXPECT_EQ(sheet.Records().WINDOW2()->GetWord(0), 0x04B6);
  EXPECT_FALSE(sheet.Read);
  EXPECT_EQ(sheet.TabColor, 64);
  // The initial state has the full set of protection flags, not an empty one.
  EXPECT_EQ(sheet.SheetProtection.ToBits(), AllSheetProtections);
  EXPECT_EQ(sheet.LastRow, 0);
  EXPECT_EQ(sheet.MergedCells().Count(), 0);
  EXPECT_EQ(sheet.Pane().PaneType, ptNone);
  EXPECT_EQ(sheet.Pane().ActivePane, 3);
  EXPECT_EQ(sheet.SelectedAreas().GetText(), "A1");
  EXPECT_EQ(sheet.SelectedAreas().ActiveCol, 0);
}

// A new selection already holds A1. Setting the active cell replaces the areas with that one cell;
// zero-based column 3 and row 4 give D5.
TEST(SheetData, SelectedAreasKeepOneAreaForTheActiveCell) {
  TSelectedAreas areas;
  EXPECT_EQ(areas.GetText(), "A1");
  areas.AddArea(1, 1, 2, 2);
  areas.AddArea(5, 5, 6, 6);
  areas.SetActiveCell(3, 4);
  EXPECT_EQ(areas.GetText(), "D5");
  EXPECT_EQ(areas.ActiveCol, 3);
  EXPECT_EQ(areas.ActiveRow, 4);
}

// The number in a name comes from a counter, not from the position: the third sheet created is
// Sheet3 even when inserted at index 1.
TEST(SheetData, SheetsAreNamedAfterTheirCollectionId) {
  TRecordingHandler handler;
  TSheets sheets(nullptr, nullptr, &handler);
  sheets.Add(0);
  sheets.Add(2);
  EXPECT_EQ(Names(sheets), (std::vector<std::string>{"Sheet1", "Sheet2"}));
  EXPECT_EQ(sheets.GetSheet(1)->SheetKind, 2);
  sheets.Insert(1);
  EXPECT_EQ(Names(sheets), (std::vector<std::string>{"Sheet1", "Sheet3", "Sheet2"}));
  EXPECT_EQ(sheets.GetSheet(2)->Index(), 2);
  // The ids keep counting after a clear.
  sheets.ClearAndAddOne();
  EXPECT_EQ(Names(sheets), (std::vector<std::string>{"Sheet4"}));
  EXPECT_EQ(ErrorOf([&] { sheets.GetSheet(1); }), "List index out of bounds (1)");
  // Neither appending nor ClearAndAddOne is reported to the handler; the one logged call comes
  // from Insert.
  EXPECT_EQ(handler.Calls, (std::vector<std::string>{"insert 1"}));
}

// The second argument asks for a replacement when the list would become empty. Without it the list
// may end with no sheets.
TEST(SheetData, DeletingTheLastSheetAddsOneOnlyWhenAsked) {
  TRecordingHandler handler;
  TSheets sheets(nullptr, nullptr, &handler);
  sheets.Add(0);
  sheets.Add(0);
  sheets.Delete(0, false);
  EXPECT_EQ(Names(sheets), (std::vector<std::string>{"Sheet2"}));
  sheets.Delete(0, true);
  EXPECT_EQ(Names(sheets), (std::vector<std::string>{"Sheet3"}));
  EXPECT_EQ(sheets.GetSheet(0)->SheetKind, 0);
  sheets.Delete(0, false);
  EXPECT_EQ(sheets.Count(), 0);
  // A sheet deleted and replaced needs no shift; the others do.
  EXPECT_EQ(handler.Calls, (std::vector<std::string>{"delete 0", "delete 0"}));
}

TEST(SheetData, RenamingRefusesANameAnotherSheetCarries) {
  TSheets sheets(nullptr, nullptr, nullptr);
  TSheet* first = sheets.Add(0);
  TSheet* second = sheets.Add(0);
  // Giving the name explicitly makes it count in the check for duplicates; a name that is still
  // automatic does not block another sheet.
  first->SetName("Sheet1");
  first->SetName("SHEET1"); // the same name ignoring case: nothing changes
  EXPECT_EQ(first->GetName(), "Sheet1");
  EXPECT_EQ(ErrorOf([&] { second->SetName("sheet1"); }), "Sheet name \"sheet1\" allready exists");
  EXPECT_EQ(second->GetName(), "Sheet2");

  // Case folding is Unicode, not only ASCII.
  first->SetName("Übersicht");
  EXPECT_EQ(ErrorOf([&] { second->SetName("üBERSICHT"); }), "Sheet name \"üBERSICHT\" allready exists");
  EXPECT_EQ(sheets.FindByName("ÜBERSICHT"), first);
  // The lookup finds automatic names too: both attempts to rename the second sheet were refused.
  EXPECT_EQ(sheets.FindByName("Sheet2"), second);
  EXPECT_EQ(sheets.FindByName("Sheet3"), nullptr);
  second->SetName("Sheet1"); // free again
  EXPECT_EQ(second->GetName(), "Sheet1");
}

TEST(SheetData, AReaderMayNameSheetsAfterTheAutomaticNamesOfLaterSheets) {
  // A file whose sheets are "Sheet2", "Sheet1": the sheets are created first
  // (automatic names Sheet1, Sheet2) and named one by one.
  TSheets sheets(nullptr, nullptr, nullptr);
  sheets.Add(0);
  sheets.Add(0);
  // At this moment the second sheet still carries the automatic name Sheet2, yet the call must
  // succeed.
  sheets.GetSheet(0)->SetName("Sheet2");
  sheets.GetSheet(1)->SetName("Sheet1");
  EXPECT_EQ(Names(sheets), (std::vector<std::string>{"Sheet2", "Sheet1"}));
}
