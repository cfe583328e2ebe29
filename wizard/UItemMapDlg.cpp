/*
 * Lays out a wizard page as a six-column grid above two buttons. It attaches no handlers and adds
 * no rows; other code finds the controls by the names given here.
 */
#include "UItemMapDlg.h"

#include <QGridLayout>
#include <QTableWidget>

#include "UIControls.h"
#include "UIGrids.h"

TItemMapDlg::TItemMapDlg(TComponent* owner) : TWizardDlg(owner, "ItemMapDlg") {
  QWidget* work = WorkArea();
  auto* grid = new QGridLayout(work);
  grid->setContentsMargins(0, 0, 0, 0);
  auto& tables = Add<TUITypedGrid>("grdTables", work);
  // The item map's controller fills the rows; the columns are the page's.
  tables.AddColumn({"Include", TUITypedGrid::ckCheck, false, {}, 45});
  tables.AddColumn({"Source Item", TUITypedGrid::ckEditButton, true, {}, 135});
  tables.AddColumn({"Destination Item", TUITypedGrid::ckList, false, {}, 135});
  tables.AddColumn({"Fields", TUITypedGrid::ckButton, true, {}, 60});
  tables.AddColumn({"Result", TUITypedGrid::ckText, true, {}, 58});
  tables.AddColumn({"Rows", TUITypedGrid::ckButton, true, {}, 56});
  // Columns count from 0 in the order added, so 4 and 5 are Result and Rows, the numbers
  // TItemMapDestColumnView also returns. A column inserted earlier means changing both places.
  tables.SetColumnVisible(4, false);
  tables.SetColumnVisible(5, false);
  grid->addWidget(tables.Widget(), 0, 0, 1, 3);
  grid->setRowStretch(0, 1);
  auto& all = Add<TUIButton>("btnSelectAll", work);
  all.SetCaption("Select All");
  grid->addWidget(all.Widget(), 1, 0);
  auto& none = Add<TUIButton>("btnSelectNone", work);
  none.SetCaption("Select None");
  grid->addWidget(none.Widget(), 1, 1);
  grid->setColumnStretch(2, 1);
}
