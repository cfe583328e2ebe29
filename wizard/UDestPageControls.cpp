/*
 * Builds the controls that the destination pages have in common, so that their names, items and
 * columns stay the same on each page. The functions keep no state: each adds a named control to
 * the form it is given, under the given parent, and hands it back for the caller to lay out or
 * fill.
 */
#include "UDestPageControls.h"

#include <QHeaderView>
#include <QTableWidget>

#include "UIControls.h"
#include "UIForm.h"
#include "UIGrids.h"

QWidget* UDestPageControls::AddLabel(TUIForm& form, QWidget* parent, const char* name, const char* caption) {
  auto& label = form.Add<TUILabel>(name, parent);
  label.SetCaption(caption);
  return label.Widget();
}

TUIComboBox& UDestPageControls::AddEncodingCombo(TUIForm& form, QWidget* parent) {
  auto& combo = form.Add<TUIComboBox>("cbbEncoding", parent);
  combo.SetItems({"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode"});
  combo.SetItemIndex(0);
  return combo;
}

TUITypedGrid& UDestPageControls::AddFieldGrid(TUIForm& form, QWidget* parent, bool withIsNumeric) {
  auto& grid = form.Add<TUITypedGrid>("grdFields", parent);
  grid.AddColumn({"Include", TUITypedGrid::ckCheck, false, {}});
  grid.AddColumn({"Source Column", TUITypedGrid::ckText, true, {}});
  grid.AddColumn({"Destination Column", TUITypedGrid::ckText, false, {}});
  grid.AddColumn({"Date Format", TUITypedGrid::ckList, false, {}});
  grid.AddColumn({"NullIf", TUITypedGrid::ckText, false, {}});
  if (withIsNumeric) grid.AddColumn({"IsNumeric", TUITypedGrid::ckCheck, false, {}});
  // One width per possible column, the sixth for IsNumeric. The loop stops at ColCount, so five
  // columns total 580 and six total 650. A further column needs its width here, or the loop reads
  // past the array.
  const int widths[] = {50, 160, 160, 130, 80, 70};
  int total = 0;
  for (int c = 0; c < grid.ColCount(); ++c) {
    grid.SetColumnWidth(c, widths[c]);
    total += widths[c];
  }
  static_cast<QTableWidget*>(grid.Widget())->horizontalHeader()->setStretchLastSection(true);
  // The page opens wide enough for every column and tall enough for a
  // table's usual columns, whatever size the page before it had.
  grid.SetPreferredSize(total, 10);
  return grid;
}
