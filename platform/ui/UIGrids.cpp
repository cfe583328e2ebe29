/*
 * Wraps Qt's table widget twice: as a plain grid of strings that the program fills, and as a grid
 * whose columns have kinds such as check, list and button. In the typed grid MakeRow gives each
 * cell its item and flags by the column's kind, and the accessors rely on those items being there.
 * A delegate paints the cells, asks the page for their colours and makes the list editors; it
 * points back at the grid and must be detached before the grid goes. User edits come back through
 * the table's itemChanged signal to OnCellChange, and the page's handlers run inside
 * TUIEvents::Guard. Indexes are zero-based, column before row, while Qt's own calls take the row
 * first.
 */
#include "UIGrids.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "UException.h"
#include "UIText.h"
#include "UUnicode.h"

namespace {
// The upper bounds are exclusive. A caller that has only a column passes row 0 of 1, so that the
// row test always holds; column 7 of 5 then raises with "(7, 0)".
void CheckRange(int col, int row, int cols, int rows) {
  if (col < 0 || col >= cols || row < 0 || row >= rows)
    throw Exception("Grid index out of bounds (" + std::to_string(col) + ", " + std::to_string(row) + ")");
}

// A typed grid's table. Asked to, its size hint covers a width of columns and
// a number of rows, so that the page around it opens large enough to show
// them; else it is the table's own.
class TTypedTable : public QTableWidget {
public:
  using QTableWidget::QTableWidget;
  // Pixels for the columns alone; sizeHint adds the frame and the scroll bar. Zero or less leaves
  // the width to Qt.
  int PreferredWidth = 0;
  int PreferredRows = 0;
  // Each direction is replaced only when its preference is set. With a frame of 1, a scroll bar of
  // 16, a header of 24 and rows of 30, a width of 300 and 5 rows give 300 + 2 + 16 = 318 by 24 +
  // 150 + 2 + 16 = 192. Room for both bars is counted in even when none is shown, so one that
  // appears does not cover a column or row asked for.
  QSize sizeHint() const override {
    if (PreferredWidth <= 0 && PreferredRows <= 0) return QTableWidget::sizeHint();
    const QSize own = QTableWidget::sizeHint();
    const int frame = 2 * frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
    const int rowsAt = verticalHeader()->defaultSectionSize();
    return QSize(PreferredWidth > 0 ? PreferredWidth + frame + bar : own.width(),
                 PreferredRows > 0 ? header + PreferredRows * rowsAt + frame + bar : own.height());
  }
};
} // namespace

// ---- TUIStringGrid

TUIStringGrid::TUIStringGrid(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new QTableWidget(parent)), FTable(static_cast<QTableWidget*>(Widget())) {
  FTable->verticalHeader()->setVisible(false);
  FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A column no one sized, the row numbers' among them, starts as wide as a
  // few digits or a short value need, not Qt's wider default.
  FTable->horizontalHeader()->setDefaultSectionSize(64);
}
int TUIStringGrid::ColCount() const { return FTable->columnCount(); }
void TUIStringGrid::SetColCount(int value) { FTable->setColumnCount(value); }
int TUIStringGrid::RowCount() const { return FTable->rowCount(); }
void TUIStringGrid::SetRowCount(int value) { FTable->setRowCount(value); }
// A column whose caption was never set has no header item and reads as an empty string.
std::string TUIStringGrid::Caption(int col) const {
  CheckRange(col, 0, ColCount(), 1);
  QTableWidgetItem* item = FTable->horizontalHeaderItem(col);
  return item ? ToStd(item->text()) : std::string();
}
void TUIStringGrid::SetCaption(int col, const std::string& value) {
  CheckRange(col, 0, ColCount(), 1);
  FTable->setHorizontalHeaderItem(col, new QTableWidgetItem(ToQt(value)));
}
// SetRowCount and SetColCount make no items here, so a cell not yet written has none and reads as
// empty.
std::string TUIStringGrid::Cell(int col, int row) const {
  CheckRange(col, row, ColCount(), RowCount());
  QTableWidgetItem* item = FTable->item(row, col);
  return item ? ToStd(item->text()) : std::string();
}
// Each call puts in a new item; the table owns it and deletes the one it replaces, so no pointer
// to a cell's item may be kept across a call.
void TUIStringGrid::SetCell(int col, int row, const std::string& value) {
  CheckRange(col, row, ColCount(), RowCount());
  auto* item = new QTableWidgetItem(ToQt(value));
  if (col == 0) {
    // The fixed column reads as the grid's margin, not as a column of data.
    const QPalette& palette = FTable->palette();
    // Enabled but neither selectable nor editable, so the margin takes no part in a selection.
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(palette.button());
    item->setForeground(palette.buttonText());
  }
  FTable->setItem(row, col, item);
}
// Qt's clear drops the items and headers but keeps the table's dimensions, hence the two calls
// after it.
void TUIStringGrid::Clear() {
  FTable->clear();
  FTable->setRowCount(0);
  FTable->setColumnCount(0);
}
// Qt gives -1 points for a font sized in pixels; 8 then stands in, so that FitColumn still has a
// positive factor.
int TUIStringGrid::FontSize() const {
  const int points = FTable->font().pointSize();
  return points > 0 ? points : 8;
}

