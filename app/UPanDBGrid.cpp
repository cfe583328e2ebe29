#include "UPanDBGrid.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include "UIDialogs.h"
#include "UIText.h"

namespace {
int DecimalDigits(long n) {
  int digits = 1;
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++digits;
  return digits;
}

const QColor kSelectedColumn(0x00, 0x00, 0xFF);
} // namespace

// The indicator column: each row's record number on the button face, and a
// width that grows with the numbers drawn.
class TRecordNumberHeader : public QHeaderView {
public:
  TRecordNumberHeader(TPanDBGrid* grid, QWidget* parent) : QHeaderView(Qt::Vertical, parent), FGrid(grid) {
    setSectionsClickable(true);
  }

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!FGrid->Linked()) return QHeaderView::paintSection(painter, rect, logicalIndex);
    const long recNo = logicalIndex + 1;
    FGrid->NoteRecordNumber(recNo);
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().buttonText().color());
    const QRect text(rect.left() + 2, rect.top() + 2, std::max(0, rect.width() - 4), rect.height() - 2);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::number(recNo));
    painter->restore();
  }

private:
  TPanDBGrid* FGrid;
};

// Paints a selected column blue.
class TColumnColorDelegate : public QStyledItemDelegate {
public:
  TColumnColorDelegate(TPanDBGrid* grid, QObject* parent) : QStyledItemDelegate(parent), FGrid(grid) {}

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (FGrid->ColumnColor(index.column()) == TPanDBGrid::ColorSelected) {
      option->backgroundBrush = kSelectedColumn;
      option->palette.setColor(QPalette::Text, Qt::white);
    }
  }

private:
  TPanDBGrid* FGrid;
};

TPanDBGrid::TPanDBGrid(TComponent* owner, QWidget* parent)
    : TUIDataGrid(owner, parent), FSelection(std::make_unique<TDBGridSelectOptions>(this)) {
  QTableView* view = View();
  auto* header = new TRecordNumberHeader(this, view);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setDefaultSectionSize(view->verticalHeader()->defaultSectionSize());
  view->setVerticalHeader(header);
  header->setFixedWidth(FIndicatorWidth);
  view->setItemDelegate(new TColumnColorDelegate(this, view));
  view->setCornerButtonEnabled(true);
  QObject::connect(view, &QTableView::clicked, Context(), [this](const QModelIndex& index) {
    TUIEvents::Guard([&] { CellClick(index.column(), index.row()); });
  });
  QObject::connect(view->horizontalHeader(), &QHeaderView::sectionClicked, Context(),
                   [this](int col) { TUIEvents::Guard([&] { TitleClick(col); }); });
  QObject::connect(header, &QHeaderView::sectionClicked, Context(),
                   [this](int row) { TUIEvents::Guard([&] { IndicatorRelease(row); }); });
  if (auto* corner = view->findChild<QAbstractButton*>())
    QObject::connect(corner, &QAbstractButton::clicked, Context(),
                     [this] { TUIEvents::Guard([&] { TopLeftClick(); }); });
}

TPanDBGrid::~TPanDBGrid() = default;

void TPanDBGrid::Open(std::unique_ptr<TUIRowSource> source, int blockRows) {
  FBlue.clear();
  FSelection = std::make_unique<TDBGridSelectOptions>(this);
  TUIDataGrid::Open(std::move(source), blockRows);
}

bool TPanDBGrid::Linked() const { return Active() && Model().columnCount() > 0; }

void TPanDBGrid::NoteRecordNumber(long recordNumber) {
  if (!Linked()) return;
  FLastRecNo = recordNumber;
  const QFont font = View()->font();
  const int size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
  const int needed = DecimalDigits(recordNumber) * size + 11;
  if (FIndicatorWidth >= needed) return;
  FIndicatorWidth = needed;
  // Asked while the header paints: the view lays itself out again once the paint is over.
  QHeaderView* header = View()->verticalHeader();
  header->setFixedWidth(FIndicatorWidth);
  QMetaObject::invokeMethod(header, [header] { emit header->geometriesChanged(); }, Qt::QueuedConnection);
}

unsigned TPanDBGrid::ColumnColor(int col) const {
  if (col >= 0 && static_cast<std::size_t>(col) < FBlue.size() && FBlue[static_cast<std::size_t>(col)])
    return ColorSelected;
  return View()->palette().color(QPalette::Base).rgb() & 0xFFFFFFu;
}

void TPanDBGrid::SetColumnColor(int col, bool selected) {
  if (col < 0) return;
  if (FBlue.size() <= static_cast<std::size_t>(col)) FBlue.resize(static_cast<std::size_t>(col) + 1, false);
  FBlue[static_cast<std::size_t>(col)] = selected;
  View()->viewport()->update();
}

void TPanDBGrid::SetAllColumnsColor(bool selected) {
  FBlue.assign(static_cast<std::size_t>(std::max(0, FieldCount())), selected);
  View()->viewport()->update();
}

