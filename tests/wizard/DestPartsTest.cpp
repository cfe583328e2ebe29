// The destination sets, the folder destination, the grid preview and the column map.
#include <gtest/gtest.h>

#include "DestTestSupport.h"
#include "TestSupport.h"
#include "UDestFileController.h"
#include "UDestSetController.h"
#include "UDestSetOptions.h"
#include "UFileColumnMapController.h"
#include "UFileDestController.h"
#include "UFileUtil.h"
#include "UFolderContainController.h"
#include "UGridPreviewController.h"
#include "UIGrids.h"
#include "USystemUtil.h"

using namespace desttest;

namespace {
// One table source as the source set of a one-item session.
std::unique_ptr<T1ItemSourceSetOptions> TableSourceSet(const std::string& table) {
  // The test factory maps the "Txt" source options to TTableLikeSource, so callers create a
  // TFactoryScope before calling this. SetSourceItem then stores the table name as both ItemName
  // and Caption, without a database.
  auto set = std::make_unique<T1ItemSourceSetOptions>("Txt");
  set->SourceOptions().SetSourceItem(table);
  return set;
}
} // namespace

TEST(DestSetControllers, OneDestinationFollowsTheSourceSet) {
  // Declared first so it is destroyed last: the test factory stays installed until the options,
  // package and controller below are gone.
  TFactoryScope scope;
  auto sources = TableSourceSet("ORDERS");
  T1ItemDestSetOptions options("Txt");
  auto form = NewFilePage();
  TFileDestUIPackage package("Txt");
  package.Bind(*form);
  T1ItemDestSetController controller("Txt");
  controller.SetOptions(&options);
  controller.SetSourceSetOptions(sources.get());
  controller.Init(&package);

  auto& dest = static_cast<TFileDestController&>(controller.DestController());
  // These two checks compare addresses, not contents: the destination controller must work on the
  // very objects held by the source set and the destination set, or later edits would miss one
  // side.
  EXPECT_EQ(dest.SourceOptions(), &sources->SourceOptions());
  EXPECT_EQ(dest.FileDestOptions(), &options.DestOptions());
  controller.SourceSetChanged();
  // The proposed file is built from the source's table name in lower case, so ORDERS becomes
  // orders.txt in the documents folder.
  EXPECT_EQ(static_cast<TFileDestOptions&>(options.DestOptions()).GetDestFile(),
            USystemUtil::GetMyDocumentsFolder() + "/orders.txt");
}

TEST(DestSetControllers, ManyDestinationsShowTheFolderPartStartingInExportTables) {
  TFactoryScope scope;
  const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/export_tables";
  UFileUtil::CreateDirs(USystemUtil::GetMyDocumentsFolder());
  ::rmdir(folder.c_str());
  // rmdir removes only an empty folder. If files were left in it the test stops here, because
  // finding the folder after Init would then prove nothing.
  ASSERT_FALSE(UFileUtil::DirectoryExists(folder));

  auto sources = TableSourceSet("CUSTOMERS");
  TNItemDestSetOptions options("Txt");
  auto form = std::make_unique<TUIForm>("frmFolderPage");
  auto& folderEdit = form->Add<TUIFolderEdit>("edtDataFolder");
  auto& encoding = form->Add<TUIComboBox>("cbbEncoding");
  encoding.SetItems({"ANSI", "UTF-8"});
  TNItemDestSetUIPackage package("Txt");
  package.Bind(*form);
  TNItemDestSetController controller("Txt");
  int changes = 0;
  // Connected before Init, so the count covers the whole test: start, source change, load, typing
  // and save.
  controller.OnChange = TNotifyEvent{[&](TObject*) { ++changes; }, nullptr};
  controller.SetOptions(&options);
  controller.SetSourceSetOptions(sources.get());
  controller.Init(&package);

  EXPECT_EQ(folderEdit.Text(), folder);
  EXPECT_TRUE(UFileUtil::DirectoryExists(folder));

  auto& contain = static_cast<TFolderContainController&>(controller.ContainController());
  auto& exportPart = static_cast<TTestExportController&>(contain.ExportController());
  controller.SourceSetChanged();
  ASSERT_FALSE(exportPart.Calls.empty());
  // TTestExportController records its calls as text, so the last entry shows that the source set's
  // change travelled through the folder part to the export part with the right table.
  EXPECT_EQ(exportPart.Calls.back(), "SourceChanged CUSTOMERS");

  // A reference into the options the controller already holds, so the values set here are what
  // LoadSessionOptions reads, and SaveSessionOptions writes back to the same object.
  auto& folderOptions = static_cast<TFolderContainOptions&>(options.ContainOptions()).FolderOptions();
  folderOptions.DestFolder = "/saved/folder";
  folderOptions.Encoding = "Unicode"; // not an item of this page
  controller.LoadSessionOptions();
  EXPECT_EQ(folderEdit.Text(), "/saved/folder");
  EXPECT_EQ(encoding.ItemIndex(), -1);
  // The folder part's changes reach its own options only.
  folderEdit.SetText("/typed");
  controller.SaveSessionOptions();
  EXPECT_EQ(folderOptions.DestFolder, "/typed");
  EXPECT_EQ(changes, 0);
}