// A hidden column reads as 0, the counterpart of SetColWidth, which hides at 0 or less.
int TUIStringGrid::ColWidth(int col) const {
  CheckRange(col, 0, ColCount(), 1);
  return FTable->isColumnHidden(col) ? 0 : FTable->columnWidth(col);
}
void TUIStringGrid::SetColWidth(int col, int value) {
  CheckRange(col, 0, ColCount(), 1);
  // Qt draws a zero-width column as a sliver: hide it instead.
  FTable->setColumnHidden(col, value <= 0);
  if (value > 0) FTable->setColumnWidth(col, value);
}
// A column already wider than maxWidth is narrowed to it and the text is not looked at. Otherwise
// the text asks for the font's point size per UTF-16 unit: at size 8, ten units want 80, so a
// column of 64 grows to 80, while five units want 40 and change nothing. A hidden column counts as
// 0 wide, so a text that is not empty can show it again.
void TUIStringGrid::FitColumn(int col, const std::string& text, int maxWidth) {
  const int width = ColWidth(col);
  if (width > maxWidth) {
    SetColWidth(col, maxWidth);
    return;
  }
  const int wanted = FontSize() * static_cast<int>(UUnicode::Utf16Length(text));
  if (wanted > width) SetColWidth(col, wanted);
}
// Selection by columns holds for this call only; left on, a click on a cell would select its whole
// column.
void TUIStringGrid::SelectColumn(int col) {
  CheckRange(col, 0, ColCount(), 1);
  FTable->clearSelection();
  FTable->setSelectionBehavior(QAbstractItemView::SelectColumns);
  FTable->selectColumn(col);
  FTable->setSelectionBehavior(QAbstractItemView::SelectItems);
}
void TUIStringGrid::ScrollToColumn(int col) {
  CheckRange(col, 0, ColCount(), 1);
  FTable->horizontalScrollBar()->setValue(FTable->horizontalHeader()->sectionPosition(col));
}

// ---- TUITypedGrid

