#include "UIDataGrid.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

#include "UIText.h"

// ---- TUIDataGrid

TUIDataGrid::TUIDataGrid(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new QTableView(parent)), FView(static_cast<QTableView*>(Widget())),
      FModel(new TUIRowModel(FView)) {
  FView->setModel(FModel);
  FView->setSelectionBehavior(QAbstractItemView::SelectItems);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 6);
  FView->setWordWrap(false);
  QObject::connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, Context(),
                   [this] { Fire(OnChange); });
}
TUIDataGrid::~TUIDataGrid() = default;

void TUIDataGrid::Open(std::unique_ptr<TUIRowSource> source, int blockRows) {
  FModel->Open(std::move(source), blockRows);
  FitColumnWidths();
  if (FModel->rowCount() > 0) SetCurrentRow(0);
}
void TUIDataGrid::Close() { FModel->Close(); }

int TUIDataGrid::ColCount() const { return FModel->columnCount(); }
int TUIDataGrid::ColWidth(int col) const { return FView->columnWidth(col); }
void TUIDataGrid::SetColWidth(int col, int width) { FView->setColumnWidth(col, width); }

void TUIDataGrid::FitColumnWidths() {
  const QFontMetrics cells = FView->fontMetrics();
  const QFontMetrics captions = FView->horizontalHeader()->fontMetrics();
  const int rows = std::min<long>(FModel->rowCount(), FModel->BlockRows());
  for (int col = 0; col < ColCount(); ++col) {
    int width = captions.horizontalAdvance(ToQt(FModel->ColumnName(col))) + 16;
    // Only the first block, which Open has read: fitting never reads.
    for (int row = 0; row < rows && FModel->CachedBlocks() > 0; ++row) {
      const TUIRow* r = FModel->Row(row);
      if (!r) break;
      width = std::max(width, cells.horizontalAdvance(ToQt((*r)[static_cast<std::size_t>(col)])) + 12);
    }
    FView->setColumnWidth(col, width);
  }
}

void TUIDataGrid::CapColumnWidths(int maxWidth) {
  for (int col = 0; col < ColCount(); ++col)
    if (FView->columnWidth(col) > maxWidth) FView->setColumnWidth(col, maxWidth);
}

int TUIDataGrid::CurrentRow() const {
  const QModelIndex i = FView->currentIndex();
  return i.isValid() ? i.row() : -1;
}
void TUIDataGrid::SetCurrentRow(int row) {
  if (row < 0 || row >= FModel->rowCount()) return;
  const int col = std::max(0, FView->currentIndex().column());
  const QModelIndex i = FModel->index(row, col);
  FView->setCurrentIndex(i);
  FView->scrollTo(i);
}

// ---- TUIDBNavigator

namespace {
QToolButton* NavButton(QWidget* bar, const char* name, const char* text, const char* hint) {
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  b->setMinimumWidth(26);
  bar->layout()->addWidget(b);
  return b;
}
} // namespace

TUIDBNavigator::TUIDBNavigator(TComponent* owner, QWidget* parent) : TUIControl(owner, new QFrame(parent)) {
  auto* layout = new QHBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  struct TButton {
    const char* Name;
    const char* Text;
    const char* Hint;
    void (TUIDBNavigator::*Action)();
  };
  const TButton buttons[] = {
      {"nbFirst", "|<", "First record", &TUIDBNavigator::First},
      {"nbPrior", "<", "Prior record", &TUIDBNavigator::Prior},
      {"nbNext", ">", "Next record", &TUIDBNavigator::Next},
      {"nbLast", ">|", "Last record", &TUIDBNavigator::Last},
      {"nbRefresh", "\u21bb", "Refresh data", &TUIDBNavigator::Refresh},
  };
  for (const TButton& b : buttons) {
    QToolButton* button = NavButton(Widget(), b.Name, b.Text, b.Hint);
    const auto action = b.Action;
    QObject::connect(button, &QToolButton::clicked, Context(),
                     [this, action] { TUIEvents::Guard([&] { (this->*action)(); }); });
  }
  layout->addStretch(1);
}

void TUIDBNavigator::First() {
  if (FGrid) FGrid->SetCurrentRow(0);
}
void TUIDBNavigator::Prior() {
  if (FGrid) FGrid->SetCurrentRow(std::max(0, FGrid->CurrentRow() - 1));
}
void TUIDBNavigator::Next() {
  if (!FGrid) return;
  TUIRowModel& model = FGrid->Model();
  const int next = FGrid->CurrentRow() + 1;
  if (next >= model.rowCount() && model.canFetchMore(QModelIndex())) model.fetchMore(QModelIndex());
  FGrid->SetCurrentRow(std::min(next, model.rowCount() - 1));
}
void TUIDBNavigator::Last() {
  if (!FGrid) return;
  FGrid->Model().FetchAll();
  FGrid->SetCurrentRow(FGrid->Model().rowCount() - 1);
}
void TUIDBNavigator::Refresh() {
  if (!FGrid) return;
  FGrid->Model().Refresh();
  if (FGrid->Model().rowCount() > 0) FGrid->SetCurrentRow(0);
}
