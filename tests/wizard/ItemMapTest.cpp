// The "Map Items" parts over the DB2 stand-in, the sample grid's width rules
// and the large-object check boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "SourcePartsTest.h"
#include "UConvertSession.h"
#include "UConvertTypeOptions.h"
#include "UIControls.h"
#include "UIDataGrid.h"
#include "UIDialogs.h"
#include "UIForm.h"
#include "UIGrids.h"
#include "UItemMapController.h"
#include "UItemMapDlg.h"
#include "UItemMapOptions.h"
#include "ULobConvertOptions.h"
#include "ULobUnloadSimpleController.h"
#include "UQuerySourceOptions.h"
#include "USchemaChoiceOptions.h"
#include "USourceItemsOptions.h"
#include "USourceSchemaOptions.h"
#include "USourceSetController.h"
#include "UTableItemMapSourceColumnController.h"
#include "UUIUtil.h"
#include "UVantrelSessionObjectFactory.h"


// Checks the table-picking page, the sample grid's column widths and the large-object boxes by
// changing options and reading back what the controls show. Build joins a session, a page, a
// package and a controller. After that the controller carries data both ways: source-set changes
// and loads fill the grid, and a save writes the checked rows back to the session's map. The last
// two tests make small forms of their own and do not use Build.
class ItemMap : public SourcePartsTest {
protected:
  // The controller holds pointers into the package and the session's options, and the package is
  // bound to the page, so each goes before what it refers to. The base class comes last, after the
  // objects made through its Product.
  void TearDown() override {
    Controller.reset();
    Package.reset();
    Page.reset();
    Session.reset();
    SourcePartsTest::TearDown();
  }
  // May be called again within one test. The controller and package are dropped first because
  // assigning Session and Page destroys the objects they still point to.
  void Build() {
    Controller.reset();
    Package.reset();
    Session = Product->NewSession(TConvertTypeOptions::CreateFromConvertType("TableSetToExcelSet"));
    Page = std::make_unique<TItemMapDlg>(nullptr);
    Package = Product->NewItemMapUIPackage(Session->ConvertTypeOptions());
    Package->Bind(*Page);
    auto controller = Product->NewItemMapController(Session->ConvertTypeOptions());
    Controller.reset(dynamic_cast<TNToNItemMapController*>(controller.release()));
    ASSERT_NE(Controller, nullptr);
    Controller->SetOptions(&Session->ItemMapOptions());
    Controller->Init(Package.get());
  }
  // Both casts are to references, so a session with another kind of source set throws and fails
  // the test at once.
  TSchemaChoiceOptions& Choice() {
    auto& set = dynamic_cast<TNItemSourceSetOptions&>(Session->SourceSetOptions());
    return dynamic_cast<TSchemaChoiceOptions&>(set.ChoiceOptions());
  }
  // Looked up anew on each call, so it follows the page when Build replaces it.
  TUITypedGrid& Grid() { return *dynamic_cast<TUITypedGrid*>(UUIUtil::GetComponent(*Page, "grdTables")); }
  // Gives one string per row, the check box of column 0 as "+" or "-" before the name in column 1.
  // One comparison then covers names, order and checks.
  std::vector<std::string> Rows() {
    std::vector<std::string> n;
    for (int r = 0; r < Grid().RowCount(); ++r) n.push_back((Grid().Checked(0, r) ? "+" : "-") + Grid().Cell(1, r));
    return n;
  }

  // Members are destroyed in reverse order, so this declaration order gives the same sequence as
  // TearDown: controller, package, page, session.
  std::unique_ptr<TConvertSession> Session;
  std::unique_ptr<TUIForm> Page;
  std::unique_ptr<TUIPackage> Package;
  std::unique_ptr<TNToNItemMapController> Controller;
};