namespace {
// Check cells sort by their mark, the others by their text without regard to case.
class TGridItem : public QTableWidgetItem {
public:
  bool operator<(const QTableWidgetItem& other) const override {
    // Qt::Unchecked is the lower value, so ascending order puts the unmarked rows first.
    if (flags() & Qt::ItemIsUserCheckable) return checkState() < other.checkState();
    return text().compare(other.text(), Qt::CaseInsensitive) < 0;
  }
};

constexpr int EditButtonWidth = 22;
// Painting and the click test both use this rectangle, so the place that reacts is the button
// drawn. QRect's right edge is inclusive: a cell over x 0 to 99 gives a button from 78 to 98,
// leaving a pixel free at the right, top and bottom.
QRect EditButtonRect(const QRect& cell) {
  return QRect(cell.right() - EditButtonWidth + 1, cell.top() + 1, EditButtonWidth - 1, cell.height() - 2);
}

// Asks the page for each cell's colour as the cell is painted, and edits list
// cells with a combo box of the column's items.
class TTypedGridDelegate : public QStyledItemDelegate {
public:
  TTypedGridDelegate(TUITypedGrid& grid, QObject* parent) : QStyledItemDelegate(parent), FGrid(&grid) {}
  // The grid's wrapper goes before its table: the delegate asks it no more.
  void Detach() { FGrid = nullptr; }

protected:
  // Runs whenever a cell is painted, so the page's handler should be quick. When it throws, Guard
  // reports it, the colour stays empty and the cell keeps its usual background.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!FGrid || !FGrid->OnCellColor) return;
    std::optional<TUIColor> color;
    TUIEvents::Guard([&] { color = FGrid->OnCellColor(index.column(), index.row()); });
    if (color) option->backgroundBrush = QBrush(QColor::fromRgb(*color));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!FGrid || FGrid->Column(index.column()).Kind != TUITypedGrid::ckEditButton) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem text = option;
    // The text ends right before the button: in a cell over x 0 to 99 it stops at 77 and the
    // button starts at 78.
    text.rect.setRight(option.rect.right() - EditButtonWidth);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton button;
    button.rect = EditButtonRect(option.rect);
    button.text = "...";
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
  }

  // The button of a ckEditButton cell is only painted, not a widget, so its click is recognised
  // here from the release position. Returning true marks the event as handled; elsewhere in the
  // cell it takes the usual course.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (FGrid && FGrid->Column(index.column()).Kind == TUITypedGrid::ckEditButton &&
        event->type() == QEvent::MouseButtonRelease &&
        EditButtonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
      FGrid->ClickButton(index.column(), index.row());
      return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }

  // The items are read each time an editor opens, so a list set by SetColumnItems shows from the
  // next opening on.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!FGrid || FGrid->Column(index.column()).Kind != TUITypedGrid::ckList)
      return QStyledItemDelegate::createEditor(parent, option, index);
    const TUITypedGrid::TColumn& column = FGrid->Column(index.column());
    auto* combo = new QComboBox(parent);
    for (const std::string& item : column.Items) combo->addItem(ToQt(item));
    if (column.TypedText) {
      // The items are only offered: an inline completion or a match on Enter
      // would replace what the user typed with the nearest item.
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      auto* completer = new QCompleter(combo->model(), combo);
      completer->setCompletionMode(QCompleter::PopupCompletion);
      completer->setCaseSensitivity(Qt::CaseInsensitive);
      combo->setCompleter(completer);
    }
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      const QString text = index.data().toString();
      // A text that is not among the items gives -1, which selects none. In an editable combo that
      // also empties the edit field, so the cell's text must be put in after this line, not
      // before.
      combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
      if (combo->isEditable()) combo->setEditText(text);
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // Writing to the model raises itemChanged, by which the choice reaches OnCellChange.
      model->setData(index, combo->currentText());
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

private:
  // Null once the grid has detached; every use tests it first and falls back to Qt's own
  // behaviour.
  TUITypedGrid* FGrid;
};
} // namespace

TUITypedGrid::TUITypedGrid(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new TTypedTable(parent)), FTable(static_cast<QTableWidget*>(Widget())) {
  FTable->verticalHeader()->setVisible(false);
  FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTable->setSelectionMode(QAbstractItemView::SingleSelection);
  // The table does not own a delegate set on it; being its parent is what deletes it.
  FTable->setItemDelegate(new TTypedGridDelegate(*this, FTable));
  QObject::connect(FTable, &QTableWidget::itemChanged, Context(), [this](QTableWidgetItem* item) {
    // Only MakeRow's filling is kept quiet. A change made by the program through SetCell or
    // SetChecked reaches OnCellChange just as a user's edit does.
    if (FFilling || !OnCellChange) return;
    // Read before the handler runs, since the handler may remove the row and its item with it.
    const int col = item->column(), row = item->row();
    TUIEvents::Guard([&] { OnCellChange(col, row); });
  });
  QObject::connect(FTable->horizontalHeader(), &QHeaderView::sectionClicked, Context(), [this](int col) {
    if (col >= 0 && col < ColCount() && FColumns[static_cast<std::size_t>(col)].Sortable)
      TUIEvents::Guard([&] { SortByColumn(col); });
  });
}
TUITypedGrid::~TUITypedGrid() {
  if (auto* delegate = dynamic_cast<TTypedGridDelegate*>(FTable->itemDelegate())) delegate->Detach();
}

