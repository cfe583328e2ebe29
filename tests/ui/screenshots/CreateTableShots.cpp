// The create-table tool: the dialog with columns, its indexes page, its SQL
// view, and the message form a run ends with.
#include <QTabWidget>

#include "UCreateTableDlg.h"
#include "UDB2TableCreator.h"
#include "USqlMessageForm.h"
#include "WindowShots.h"

namespace {
// Fills the create-table dialog with a sample table and registers pictures of its first view, its
// indexes page and its SQL view, and of the message form with the SQL it generates. TToolShot does
// the filling in its constructor; Tool wraps it in a shot window and leaves any page change to
// AfterShow, which acts on the dialog once it is on screen.
struct TToolShot {
  TDB2TableCreator Creator;
  TCreateTableDlg Dlg;
  TStringList Fields{"ID=integer", "CUSTOMER NAME=varchar(255)", "PRICE=decimal(18, 2)", "CREATED=timestamp",
                     "NOTE=clob"};
  TToolShot() {
    Dlg.SetTableCreator(&Creator);
    Dlg.Schema().SetItems({"DB2INST1", "SALES", "SYSTOOLS"});
    Dlg.Schema().SetItemIndex(1);
    Dlg.SetTableName("order lines");
    Dlg.SetFieldList(&Fields);
    // The fields are loaded before any cell is set, because the row numbers below follow their
    // order: 0 is ID, 1 CUSTOMER NAME, 2 PRICE and 3 CREATED.
    Dlg.LoadFields();
    TUITypedGrid& g = Dlg.Columns();
    for (int col : {TCreateTableDlg::clmNotNull, TCreateTableDlg::clmPK, TCreateTableDlg::clmAutoInc})
      g.SetChecked(col, 0, true);
    g.SetChecked(TCreateTableDlg::clmNotNull, 1, true);
    g.SetCell(TCreateTableDlg::clmDefaultValue, 2, "0");
    g.SetCell(TCreateTableDlg::clmDefaultValue, 3, "now");
    TUITypedGrid& ix = Dlg.Indexes();
    // Cells are addressed column first, then row, so the rows must exist before they are filled.
    // Row 1 describes a unique index over two columns, given as "CREATED,ID".
    ix.SetRowCount(2);
    ix.SetCell(0, 0, "IX_NAME");
    ix.SetCell(1, 0, "CUSTOMER_NAME");
    ix.SetCell(2, 0, "NON_UNIQUE");
    ix.SetCell(0, 1, "UQ_CREATED");
    ix.SetCell(1, 1, "CREATED,ID");
    ix.SetCell(2, 1, "UNIQUE");
  }
  QWidget* Widget() const { return Dlg.Widget(); }
};

TShotWindow Tool(std::function<void(TToolShot&)> after) {
  auto shot = std::make_unique<TToolShot>();
  // The pointer stays good after the move, since only ownership passes to the window and the
  // object itself stays where it is on the heap.
  TToolShot* s = shot.get();
  TShotWindow w = TShotWindow::Of(std::move(shot));
  if (after) w.AfterShow = [s, after] { after(*s); };
  return w;
}

const TShotRegistrar CreateTableShot("CreateTableDlg", [] { return Tool(nullptr); });
const TShotRegistrar CreateTableIndexesShot("CreateTableDlgIndexes", [] {
  return Tool([](TToolShot& s) { s.Dlg.Pages()->setCurrentIndex(1); });
});
const TShotRegistrar CreateTableSqlShot("CreateTableDlgSql", [] {
  return Tool([](TToolShot& s) { s.Dlg.ViewSql(); });
});
const TShotRegistrar SqlMessageShot("SqlMessageForm", [] {
  auto form = std::make_unique<TSqlMessageForm>();
  TToolShot tool;
  tool.Dlg.TableNameEdit().SetText("ORDER_LINES");
  // ViewSql is called for its effect on the creator, whose SQL text is read just below.
  tool.Dlg.ViewSql();
  form->SetMessage("Table created.", false);
  form->SetSql(tool.Creator.GetSqlText());
  return TShotWindow::Of(std::move(form));
});
} // namespace
