/*
 * Shows the rows of a TUIRowModel in a table view and lets the user change them one row at a time.
 * The model's EditRow is the shared state: zero or above while a changed row is held, negative
 * otherwise, and grid and navigator both test it before acting. Text in an open cell editor is not
 * yet in the model, so Post, Insert and Delete first close the editor with CommitEditor. Moving
 * off a held row posts it by a queued call. The navigator forwards its buttons to the grid and
 * model, and follows the model's signals to enable them.
 */
#include "UIDataGrid.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

#include "UIEvents.h"
#include "UIText.h"

// ---- TUIDataGrid

namespace {
// The table view with a way to hand an open cell editor's text to the model
// (a Post from the navigator, while the user is still typing in a cell).
class TUITableView : public QTableView {
public:
  using QTableView::QTableView;
  // Closes an open cell editor, its text handed to the model first or dropped.
  void CloseOpenEditor(bool commit) {
    if (state() != QAbstractItemView::EditingState) return;
    // The open editor is a child of the viewport.
    for (QWidget* child : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isHidden()) continue; // an editor closed already
      // The text must be handed over before closeEditor, which gives the editor up. NoHint keeps
      // the view from opening the next cell.
      if (commit) commitData(child);
      closeEditor(child, QAbstractItemDelegate::NoHint);
    }
  }
};
} // namespace

// The casts to TUITableView further down rely on the view being created as one here. The model is
// a child of the view and goes with it.
TUIDataGrid::TUIDataGrid(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new TUITableView(parent)), FView(static_cast<QTableView*>(Widget())),
      FModel(new TUIRowModel(FView)) {
  FView->setModel(FModel);
  // The handler is looked up when a read fails, so OnReadError may be assigned at any time after
  // construction.
  FModel->OnFail = [this](const std::string& message) {
    if (OnReadError) OnReadError(message);
    else TUIEvents::Report(message);
  };
  FView->setSelectionBehavior(QAbstractItemView::SelectItems);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 6);
  FView->setWordWrap(false);
  // Has to follow setModel, which gives the view a new selection model; a connection made earlier
  // would listen to the wrong one.
  QObject::connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, Context(),
                   [this] { CurrentRowChanged(); });
}
TUIDataGrid::~TUIDataGrid() = default;

void TUIDataGrid::Open(std::unique_ptr<TUIRowSource> source, int blockRows) {
  FModel->Open(std::move(source), blockRows);
  // Only the opened source tells whether rows can be changed, so the triggers are set anew at each
  // Open.
  FView->setEditTriggers(FModel->CanModify() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                   QAbstractItemView::AnyKeyPressed
                                             : QAbstractItemView::NoEditTriggers);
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
  // At most one block: with blocks of 100, a model of 40 rows measures 40 and one of 5000 measures
  // 100.
  const int rows = std::min<long>(FModel->rowCount(), FModel->BlockRows());
  for (int col = 0; col < ColCount(); ++col) {
    // The widest of caption, type and cells wins, each with its margin: a caption of 50 pixels
    // asks for 66, a cell of 80 asks for 92, so the column gets 92.
    int width = captions.horizontalAdvance(ToQt(FModel->ColumnName(col))) + 16;
    // A number, a date or a time takes the width of the widest its type
    // allows: a later row's six-digit number must not show cut where the
    // first rows held two digits.
    if (const std::size_t chars = FModel->ColumnMaxLength(col))
      width = std::max(width, cells.horizontalAdvance(QString(static_cast<int>(chars), QLatin1Char('0'))) + 12);
    // Only the first block, which Open has read: fitting never reads.
    for (int row = 0; row < rows && FModel->CachedBlocks() > 0; ++row) {
      const TUIRow* r = FModel->Row(row);
      if (!r) break;
      width = std::max(width, cells.horizontalAdvance(ToQt((*r)[static_cast<std::size_t>(col)])) + 12);
    }
    FView->setColumnWidth(col, width);
  }
}

// Only narrows: with a limit of 300, widths 80 and 400 become 80 and 300. Open fits the columns
// again, so the limit has to be applied after it.
void TUIDataGrid::CapColumnWidths(int maxWidth) {
  for (int col = 0; col < ColCount(); ++col)
    if (FView->columnWidth(col) > maxWidth) FView->setColumnWidth(col, maxWidth);
}