// Returns the new column's index. The column is stored first because MakeRow goes by FColumns; it
// then adds the missing cell to each row already there and leaves the others alone. A width of 0
// or less keeps Qt's default.
int TUITypedGrid::AddColumn(const TColumn& column) {
  FColumns.push_back(column);
  const int col = static_cast<int>(FColumns.size()) - 1;
  FTable->setColumnCount(col + 1);
  FTable->setHorizontalHeaderItem(col, new QTableWidgetItem(ToQt(column.Caption)));
  if (column.Width > 0) FTable->setColumnWidth(col, column.Width);
  for (int row = 0; row < FTable->rowCount(); ++row) MakeRow(row);
  return col;
}
void TUITypedGrid::SetPreferredSize(int contentWidth, int rows) {
  // Holds because the constructor makes the table as a TTypedTable.
  auto* table = static_cast<TTypedTable*>(FTable);
  table->PreferredWidth = contentWidth;
  table->PreferredRows = rows;
  // Makes the surrounding layout ask for the size hint again.
  table->updateGeometry();
}

int TUITypedGrid::ColCount() const { return static_cast<int>(FColumns.size()); }
// The reference points into FColumns, so it does not outlast an AddColumn, which may move the
// columns.
const TUITypedGrid::TColumn& TUITypedGrid::Column(int col) const {
  CheckRange(col, 0, ColCount(), 1);
  return FColumns[static_cast<std::size_t>(col)];
}
int TUITypedGrid::RowCount() const { return FTable->rowCount(); }

// Keeps the rule that each cell has an item, on which Cell, SetCell, Checked and SetChecked rely
// when they use the item without a null test. It can run again on a finished row, since cells that
// have an item are skipped.
void TUITypedGrid::MakeRow(int row) {
  FFilling = true;
  for (int col = 0; col < ColCount(); ++col) {
    if (FTable->item(row, col)) continue;
    const TColumn& c = FColumns[static_cast<std::size_t>(col)];
    auto* item = new TGridItem();
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (c.Kind == ckCheck) {
      flags |= Qt::ItemIsUserCheckable;
      item->setCheckState(Qt::Unchecked);
    } else if (!c.ReadOnly && c.Kind != ckButton && c.Kind != ckEditButton) {
      flags |= Qt::ItemIsEditable;
    }
    if (c.ReadOnly && c.Kind == ckCheck) flags &= ~Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    FTable->setItem(row, col, item);
    if (c.Kind == ckButton) {
      auto* button = new QPushButton("...", FTable);
      // The column can be captured because AddColumn only appends, so an index once given stays
      // right.
      QObject::connect(button, &QPushButton::clicked, Context(), [this, button, col] {
        // The row is asked at the click: rows above may have gone since.
        int r = -1;
        for (int i = 0; i < FTable->rowCount() && r < 0; ++i)
          if (FTable->cellWidget(i, col) == button) r = i;
        if (OnButtonClick && r >= 0) TUIEvents::Guard([&] { OnButtonClick(col, r); });
      });
      FTable->setCellWidget(row, col, button);
    }
  }
  FFilling = false;
}

// Only rows added at the end need cells: from 3 to 5, rows 3 and 4 are made. When the grid shrinks
// the loop does not run, and Qt deletes the items of the rows cut off.
void TUITypedGrid::SetRowCount(int value) {
  const int old = FTable->rowCount();
  FTable->setRowCount(value);
  for (int row = old; row < value; ++row) MakeRow(row);
}
// The columns stay, with their captions and widths, unlike TUIStringGrid::Clear.
void TUITypedGrid::Clear() { FTable->setRowCount(0); }

void TUITypedGrid::CheckCell(int col, int row) const { CheckRange(col, row, ColCount(), RowCount()); }