TEST_F(ItemMap, TheProductsPageHidesDestinationAndFieldsAndGivesTheirWidthAway) {
  Build();
  EXPECT_FALSE(Grid().ColumnVisible(2));
  EXPECT_FALSE(Grid().ColumnVisible(3));
  EXPECT_TRUE(Grid().ColumnVisible(0)) << "the tables can still be left out";
  // 135 / 2 = 67.5 goes to the even 68; then the widened fields column's 128 / 2.
  EXPECT_EQ(Grid().ColumnWidth(1), 135 + 68 + 64);
  // The other half of the 128 goes to the result column, making 122 here and 267 in column 1.
  EXPECT_EQ(Grid().ColumnWidth(4), 58 + 64);
  // These indexes count hidden columns too: the destination stays 2 although it is not visible,
  // and the result stays 4.
  const TItemMapColumnConfig& config = dynamic_cast<TItemMapUIPackage&>(*Package).ColumnConfig();
  EXPECT_EQ(config.SourceItemColumn, 1);
  EXPECT_EQ(config.ResultColumn, 4);
  EXPECT_EQ(config.RowsColumn, 5);
  EXPECT_EQ(config.DestItemColumn, 2);
}

TEST_F(ItemMap, TheGridFollowsTheSourceSetAndTheSessionsMap) {
  Build();
  Choice().ItemsOptions->SetItems({"EMPLOYEE", "ORDERS", "O'NEIL"});
  Controller->SourceSetChanged();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"+EMPLOYEE", "+ORDERS", "+O'NEIL"}));
  // Row 1 is ORDERS. The save takes only checked rows, so the map keeps the other two names in
  // grid order.
  Grid().SetChecked(0, 1, false);
  Controller->SaveSessionOptions();
  auto& map = dynamic_cast<TNToNItemMapOptions&>(Session->ItemMapOptions());
  EXPECT_EQ(map.SourceColumnOptions().GetItemNames(), (std::vector<std::string>{"EMPLOYEE", "O'NEIL"}));

  // Loaded into a grid that already lists three: exactly the map's are checked.
  Controller->LoadSessionOptions();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"+EMPLOYEE", "-ORDERS", "+O'NEIL"}));
  // A new source set lists every item again, all checked.
  Controller->SourceSetChanged();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"+EMPLOYEE", "+ORDERS", "+O'NEIL"}));

  // Loaded into an empty grid: the map's names, checked.
  Build();
  // Build made a new page and SourceSetChanged has not been called, so the grid has no rows and
  // the load must add them.
  dynamic_cast<TNToNItemMapOptions&>(Session->ItemMapOptions()).SourceColumnOptions().SetItemNames({"A", "B"});
  Controller->LoadSessionOptions();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"+A", "+B"}));
  Controller->SaveSessionOptions();
  EXPECT_EQ(dynamic_cast<TNToNItemMapOptions&>(Session->ItemMapOptions()).Entries.size(), 2u);

  dynamic_cast<TUIButton*>(UUIUtil::GetComponent(*Page, "btnSelectNone"))->Click();
  EXPECT_FALSE(Controller->Validate());
  EXPECT_EQ(Messages, std::vector<std::string>{"please select items"});
}

TEST_F(ItemMap, TheDotsOfARowShowThatTablesRowsFromTheChosenSchema) {
  Build();
  Choice().SchemaOptions->Schema = "SALES";
  Choice().ItemsOptions->SetItems({"REGION"});
  Controller->SourceSetChanged();
  std::string count, title;
  // The click below blocks in a modal window, so the reader is queued beforehand and runs inside
  // that window's event loop. Closing the window lets the click return. With no modal window the
  // strings stay empty and the checks fail.
  QTimer::singleShot(0, [&] {
    QWidget* window = QApplication::activeModalWidget();
    if (!window) return;
    title = window->windowTitle().toStdString();
    if (auto* label = window->findChild<QLabel*>("txtCount")) count = label->text().toStdString();
    window->close();
  });
  Grid().ClickButton(1, 0);
  EXPECT_EQ(title, "View Data");
  EXPECT_NE(count.find(" Records"), std::string::npos) << count;
  // Searching from position 0 only matches at the very start, so "0 Records" is refused while "10
  // Records" passes.
  EXPECT_NE(count.rfind("0 Records", 0), 0u) << "the table has rows";
}