// ---- Grid preview

namespace {
struct TPreview {
  // Must stay the first member: it installs the factory before the package and controller are made
  // and restores the previous one after they are destroyed.
  TFactoryScope Scope;
  TUIForm Form{"frmPreview"};
  TGridPreviewUIPackage Package;
  TGridPreviewController Controller;
  TTableLikeSource Source;
  TFileDestOptions Dest{"Txt"};
  // Points to the control owned by Form; it is taken from the package after Bind.
  TUIStringGrid* Grid;

  TPreview() {
    Form.Add<TUIStringGrid>("grdPreview");
    Package.Bind(Form);
    Controller.SetSourceOptions(&Source);
    Controller.SetDestOptions(&Dest);
    Controller.Init(&Package);
    Grid = Package.Grid;
    // The columns and rows are filled in after Init, so a test has to call OptionsToUI or a change
    // method before the grid shows them.
    Source.OriginColumnNames = TStringList{"ID", "NAME", "PRICE"};
    for (int r = 0; r < 10; ++r) Source.SampleRows.push_back({std::to_string(r), "n" + std::to_string(r), "1.5"});
  }
  void Fields(std::initializer_list<std::string> names) {
    // Replaces the earlier names rather than adding to them, so a test can call this again with a
    // shorter list.
    Dest.ClearFields();
    for (const std::string& n : names) Dest.AddField(TDestItemInfo{n, "", "", false});
  }
};
} // namespace

TEST(GridPreview, ShowsSampleRowsUnderTheDestinationNames) {
  TPreview p;
  p.Fields({"Id", "Name", "Price"});
  p.Controller.OptionsToUI();
  // Three source columns plus the row number column at index 0, so source column n is shown in
  // grid column n + 1.
  EXPECT_EQ(p.Grid->ColCount(), 4);
  EXPECT_EQ(p.Grid->RowCount(), 10); // and the caption row
  EXPECT_EQ(p.Grid->Caption(2), "Name");
  // Data rows count from 0 while the shown row numbers count from 1: row 9 holds the sample with r
  // = 9 and is numbered 10.
  EXPECT_EQ(p.Grid->Cell(0, 9), "10");
  EXPECT_EQ(p.Grid->Cell(2, 9), "n9");
  for (int c = 1; c < 4; ++c) EXPECT_GT(p.Grid->ColWidth(c), 0);

  // Column 1 is left out of the map: its preview column disappears.
  p.Source.AddSelectedColumn(0, "ID");
  // Source index 2 is grid column 3. NAME, source index 1, is not selected, so grid column 2 is
  // the one that shrinks to width 0 while the column itself stays in the grid.
  p.Source.AddSelectedColumn(2, "PRICE");
  p.Fields({"Id", "Price"});
  p.Controller.FieldMapChanged();
  EXPECT_EQ(p.Grid->ColWidth(2), 0);
  // Fewer names than columns: names only over the chosen columns.
  EXPECT_EQ(p.Grid->Caption(1), "Id");
  EXPECT_EQ(p.Grid->Caption(2), "");
  EXPECT_EQ(p.Grid->Caption(3), "Price");

  // A new source keeps the names and shows the new rows.
  p.Source.SampleRows.resize(2);
  p.Controller.SourceChanged();
  EXPECT_EQ(p.Grid->RowCount(), 2);
  EXPECT_EQ(p.Grid->Caption(3), "Price");
}