// In a ckButton column the caption on the button is the cell's text, as the button covers the
// item.
std::string TUITypedGrid::Cell(int col, int row) const {
  CheckCell(col, row);
  if (FColumns[static_cast<std::size_t>(col)].Kind == ckButton)
    if (auto* b = qobject_cast<QPushButton*>(FTable->cellWidget(row, col))) return ToStd(b->text());
  return ToStd(FTable->item(row, col)->text());
}
void TUITypedGrid::SetCell(int col, int row, const std::string& value) {
  CheckCell(col, row);
  if (FColumns[static_cast<std::size_t>(col)].Kind == ckButton)
    if (auto* b = qobject_cast<QPushButton*>(FTable->cellWidget(row, col))) b->setText(ToQt(value));
  FTable->item(row, col)->setText(ToQt(value));
}
bool TUITypedGrid::Checked(int col, int row) const {
  CheckCell(col, row);
  return FTable->item(row, col)->checkState() == Qt::Checked;
}
// Meant for ckCheck columns: in another kind, setting a state would give the cell a check mark.
void TUITypedGrid::SetChecked(int col, int row, bool value) {
  CheckCell(col, row);
  FTable->item(row, col)->setCheckState(value ? Qt::Checked : Qt::Unchecked);
}
// The current row, -1 when there is none.
int TUITypedGrid::SelectedRow() const { return FTable->currentRow(); }
void TUITypedGrid::SetSelectedRow(int row) { FTable->selectRow(row); }
// Scrolls by the row's first cell, so a grid without columns raises here.
void TUITypedGrid::ScrollToRow(int row) {
  CheckCell(0, row);
  FTable->scrollToItem(FTable->item(row, 0));
}
void TUITypedGrid::SetColumnItems(int col, const std::vector<std::string>& items) {
  CheckRange(col, 0, ColCount(), 1);
  FColumns[static_cast<std::size_t>(col)].Items = items;
}
// Only repaints, which asks OnCellColor again for the cells in view; no cell's text changes.
void TUITypedGrid::Refresh() { FTable->viewport()->update(); }
// An edit button has no widget to click, so its event is raised directly. A ckButton cell's own
// button is clicked instead, and its handler looks up the row; for other kinds nothing happens.
void TUITypedGrid::ClickButton(int col, int row) {
  CheckCell(col, row);
  if (FColumns[static_cast<std::size_t>(col)].Kind == ckEditButton) {
    if (OnButtonClick) TUIEvents::Guard([&] { OnButtonClick(col, row); });
    return;
  }
  if (auto* b = qobject_cast<QPushButton*>(FTable->cellWidget(row, col))) b->click();
}

// Qt reports 0 for a hidden column, so the width it will have when shown again is kept in
// FHiddenWidths, which has an entry just while the column is hidden by SetColumnVisible.
int TUITypedGrid::ColumnWidth(int col) const {
  CheckRange(col, 0, ColCount(), 1);
  auto hidden = FHiddenWidths.find(col);
  return hidden != FHiddenWidths.end() ? hidden->second : FTable->columnWidth(col);
}
void TUITypedGrid::SetColumnWidth(int col, int width) {
  CheckRange(col, 0, ColCount(), 1);
  auto hidden = FHiddenWidths.find(col);
  // A hidden column only has its kept width changed: hidden at 120 and set to 90, it comes back 90
  // wide.
  if (hidden != FHiddenWidths.end()) hidden->second = width;
  else FTable->setColumnWidth(col, width);
}
bool TUITypedGrid::ColumnVisible(int col) const {
  CheckRange(col, 0, ColCount(), 1);
  return !FTable->isColumnHidden(col);
}
void TUITypedGrid::SetColumnVisible(int col, bool value) {
  CheckRange(col, 0, ColCount(), 1);
  // Needed, not only a shortcut: hiding twice would store the hidden column's width of 0 over the
  // real one, and showing a visible column would find no entry and set its width to 0.
  if (value == ColumnVisible(col)) return;
  if (!value) {
    // Must come before the column is hidden, while Qt still gives its real width.
    FHiddenWidths[col] = FTable->columnWidth(col);
    FTable->setColumnHidden(col, true);
  } else {
    const int width = FHiddenWidths[col];
    FHiddenWidths.erase(col);
    FTable->setColumnHidden(col, false);
    FTable->setColumnWidth(col, width);
  }
}

void TUITypedGrid::SortByColumn(int col) {
  CheckRange(col, 0, ColCount(), 1);
  // Worked out before FSortColumn changes, as it compares with the previous sort. Sorting column 2
  // after another column is ascending, again descending, a third time ascending.
  FSortDescending = col == FSortColumn && !FSortDescending;
  FSortColumn = col;
  const Qt::SortOrder order = FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
  // Sorts once: a cell changed later stays in its row's place until the next call.
  FTable->sortItems(col, order);
  FTable->horizontalHeader()->setSortIndicatorShown(true);
  FTable->horizontalHeader()->setSortIndicator(col, order);
}