TEST_F(ItemMap, TheSampleGridsColumnsFollowTheirTextsUpTo200) {
  TUIForm form("frmSamples");
  auto& grid = form.Add<TUIStringGrid>("grdData");
  // The font size is fixed because the pixel widths expected below are measured from text.
  QFont font = grid.Widget()->font();
  font.setPointSize(8);
  grid.Widget()->setFont(font);
  TQuerySourceOptions options;
  TSourceDataGridMapper mapper;
  mapper.Grid = &grid;
  mapper.Options = &options;

  const std::string forty(40, 'x');
  options.OriginColumnNames.Assign({"LAST", "EARLY"});
  // Column 1 has its long text in the last row and column 2 in the first. Column 0 numbers the
  // rows from 1, which makes three grid columns out of two source columns.
  options.SampleRows = {{"a", forty}, {"b", "c"}, {forty, "d"}};
  mapper.ShowData();
  EXPECT_EQ(grid.ColCount(), 3);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Cell(0, 2), "3");
  EXPECT_EQ(grid.Caption(2), "EARLY");
  // Forty characters at 8 pixels make 320. The limit of 200 is applied to a column only when a
  // later row follows the widening, so this one stays wide.
  EXPECT_EQ(grid.ColWidth(1), 320) << "widened by the last row, nothing after it";
  EXPECT_EQ(grid.ColWidth(2), 200) << "widened by an early row, then brought back";

  // No rows: the header and one empty row; nothing of the last source stays.
  options.OriginColumnNames.Assign({"ABCD", "B", "C"});
  options.SampleRows.clear();
  mapper.ShowData();
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.Cell(1, 0), "");
  EXPECT_EQ(grid.Cell(0, 0), "");
  // Four characters at 8 pixels; the 320 from the previous source does not linger.
  EXPECT_EQ(grid.ColWidth(1), 32) << "a header sets its column's width";

  // No columns: two columns all the same.
  options.OriginColumnNames.Assign(std::vector<std::string>{});
  mapper.ShowData();
  // One more than the source columns would give 1 here, so two is the lower limit.
  EXPECT_EQ(grid.ColCount(), 2);
}

TEST_F(ItemMap, TheLargeObjectBoxesShowAndKeepTheirOptions) {
  TUIForm form("frmLob");
  auto& blob = form.Add<TUICheckBox>("chkExportBlob");
  auto& clob = form.Add<TUICheckBox>("chkExportClob");
  blob.Widget()->move(10, 40);
  clob.Widget()->move(10, 64);
  auto package = Product->NewLobUIPackage();
  package->Bind(form);
  auto controller = Product->NewLobController();
  auto options = Product->NewLobConvertOptions();
  int changes = 0;
  // Set before the options and Init, so a change raised during setup would be counted as well.
  controller->OnChange = TNotifyEvent{[&](TObject*) { ++changes; }, nullptr};
  controller->SetOptions(options.get());
  controller->Init(package.get());
  EXPECT_EQ(blob.Caption(), "Export BLOB");
  EXPECT_EQ(clob.Caption(), "Export CLOB");
  EXPECT_TRUE(clob.Checked());
  // Both boxes move up by 8 and keep their distance of 24.
  EXPECT_EQ(blob.Widget()->y(), 32) << "DB2 has neither further large-object kind";
  EXPECT_EQ(clob.Widget()->y(), 56);

  options->ExportBlob = true;
  // The CLOB box is checked at this point, so the load really has to change it, and must do so
  // without raising OnChange.
  options->ExportClob = false;
  controller->LoadSessionOptions();
  EXPECT_TRUE(blob.Checked());
  EXPECT_FALSE(clob.Checked());
  EXPECT_EQ(changes, 0) << "showing the options is no change";
  // A change to the box itself reaches the options at once, with no SaveSessionOptions call.
  clob.SetChecked(true);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(options->ExportClob);

  // A page with one of the two boxes: the parts leave it alone.
  TUIForm half("frmHalf");
  auto& only = half.Add<TUICheckBox>("chkExportBlob");
  only.SetCaption("mine");
  auto package2 = Product->NewLobUIPackage();
  package2->Bind(half);
  auto controller2 = Product->NewLobController();
  // These options still have ExportBlob set to true, so a load that touched the lone box would
  // check it. Its staying unchecked shows it was left alone.
  controller2->SetOptions(options.get());
  controller2->Init(package2.get());
  controller2->LoadSessionOptions();
  controller2->SaveSessionOptions();
  EXPECT_EQ(only.Caption(), "mine");
  EXPECT_FALSE(only.Checked());
}