int TUIDataGrid::CurrentRow() const {
  const QModelIndex i = FView->currentIndex();
  return i.isValid() ? i.row() : -1;
}
void TUIDataGrid::SetCurrentRow(int row) {
  // Rows out of range are ignored, so callers may pass the -1 that an empty model's rowCount() - 1
  // gives.
  if (row < 0 || row >= FModel->rowCount()) return;
  // Keeps the column the user is in; with no current cell the column is -1 and becomes 0.
  const int col = std::max(0, FView->currentIndex().column());
  const QModelIndex i = FModel->index(row, col);
  FView->setCurrentIndex(i);
  FView->scrollTo(i);
}

void TUIDataGrid::CurrentRowChanged() {
  // Leaving a changed row posts its change, once the move is over: the model
  // must not change while the view moves its current cell.
  if (FModel->EditRow() >= 0 && CurrentRow() != FModel->EditRow() && !FPostQueued) {
    // Several moves may happen before the queued call runs; the flag lets them share one post.
    FPostQueued = true;
    QMetaObject::invokeMethod(
        Context(),
        [this] {
          FPostQueued = false;
          // Tested again because things may have changed while the call waited: the user may have
          // returned to the row, or the change may be posted or cancelled already.
          if (FModel->EditRow() >= 0 && CurrentRow() != FModel->EditRow()) TUIEvents::Guard([&] { Post(); });
        },
        Qt::QueuedConnection);
  }
  // Fires before the queued post has run, so a handler can still find the row just left held in
  // the model.
  Fire(OnChange);
}

void TUIDataGrid::CommitEditor() { static_cast<TUITableView*>(FView)->CloseOpenEditor(true); }

void TUIDataGrid::Edit() {
  const int row = CurrentRow();
  if (!FModel->Edit(row)) return;
  const QModelIndex i = FView->currentIndex();
  // The row is held for editing even when the current column cannot be edited; then just no cell
  // editor opens.
  if (i.isValid() && FModel->ColumnEditable(i.column())) FView->edit(i);
}

void TUIDataGrid::Insert() {
  CommitEditor();
  if (FModel->EditRow() >= 0) Post();
  // A row still held here was refused by Post and reported through OnPostError, so no new row is
  // begun. Without a current row the new one goes in at 0.
  if (FModel->EditRow() >= 0 || !FModel->Insert(std::max(0, CurrentRow()))) return;
  const QModelIndex first = FModel->index(FModel->EditRow(), 0);
  FView->setCurrentIndex(first);
  FView->scrollTo(first);
}

void TUIDataGrid::Delete() {
  CommitEditor();
  FModel->Delete(CurrentRow());
}

void TUIDataGrid::Post() {
  CommitEditor();
  if (FModel->EditRow() < 0) return;
  try {
    FModel->Post();
  } catch (const std::exception& e) {
    // The refused row is the current row again, where the user corrects it.
    if (FModel->EditRow() >= 0 && CurrentRow() != FModel->EditRow()) SetCurrentRow(FModel->EditRow());
    // Without a handler the exception goes on to the caller; for the navigator's buttons that is
    // the Guard round the click.
    if (!OnPostError) throw;
    OnPostError(e.what());
    return;
  }
  // Reported only once the model has let the row go.
  if (FModel->EditRow() < 0 && OnChangeDone) OnChangeDone();
}

void TUIDataGrid::Cancel() {
  // An editor still open is dropped with the change.
  static_cast<TUITableView*>(FView)->CloseOpenEditor(false);
  // Read before Cancel, which may clear it: OnChangeDone is meant for a held change that was
  // dropped, not for a Cancel with nothing to undo.
  const bool held = FModel->EditRow() >= 0;
  FModel->Cancel();
  if (held && FModel->EditRow() < 0 && OnChangeDone) OnChangeDone();
}

void TUIDataGrid::SetCurrentFieldNull() {
  const QModelIndex i = FView->currentIndex();
  if (!i.isValid()) return;
  // The editor's text is dropped, not committed, since it would otherwise be written to the field
  // that is about to become null.
  static_cast<TUITableView*>(FView)->CloseOpenEditor(false);
  FModel->SetFieldNull(i.row(), i.column());
}

// ---- TUIDBNavigator

