// The source pages, the "Map Items" page and the "View Data" window, filled
// with the kind of data a DB2 sample schema gives: the lists and grids are
// filled as the source parts fill them, without a database.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "UIControls.h"
#include "UIDataGrid.h"
#include "UIGrids.h"
#include "UItemMapController.h"
#include "UItemMapDlg.h"
#include "USourceOptions.h"
#include "USourcePages.h"
#include "ShotSourceOptions.h"
#include "USourceSetController.h"
#include "UTableItemMapSourceColumnController.h"
#include "UUIUtil.h"
#include "UViewDataForm.h"
#include "WindowShots.h"

namespace {
// Builds the source pages, the item map page and the data window with sample data, and registers a
// builder for each. Controls are found by component name through Named and set directly, except
// that the employee preview goes through TSourceDataGridMapper and the data window pulls its rows
// from TManyRows on demand. The pages are returned as owned objects and go straight to
// TShotWindow::Of.
template <typename T>
T& Named(TComponent& form, const char* name) {
  // The name must belong to a component of type T on this form, since the result is dereferenced
  // directly. Renaming a control on a page means changing its name here as well.
  return *dynamic_cast<T*>(UUIUtil::GetComponent(form, name));
}

// Makes the rows by formula, so the picture is the same on each run. Row 0 is ID 1 in SALES with
// salary 3200.00, hired 2019-01-15; row 1 is ID 2 in IT with 3350.00, hired 2019-02-15. Names
// repeat after ten rows and months after nine, which keeps the month to one digit behind the fixed
// "0".
void ShowEmployees(TUIStringGrid& grid, int rows) {
  static const char* names[] = {"Anna Müller", "Bernd Ott", "Carla Diaz", "Dmitri Sokolov", "Eva Lind",
                                "Farid Haddad", "Grete Holm", "Hugo Brandt", "Ines Varga", "Jonas Berg"};
  TShotSourceOptions source;
  source.OriginColumnNames.Assign({"ID", "NAME", "DEPT", "SALARY", "HIRED", "EMAIL"});
  for (int r = 0; r < rows; ++r)
    source.SampleRows.push_back({std::to_string(r + 1), names[r % 10], r % 3 == 0 ? "SALES" : "IT",
                                 std::to_string(3200 + 150 * r) + ".00", "2019-0" + std::to_string(1 + r % 9) + "-15",
                                 "employee" + std::to_string(r + 1) + "@example.com"});
  TSourceDataGridMapper mapper;
  // The mapper works on plain pointers to the grid and the source, so both are set before
  // ShowData.
  mapper.Grid = &grid;
  mapper.Options = &source;
  mapper.ShowData();
}

std::unique_ptr<TOpenTableDlg> OpenTablePage() {
  auto page = std::make_unique<TOpenTableDlg>();
  page->SetCaption("Source");
  page->StepPicture()->AddItem("Source", "Open Source");
  page->StepPicture()->AddItem("Target", "Set Target");
  page->StepPicture()->AddItem("Summary", "Summary");
  page->StepPicture()->AddItem("Convert", "Convert Data");
  page->StepPicture()->SetItemIndex(0);
  // This is the first step, so there is nothing to go back to.
  Named<TUIButton>(*page, "btnBack").SetVisible(false);
  auto& schema = Named<TUIComboBox>(*page, "cbbSourceSchema");
  schema.SetItems({"DB2INST1", "PERF", "SALES"});
  schema.SetText("DB2INST1");
  auto& table = Named<TUIComboBox>(*page, "cbbSourceTable");
  table.SetItems({"EMPLOYEE", "O'NEIL", "ORDERS", "order items", "EMP_VIEW"});
  table.SetText("EMPLOYEE");
  Named<TUICheckBox>(*page, "chkShowViews").SetChecked(true);
  ShowEmployees(Named<TUIStringGrid>(*page, "grdData"), 10);
  return page;
}

std::unique_ptr<TOpenQueryDlg> OpenQueryPage() {
  auto page = std::make_unique<TOpenQueryDlg>();
  page->SetCaption("Source");
  for (const char* s : {"Source", "Target", "Summary", "Convert"}) page->StepPicture()->AddItem(s, "");
  page->StepPicture()->SetItemIndex(0);
  Named<TUIButton>(*page, "btnBack").SetVisible(false);
  // The query names the same six columns that ShowEmployees fills, and its condition fits the
  // data: the lowest salary made there is 3200.
  Named<TUIMemo>(*page, "edtSql")
      .SetText("select \"ID\", \"NAME\", \"DEPT\", \"SALARY\", \"HIRED\", \"EMAIL\"\n"
               "  from \"DB2INST1\".\"EMPLOYEE\"\n where \"SALARY\" > 3000\n order by \"ID\"");
  ShowEmployees(Named<TUIStringGrid>(*page, "grdData"), 6);
  return page;
}

std::unique_ptr<TSelectSourceDBSchemaDlg> ManyTablesPage() {
  auto page = std::make_unique<TSelectSourceDBSchemaDlg>();
  page->SetCaption("Open Source");
  page->StepPicture()->AddItem("Open Source", "Open Source Set");
  page->StepPicture()->AddItem("Target", "Set Target Set");
  page->StepPicture()->AddItem("Map", "Map Items");
  page->StepPicture()->AddItem("Summary", "Summary");
  page->StepPicture()->AddItem("Convert", "Convert Data");
  page->StepPicture()->SetItemIndex(0);
  auto& schema = Named<TUIComboBox>(*page, "cbbSourceSchema");
  schema.SetItems({"DB2INST1", "PERF", "SALES"});
  schema.SetText("DB2INST1");
  Named<TUICheckBox>(*page, "chkShowViews").SetChecked(true);
  auto& grid = Named<TUITypedGrid>(*page, "grdTableList");
  const std::vector<std::string> tables = {"EMPLOYEE", "O'NEIL", "ORDERS", "order items", "EMP_VIEW"};
  // The row count is set first; the loop below then runs over the grid's own count, which equals
  // the number of tables.
  grid.SetRowCount(static_cast<int>(tables.size()));
  for (int r = 0; r < grid.RowCount(); ++r) {
    grid.SetCell(1, r, tables[static_cast<std::size_t>(r)]);
    // Every table but O'NEIL is checked, so both states are seen.
    grid.SetChecked(0, r, r != 1);
  }
  // Sorting comes last because it may move rows, while the loop above relies on grid row r being
  // tables[r].
  grid.SortByColumn(1);
  return page;
}

struct TMapItemsShot {
  // The page is declared before the package bound to its controls, so it is destroyed after it.
  std::unique_ptr<TItemMapDlg> Page = std::make_unique<TItemMapDlg>(nullptr);
  TItemMapUIPackage Package;
  QWidget* Widget() const { return Page->Widget(); }
};

std::unique_ptr<TMapItemsShot> MapItemsPage() {
  auto shot = std::make_unique<TMapItemsShot>();
  TItemMapDlg& page = *shot->Page;
  page.SetCaption("Map");
  for (const char* s : {"Open Source", "Target", "Map", "Summary", "Convert"}) page.StepPicture()->AddItem(s, "");
  page.StepPicture()->SetItemIndex(2);
  // Binding comes before the column view and the grid below, which both work through the package.
  shot->Package.Bind(page);
  // The product's destination column: "Destination Item" and "Fields" hidden.
  TFileItemMapDestColumnView dest(shot->Package);
  dest.HideDestItemColumn();
  dest.HideFieldsColumn();
  auto& grid = *shot->Package.Grid;
  const std::vector<std::string> tables = {"EMPLOYEE", "O'NEIL", "ORDERS", "order items"};
  grid.SetRowCount(static_cast<int>(tables.size()));
  for (int r = 0; r < grid.RowCount(); ++r) {
    grid.SetCell(1, r, tables[static_cast<std::size_t>(r)]);
    // Only the last table, "order items", is left unchecked.
    grid.SetChecked(0, r, r != 3);
  }
  return shot;
}

// Rows made on demand, as many as a large table has.
class TManyRows : public TUIRowSource {
public:
  // Opening rewinds to the first row, so the same source can be read again from the start.
  void Open() override { FPos = 0; }
  void Close() override {}
  int ColumnCount() const override { return 5; }
  std::string ColumnName(int col) const override {
    static const char* names[] = {"ID", "CUSTOMER", "AMOUNT", "ORDERED", "NOTE"};
    // The column must be from 0 to 4, matching ColumnCount; a new column needs a name here and a
    // value in Fetch.
    return names[col];
  }
  long RecordCount() override { return Rows; }
  // Appends at most max rows from the current position and returns how many it added. With 50 rows
  // left and a max of 200 it adds 50, and the next call returns 0, which marks the end.
  int Fetch(int max, std::vector<TUIRow>& rows) override {
    int n = 0;
    // The position moves with the loop, so the next call carries on where this one stopped.
    // Position 0 gives ID 1, "Customer 1", 10.10, 2024-03-10 and the long note, which comes back
    // on every fifth row. Starting cents and days at 10 keeps them at two digits: days run from 10
    // to 27.
    for (; n < max && FPos < Rows; ++n, ++FPos)
      rows.push_back({std::to_string(FPos + 1), "Customer " + std::to_string(FPos % 97 + 1),
                      std::to_string(10 + FPos % 900) + "." + std::to_string(10 + FPos % 90),
                      "2024-03-" + std::to_string(10 + FPos % 18) + " 09:30:00.000000",
                      FPos % 5 == 0 ? std::string(80, '=') + " a long note that the grid cuts at 200 pixels" : ""});
    return n;
  }
  static constexpr long Rows = 100000;

private:
  long FPos = 0;
};

std::unique_ptr<TViewDataForm> ViewDataWindow() {
  auto form = std::make_unique<TViewDataForm>();
  // The grid takes over the row source and is told how many rows to fetch at a time.
  form->Grid().Open(std::make_unique<TManyRows>(), TViewDataForm::FetchRows);
  // The cap follows Open, when the columns are there to be limited. The long note is the text that
  // reaches it.
  form->Grid().CapColumnWidths(TViewDataForm::MaxColumnWidth);
  // The caption uses the same constant as RecordCount, so it reads "100000 Records" and stays in
  // step with the data.
  Named<TUILabel>(*form, "txtCount").SetCaption(std::to_string(TManyRows::Rows) + " Records");
  return form;
}

// Each registrar gets a lambda, so a page is built when its shot is taken and not while the
// program is still starting.
const TShotRegistrar OpenTableShot("OpenTableDlg", [] { return TShotWindow::Of(OpenTablePage()); });
const TShotRegistrar OpenQueryShot("OpenQueryDlg", [] { return TShotWindow::Of(OpenQueryPage()); });
const TShotRegistrar ManyTablesShot("SelectSourceDBSchemaDlg", [] { return TShotWindow::Of(ManyTablesPage()); });
const TShotRegistrar MapItemsShot("ItemMapDlgTables", [] { return TShotWindow::Of(MapItemsPage()); });
const TShotRegistrar ViewDataShot("ViewDataForm", [] { return TShotWindow::Of(ViewDataWindow()); });
} // namespace
