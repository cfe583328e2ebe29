/*
 * Lays out three wizard pages inside the work area of the wizard frame: one table, one query, and
 * a list of many tables. Each constructor first builds a grid over the work area and then puts the
 * controls into its cells. The source parts look these controls up by name when they bind, so the
 * names are a contract: renaming "cbbSourceTable", for example, would break
 * TSourceTableUIPackage::Bind.
 */
#include "USourcePages.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>

#include "UIControls.h"
#include "UIGrids.h"

namespace {
// A grid of fixed column widths and row heights; -1 takes the rest.
QGridLayout* WorkGrid(QWidget* work, std::initializer_list<int> columns, std::initializer_list<int> rows) {
  // The sizes are minimums. With columns {80, 240, 100, -1}, columns 0 to 2 get at least those
  // widths, and column 3 gets stretch factor 1 and so takes the spare width. Rows work the same
  // way.
  auto* grid = new QGridLayout(work);
  grid->setContentsMargins(4, 4, 4, 4);
  int i = 0;
  for (int w : columns) {
    if (w > 0) grid->setColumnMinimumWidth(i, w);
    else grid->setColumnStretch(i, 1);
    ++i;
  }
  i = 0;
  for (int h : rows) {
    if (h > 0) grid->setRowMinimumHeight(i, h);
    else grid->setRowStretch(i, 1);
    ++i;
  }
  return grid;
}

TUILabel& Label(TUIForm& form, QWidget* work, const std::string& name, const std::string& caption) {
  auto& label = form.Add<TUILabel>(name, work);
  label.SetCaption(caption);
  return label;
}
} // namespace

TOpenTableDlg::TOpenTableDlg(TComponent* owner) : TWizardDlg(owner, "OpenTableDlg") {
  QWidget* work = WorkArea();
  QGridLayout* grid = WorkGrid(work, {80, 240, 100, -1}, {30, 30, 30, -1});
  grid->addWidget(Label(*this, work, "lblSourceSchema", "Schema").Widget(), 0, 0);
  auto& schema = Add<TUIComboBox>("cbbSourceSchema", work);
  grid->addWidget(schema.Widget(), 0, 1);
  grid->addWidget(Label(*this, work, "lblSourceTable", "Table").Widget(), 1, 0);
  auto& table = Add<TUIComboBox>("cbbSourceTable", work);
  grid->addWidget(table.Widget(), 1, 1);
  auto& views = Add<TUICheckBox>("chkShowViews", work);
  views.SetCaption("Show Views");
  grid->addWidget(views.Widget(), 1, 2);
  grid->addWidget(Label(*this, work, "Label1", "Max show 10 records in this grid").Widget(), 2, 1, 1, 3);
  // TShowDataSourceUIPackage finds this grid by its name, and the sample rows land in it. Row 3 is
  // the stretching row, so the grid grows with the window.
  auto& data = Add<TUIStringGrid>("grdData", work);
  grid->addWidget(data.Widget(), 3, 0, 1, 4);
}

TOpenQueryDlg::TOpenQueryDlg(TComponent* owner) : TWizardDlg(owner, "OpenQueryDlg") {
  QWidget* work = WorkArea();
  QGridLayout* grid = WorkGrid(work, {100, 100, -1}, {30, -1, 30, 160});
  grid->addWidget(Label(*this, work, "lblQuery", "Query").Widget(), 0, 0);
  auto& sql = Add<TUISqlEditor>("edtSql", work);
  // The pop-up menu "pmQuery": the standard edit actions.
  auto* edit = static_cast<QPlainTextEdit*>(sql.Widget());
  edit->setObjectName("edtSql");
  // With this policy Qt builds the context menu from the widget's own action list, so the order of
  // the table below is the menu order.
  edit->setContextMenuPolicy(Qt::ActionsContextMenu);
  struct TAction {
    const char* Text;
    QKeySequence Keys;
    void (QPlainTextEdit::*Slot)();
  };
  const TAction actions[] = {{"Cu&t", QKeySequence("Ctrl+X"), &QPlainTextEdit::cut},
                             {"&Copy", QKeySequence("Ctrl+C"), &QPlainTextEdit::copy},
                             {"&Paste", QKeySequence("Ctrl+V"), &QPlainTextEdit::paste},
                             {"Select &All", QKeySequence("Ctrl+A"), &QPlainTextEdit::selectAll}};
  for (const TAction& a : actions) {
    // The editor is the parent, so the actions are deleted together with it.
    auto* action = new QAction(QString::fromUtf8(a.Text), edit);
    action->setShortcut(a.Keys);
    // The keys act just while the editor itself has the focus; a wider context would let them act
    // from other controls of the page.
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setProperty("menu", "pmQuery");
    QObject::connect(action, &QAction::triggered, edit, a.Slot);
    edit->addAction(action);
  }
  grid->addWidget(sql.Widget(), 1, 0, 1, 3);
  auto& show = Add<TUIButton>("btnGetFields", work);
  show.SetCaption("Show Data");
  grid->addWidget(show.Widget(), 2, 1);
  grid->addWidget(Label(*this, work, "Label1", "Max show 10 records in this grid").Widget(), 2, 2);
  auto& data = Add<TUIStringGrid>("grdData", work);
  grid->addWidget(data.Widget(), 3, 0, 1, 3);
}

TSelectSourceDBSchemaDlg::TSelectSourceDBSchemaDlg(TComponent* owner)
    : TWizardDlg(owner, "SelectSourceDBSchemaDlg", false) {
  // The base constructor is passed false, so this page adds its own pair of buttons.
  AddNextAndCancelButtons();

  QWidget* work = WorkArea();
  QGridLayout* grid = WorkGrid(work, {80, -1}, {30, 30, -1, 30});
  grid->addWidget(Label(*this, work, "lblSourceSchema", "Schema").Widget(), 0, 0);
  auto& schema = Add<TUIComboBox>("cbbSourceSchema", work);
  grid->addWidget(schema.Widget(), 0, 1);
  auto& views = Add<TUICheckBox>("chkShowViews", work);
  views.SetCaption("Show Views");
  grid->addWidget(views.Widget(), 1, 1);
  auto& tables = Add<TUITypedGrid>("grdTableList", work);
  tables.AddColumn({"Include", TUITypedGrid::ckCheck, false, {}, 60, true});
  tables.AddColumn({"Table", TUITypedGrid::ckEditButton, true, {}, 240, true});
  // Row 2 is the stretching row: the table list takes the spare height and the two selection
  // buttons stay below it.
  grid->addWidget(tables.Widget(), 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout();
  auto& all = Add<TUIButton>("btnSelectAll", work);
  all.SetCaption("Select All");
  auto& none = Add<TUIButton>("btnSelectNone", work);
  none.SetCaption("Select None");
  buttons->addWidget(all.Widget());
  buttons->addWidget(none.Widget());
  buttons->addStretch(1);
  grid->addLayout(buttons, 3, 0, 1, 2);
}