namespace {
// The bar must have its layout already, as the button is added to it. The object name is how
// ShowEditButtons and UpdateButtons find the button later.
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
      {"nbInsert", "+", "Insert record", &TUIDBNavigator::Insert},
      {"nbDelete", "-", "Delete record", &TUIDBNavigator::Delete},
      {"nbEdit", "\u25b2", "Edit record", &TUIDBNavigator::Edit},
      {"nbPost", "\u2713", "Post edit", &TUIDBNavigator::Post},
      {"nbCancel", "\u2717", "Cancel edit", &TUIDBNavigator::Cancel},
      {"nbRefresh", "\u21bb", "Refresh data", &TUIDBNavigator::Refresh},
  };
  for (const TButton& b : buttons) {
    QToolButton* button = NavButton(Widget(), b.Name, b.Text, b.Hint);
    // Copied by value, because the table of buttons is gone once the constructor returns, while
    // the click handler lives on.
    const auto action = b.Action;
    QObject::connect(button, &QToolButton::clicked, Context(),
                     [this, action] { TUIEvents::Guard([&] { (this->*action)(); }); });
  }
  layout->addStretch(1);
  ShowEditButtons(false);
}

namespace {
const char* const kEditButtons[] = {"nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel"};
}

void TUIDBNavigator::SetGrid(TUIDataGrid* grid) {
  FGrid = grid;
  if (!FGrid) return;
  TUIRowModel* model = &FGrid->Model();
  auto update = [this] { UpdateButtons(); };
  QObject::connect(model, &QAbstractItemModel::modelReset, Context(), update);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, Context(), update);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, Context(), update);
  QObject::connect(model, &QAbstractItemModel::dataChanged, Context(), update);
  UpdateButtons();
}

void TUIDBNavigator::ShowEditButtons(bool show) {
  FEditButtons = show;
  for (const char* name : kEditButtons)
    if (auto* b = Widget()->findChild<QToolButton*>(name)) b->setVisible(show);
  UpdateButtons();
}

// Works the states out afresh from the model. With three rows and none held, Insert, Delete and
// Edit are on; while a row is held, Insert, Post and Cancel are. Insert stays on because the grid
// posts the held row first.
void TUIDBNavigator::UpdateButtons() {
  const bool canModify = FGrid && FGrid->Model().CanModify();
  const bool editing = canModify && FGrid->Model().EditRow() >= 0;
  const bool rows = canModify && FGrid->Model().rowCount() > 0;
  const std::pair<const char*, bool> states[] = {
      {"nbInsert", canModify}, {"nbDelete", rows && !editing}, {"nbEdit", rows && !editing},
      {"nbPost", editing},     {"nbCancel", editing},
  };
  for (const auto& [name, enabled] : states)
    if (auto* b = Widget()->findChild<QToolButton*>(name)) b->setEnabled(enabled);
}

void TUIDBNavigator::First() {
  if (FGrid) FGrid->SetCurrentRow(0);
}
void TUIDBNavigator::Prior() {
  // Stays on row 0 at the top, and goes there when no row is current.
  if (FGrid) FGrid->SetCurrentRow(std::max(0, FGrid->CurrentRow() - 1));
}
void TUIDBNavigator::Next() {
  if (!FGrid) return;
  TUIRowModel& model = FGrid->Model();
  const int next = FGrid->CurrentRow() + 1;
  // rowCount counts only the rows fetched so far. With 100 of them and the cursor on 99, next is
  // 100, so more are fetched; if none come, the minimum below keeps the cursor on 99.
  if (next >= model.rowCount() && model.canFetchMore(QModelIndex())) model.fetchMore(QModelIndex());
  FGrid->SetCurrentRow(std::min(next, model.rowCount() - 1));
}
void TUIDBNavigator::Last() {
  if (!FGrid) return;
  // The last row is known only when all rows have been fetched.
  FGrid->Model().FetchAll();
  FGrid->SetCurrentRow(FGrid->Model().rowCount() - 1);
}
void TUIDBNavigator::Refresh() {
  if (!FGrid) return;
  // A change still held is written first, not lost to the new run; a
  // refused one stays for the user to correct or cancel.
  FGrid->Post();
  // Still held means that Post was refused and OnPostError has told the user; running the query
  // again would lose the change.
  if (FGrid->Model().EditRow() >= 0) return;
  try {
    FGrid->Model().Refresh();
  } catch (const std::exception& e) {
    if (!FGrid->OnReadError) throw;
    FGrid->OnReadError(e.what());
    return;
  }
  if (FGrid->Model().rowCount() > 0) FGrid->SetCurrentRow(0);
}

void TUIDBNavigator::Insert() {
  if (FGrid) FGrid->Insert();
}
void TUIDBNavigator::Delete() {
  if (FGrid) FGrid->Delete();
}
void TUIDBNavigator::Edit() {
  if (FGrid) FGrid->Edit();
}
void TUIDBNavigator::Post() {
  if (FGrid) FGrid->Post();
}
void TUIDBNavigator::Cancel() {
  if (FGrid) FGrid->Cancel();
}