TEST(GridPreview, ASourceWithoutColumnsLeavesTheEmptyGrid) {
  TPreview p;
  p.Source.OriginColumnNames.Clear();
  p.Controller.OptionsToUI();
  EXPECT_EQ(p.Grid->ColCount(), 2);
  EXPECT_EQ(p.Grid->ColWidth(1), 64);
  // There is no result to compare; the test passes this step when the call returns without an
  // exception.
  p.Controller.SelectColumn(7); // past the columns: nothing
}

// ---- Column map

namespace {
struct TColumnMap {
  TFactoryScope Scope;
  TUIForm Form{"frmMap"};
  TFieldMapUIPackage Package;
  TFileColumnMapController Controller;
  TTableLikeSource Source;
  TFileDestOptions Dest{"Txt"};
  TUITypedGrid* Grid;

  // The many-tables page differs from the single-table page by the cbMapColumns box and a sixth
  // column, IsNumeric. The controls are added before Bind, and the column order has to match the
  // view's column constants, such as colDateFormat for the fourth.
  explicit TColumnMap(bool manyTablesPage = false, std::vector<std::string> columns = {"ID", "NAME", "PRICE"}) {
    if (manyTablesPage) Form.Add<TUICheckBox>("cbMapColumns");
    Grid = &Form.Add<TUITypedGrid>("grdFields");
    Grid->AddColumn({"Include", TUITypedGrid::ckCheck, false, {}});
    Grid->AddColumn({"Source Column", TUITypedGrid::ckText, true, {}});
    Grid->AddColumn({"Destination Column", TUITypedGrid::ckText, false, {}});
    Grid->AddColumn({"Date Format", TUITypedGrid::ckList, false, {}});
    Grid->AddColumn({"NullIf", TUITypedGrid::ckText, false, {}});
    if (manyTablesPage) Grid->AddColumn({"IsNumeric", TUITypedGrid::ckCheck, false, {}});
    Form.Add<TUIButton>("btnSelectAll");
    Form.Add<TUIButton>("btnSelectNone");
    Package.Bind(Form);
    Source.OriginColumnNames = TStringList(columns);
    // The values decide the expected numeric marks: 1 and 2 are numbers, bolt and nut are not, and
    // 0.25 and 1e3 are numbers, the exponent form included.
    Source.SampleRows = {{"1", "bolt", "0.25"}, {"2", "nut", "1e3"}};
    Controller.SetSourceOptions(&Source);
    Controller.SetDestOptions(&Dest);
    Controller.Init(&Package);
    Source.MapColumns = true;
  }
  TFieldMapView& View() { return *Controller.FieldMapView(); }
};
} // namespace

TEST(FileColumnMap, DefaultMapNamesEveryColumn) {
  // The first column's name holds a dot, a colon and a backslash. The source field keeps them,
  // while the proposed destination name has an underscore in place of each.
  TColumnMap m(true, {"A.B:C\\D", "NAME", "PRICE"});
  m.Controller.SourceChanged();
  ASSERT_EQ(m.View().GetRowCount(), 3);
  EXPECT_TRUE(m.View().GetRowChecked(0));
  EXPECT_EQ(m.View().GetSourceField(0), "A.B:C\\D");
  EXPECT_EQ(m.View().GetDestName(0), "A_B_C_D");
  EXPECT_EQ(m.View().GetRowNullIf(1), "NULL");
  EXPECT_TRUE(m.View().GetIsNumeric(0));
  EXPECT_FALSE(m.View().GetIsNumeric(1));
  EXPECT_TRUE(m.View().GetIsNumeric(2));

  // Makes MatchColumnsByName answer false, so the names come from the position, counted from 1:
  // row 0 gives Column_1.
  m.Source.ByName = false;
  m.Controller.SourceChanged();
  EXPECT_EQ(m.View().GetDestName(0), "Column_1");
  EXPECT_EQ(m.View().GetDestName(2), "Column_3");
}