void TPanDBGrid::SetWholeRowSelection(bool on) {
  View()->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

bool TPanDBGrid::WholeRowSelection() const { return View()->selectionBehavior() == QAbstractItemView::SelectRows; }

void TPanDBGrid::SetSelectedColumn(int col) {
  if (!Linked()) return;
  View()->setCurrentIndex(Model().index(std::max(0, CurrentRow()), col));
}

void TPanDBGrid::CellClick(int col, int row) {
  if (!Linked()) return;
  SetCurrentRow(row);
  FSelection->SelectCell(col, CurrentRow());
}

void TPanDBGrid::TitleClick(int col) {
  if (Linked()) FSelection->SelectColumn(col);
}

void TPanDBGrid::TopLeftClick() {
  if (Linked()) FSelection->SelectAll();
}

void TPanDBGrid::IndicatorRelease(int row) {
  if (!Linked()) return;
  SetCurrentRow(row);
  FSelection->SelectRow(CurrentRow() + 1);
}

void TPanDBGrid::FetchAll() {
  if (Linked()) Model().FetchAll();
}

std::string TPanDBGrid::FieldText(int row, int col) const {
  const TUIRow* values = Model().Row(row);
  return values && col >= 0 && static_cast<std::size_t>(col) < values->size() ? (*values)[static_cast<std::size_t>(col)]
                                                                             : std::string();
}

std::string TPanDBGrid::FieldLabel(int col) const { return Model().ColumnName(col); }

int TPanDBGrid::FieldCount() const { return Linked() ? Model().columnCount() : 0; }

int TPanDBGrid::RecordCount() const {
  if (!Linked()) return 0;
  TUIRowModel& model = Model();
  if (model.rowCount() == 0 && model.canFetchMore(QModelIndex())) model.fetchMore(QModelIndex());
  return model.rowCount();
}

// ---------------------------------------------------------------------------

void TDBGridSelectOptions::ClearColors() { FGrid->SetAllColumnsColor(false); }

void TDBGridSelectOptions::SelectColumn(int index) {
  ClearColors();
  FMode = smColumn;
  FColumn = index;
  FRow = -1;
  FGrid->SetWholeRowSelection(false);
  FGrid->SetSelectedColumn(index);
  FGrid->SetColumnColor(index, true);
}

void TDBGridSelectOptions::SelectRow(long recordNumber) {
  ClearColors();
  FMode = smRow;
  FColumn = -1;
  FRow = recordNumber;
  FGrid->SetWholeRowSelection(true);
}

void TDBGridSelectOptions::SelectCell(int index, long row) {
  ClearColors();
  FMode = smCell;
  FColumn = index;
  FRow = row;
  FGrid->SetWholeRowSelection(false);
}

void TDBGridSelectOptions::SelectAll() {
  if (FMode == smAll) return;
  FMode = smAll;
  FColumn = -1;
  FRow = -1;
  FGrid->SetWholeRowSelection(false);
  FGrid->SetAllColumnsColor(true);
}

std::string TDBGridSelectOptions::CopyText() {
  if (!FGrid->Linked() || FGrid->RecordCount() == 0) return std::string();
  switch (FMode) {
  case smColumn: return CopyColumn();
  case smRow: return CopyRow();
  case smCell: return CopyCell();
  case smAll: return CopyAll();
  default: return std::string();
  }
}

void TDBGridSelectOptions::Copy() {
  if (FMode == smNone || !FGrid->Linked() || FGrid->RecordCount() == 0) return;
  QGuiApplication::clipboard()->setText(ToQt(CopyText()));
}

std::string TDBGridSelectOptions::CopyColumn() {
  if (FColumn < 0 || FColumn >= FGrid->FieldCount()) return std::string();
  // The current record stays where the user left it.
  FGrid->FetchAll();
  std::string text = FGrid->FieldLabel(FColumn) + "\r\n";
  for (int row = 0; row < FGrid->RecordCount(); ++row) text += FGrid->FieldText(row, FColumn) + "\r\n";
  return text;
}

std::string TDBGridSelectOptions::CopyRow() {
  const int row = FGrid->CurrentRow();
  if (row < 0) return std::string();
  std::string text;
  for (int col = 0; col < FGrid->FieldCount(); ++col) {
    if (col > 0) text += '\t';
    text += FGrid->FieldText(row, col);
  }
  return text;
}

std::string TDBGridSelectOptions::CopyCell() {
  const int row = FGrid->CurrentRow();
  if (row < 0 || FColumn < 0 || FColumn >= FGrid->FieldCount()) return std::string();
  return FGrid->FieldText(row, FColumn);
}

std::string TDBGridSelectOptions::CopyAll() {
  FGrid->FetchAll();
  std::string text;
  for (int col = 0; col < FGrid->FieldCount(); ++col) {
    if (col > 0) text += '\t';
    text += FGrid->FieldLabel(col);
  }
  text += "\r\n";
  for (int row = 0; row < FGrid->RecordCount(); ++row) {
    for (int col = 0; col < FGrid->FieldCount(); ++col) {
      if (col > 0) text += '\t';
      text += FGrid->FieldText(row, col);
    }
    text += "\r\n";
  }
  return text;
}