TEST(FileColumnMap, SingleTablePageHasNoIsNumericMark) {
  TColumnMap m;
  m.Controller.SourceChanged();
  // The ID samples are numeric, yet the answer is false because this page has no column to hold
  // the mark.
  EXPECT_FALSE(m.View().GetIsNumeric(0));
  m.View().SetIsNumeric(0, true); // nothing to write
  EXPECT_FALSE(m.View().GetIsNumeric(0));
  // The date formats are the matcher's, "Not A Date" first.
  const auto& items = m.Grid->Column(TFieldMapView::colDateFormat).Items;
  // An assertion that stops the test, since the next lines index the first two items.
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0], "Not A Date");
  EXPECT_EQ(items[1], "Auto Detect");
  EXPECT_TRUE(m.Grid->ColumnVisible(TFieldMapView::colDateFormat));
}

TEST(FieldMapView, ValidationNamesTheFirstFaultyRow) {
  struct TCase {
    std::vector<std::pair<bool, std::string>> Rows;
    bool AllowEmpty;
    std::string Message; // empty: passes
  };
  // Checking no row fails even where empty names are allowed. Two empty names still count as
  // duplicates, and names differing only in case do not. In the last case the unchecked X in row 2
  // is skipped by the comparison but still counted, so the clash is reported as #4 against #1.
  const TCase cases[] = {
      {{{false, "A"}, {false, "B"}}, true, "please select table fields."},
      {{{true, "A"}, {true, ""}}, false, "please config field #2"},
      {{{true, "A"}, {true, ""}}, true, ""},
      {{{true, ""}, {true, ""}}, true, "field #2 should not same as field #1 please change it."},
      {{{true, "Name"}, {true, "NAME"}}, false, ""},
      {{{true, "X"}, {false, "X"}, {true, "Y"}, {true, "X"}}, false,
       "field #4 should not same as field #1 please change it."},
  };
  for (const TCase& c : cases) {
    TColumnMap m;
    // A fresh recorder for each case, so the first text can only come from this case's validation;
    // a passing case must leave it empty.
    TMessages messages;
    m.View().SetRowCount(static_cast<int>(c.Rows.size()));
    for (std::size_t i = 0; i < c.Rows.size(); ++i) {
      m.View().SetRowChecked(static_cast<int>(i), c.Rows[i].first);
      m.View().SetDestName(static_cast<int>(i), c.Rows[i].second);
    }
    m.View().AllowEmptyDestNames = c.AllowEmpty;
    EXPECT_EQ(m.View().Validate(), c.Message.empty()) << c.Message;
    EXPECT_EQ(messages.Texts.empty() ? "" : messages.Texts[0], c.Message);
  }
}

TEST(FieldMapController, UncheckedMapColumnsPassesAndSavesOnlyTheSwitch) {
  TColumnMap m(true);
  m.Source.AddSelectedColumn(1, "NAME");
  m.Dest.AddField(TDestItemInfo{"Kept", "", "", false});
  m.View().SetMapColumns(false);
  EXPECT_FALSE(m.Grid->Visible());
  m.View().SetRowCount(2); // rows that would fail validation
  EXPECT_TRUE(m.View().Validate());
  // Set to true on purpose, so that the false found afterwards can only have been written by
  // UIToOptions.
  m.Source.MapColumns = true;
  m.Controller.UIToOptions();
  EXPECT_FALSE(m.Source.MapColumns);
  // The selected column and the destination field from before the save are still there: with the
  // map off, the two grid rows are not written to the options.
  EXPECT_EQ(m.Source.SelectedNames.Count(), 1);
  EXPECT_EQ(m.Dest.GetFieldName(0), "Kept");
}

// Selected source columns and destination fields pair up by position in their lists: Ident goes
// with source column 0 and Cost with source column 2. The unselected NAME still gets a row,
// unchecked and without a destination name.
TEST(FieldMapController, LoadsChosenColumnsAndSavesThemBack) {
  TColumnMap m;
  m.Source.AddSelectedColumn(0, "ID");
  m.Source.AddSelectedColumn(2, "PRICE");
  m.Dest.AddField(TDestItemInfo{"Ident", "", "-", false});
  m.Dest.AddField(TDestItemInfo{"Cost", "", "", false});
  m.Controller.OptionsToUI();
  ASSERT_EQ(m.View().GetRowCount(), 3);
  EXPECT_TRUE(m.View().GetRowChecked(0));
  EXPECT_FALSE(m.View().GetRowChecked(1));
  EXPECT_EQ(m.View().GetDestName(1), "");
  EXPECT_TRUE(m.View().GetRowChecked(2));
  EXPECT_EQ(m.View().GetDestName(0), "Ident");
  EXPECT_EQ(m.View().GetRowNullIf(0), "-");
  EXPECT_EQ(m.View().GetDestName(2), "Cost");

  m.View().SetRowChecked(1, true);
  m.View().SetDestName(1, "Label");
  m.Controller.UIToOptions();
  // The indexes are saved as text, counted from 0 and in row order, so the newly checked NAME
  // lands between the other two and Label becomes field 1.
  EXPECT_EQ(m.Source.SelectedIndexes.Items(), (std::vector<std::string>{"0", "1", "2"}));
  ASSERT_EQ(m.Dest.GetFieldCount(), 3);
  EXPECT_EQ(m.Dest.GetFieldName(1), "Label");
  EXPECT_EQ(m.Dest.GetNullIf(0), "-");
}

TEST(FieldMapView, HidingColumnsGivesTheirWidthToTheNameColumns) {
  TColumnMap m;
  TUITypedGrid& g = *m.Grid;
  // Equal widths make the gains easy to read: hiding the date column gives 100 + 22 = 122 to both
  // name columns, and hiding NullIf then gives 122 + 15 = 137.
  for (int c = 0; c < 5; ++c) g.SetColumnWidth(c, 100);
  g.SetColumnWidth(TFieldMapView::colDateFormat, 45); // half of 45 is 22.5: to the even 22
  g.SetColumnWidth(TFieldMapView::colNullIf, 31);     // half of 31 rounded down: 15
  m.View().SetDateFormats({});
  EXPECT_FALSE(g.ColumnVisible(TFieldMapView::colDateFormat));
  EXPECT_EQ(g.ColumnWidth(1), 122);
  EXPECT_EQ(g.ColumnWidth(2), 122);
  m.View().HideNullIfColumn();
  EXPECT_EQ(g.ColumnWidth(1), 137); // the date column is hidden: no further adjustment
  EXPECT_EQ(g.ColumnWidth(2), 137);

  TColumnMap n;
  for (int c = 0; c < 5; ++c) n.Grid->SetColumnWidth(c, 100);
  n.View().HideNullIfColumn();
  // With the date column still visible the width is shared differently: from NullIf's 100 the two
  // name columns gain 45 each and the date column gains 8.
  EXPECT_EQ(n.Grid->ColumnWidth(1), 145);
  EXPECT_EQ(n.Grid->ColumnWidth(3), 108);
}

TEST(FileColumnMap, RefusesTheSourceFileAsDestination) {
  TColumnMap m;
  TTextFileSource file;
  file.SourceFile = "/data/in.txt";
  // Replaces the table source with a file source, which has a SourceFile that the destination path
  // can be compared with.
  m.Controller.SetSourceOptions(&file);
  m.Dest.DestFileOptions().DestFile = "/data/in.txt";
  // Must exist before ValidateOptions runs, as it answers the message box that reports the refusal
  // and keeps its text.
  TMessages messages;
  EXPECT_FALSE(m.Controller.ValidateOptions());
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], "Destination file can not same as source file.");
  // Only the file name changes, the folder stays the same, so the refusal depends on the whole
  // path and not on the folder.
  m.Dest.DestFileOptions().DestFile = "/data/out.txt";
  EXPECT_TRUE(m.Controller.ValidateOptions());
}
