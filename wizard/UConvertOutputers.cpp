/*
 * Shows a run's progress and results on the page. TProgressConvertOutputer follows the current
 * item from DoStart through DoProgress to DoEnd and passes each output line to the memo and to its
 * base class. The two batch outputers take the per-item calls, starting with LocateItem, which
 * selects the item that the following SetItem calls refer to. One writes into the rows of a grid,
 * the other counts finished items on a second monitor. The bound controls are not owned.
 */
#include "UConvertOutputers.h"

#include <QPlainTextEdit>

#include "UConvertStatus.h"
#include "UIControls.h"
#include "UIGrids.h"
#include "UIText.h"
#include "UTimeUtil.h"
#include "UUnicode.h"

// ---- TProgressConvertOutputer

TProgressConvertOutputer::TProgressConvertOutputer() : FMonitor(std::make_unique<TGUIProgressMonitor>()) {}
TProgressConvertOutputer::~TProgressConvertOutputer() = default;

void TProgressConvertOutputer::Bind(TUIProgressBar* bar, TUILabel* message, TUIMemo* output, TUILabel* percent,
                                    TUILabel* notify) {
  FMonitor->Bind(bar, message, percent, notify);
  FOutputMemo = output;
}

void TProgressConvertOutputer::Clear() {
  if (FOutputMemo) FOutputMemo->SetText("");
  FMonitor->Reset();
}

void TProgressConvertOutputer::Output(const std::string& text) {
  // The memo is optional; the base class gets the text either way.
  if (FOutputMemo) static_cast<QPlainTextEdit*>(FOutputMemo->Widget())->appendPlainText(ToQt(text));
  TConvertOutputer::Output(text);
}

void TProgressConvertOutputer::DoError(TConvertStatus& status) { Output(status.ErrorText); }

int TProgressConvertOutputer::StepFor(int64_t total) {
  if (total < 100) return 1; // an unknown total (-1) too
  // Rounds up to a hundredth: 100 gives 1, 101 gives 2, 250 gives 3 and 10000 gives 100, the same
  // as the fixed step above it.
  if (total <= 10000) return static_cast<int>((total + 99) / 100);
  return 100;
}

void TProgressConvertOutputer::DoStart(TConvertStatus& status) {
  FMonitor->StartTick = TConvertStatus::Tick();
  FMonitor->SetMax(status.Total);
  FMonitor->SetStep(StepFor(status.Total));
  FMonitor->Progress(0);
}

void TProgressConvertOutputer::DoProgress(TConvertStatus& status) { FMonitor->Progress(status.Converted); }

void TProgressConvertOutputer::DoEnd(TConvertStatus& status) {
  // Read again, so a total that changed since DoStart is taken over.
  FMonitor->SetMax(status.Total);
  FMonitor->Finish(status.Converted);
  std::string message = std::to_string(status.Converted) + " records" + ",    Elapsed: " +
                        UTimeUtil::MillisecondsToText(status.GetElapsed());
  if (!status.SourceDescription.empty() && !status.DestDescription.empty())
    message += ".    " + status.SourceDescription + ",    " + status.DestDescription;
  message += ".    ";
  if (status.Errors > 0) message += std::to_string(status.Errors) + " rows can not convert.";
  FMonitor->SetMessageText(message);
  Output(message);
  std::string notice;
  if (!status.ErrorText.empty()) notice = "Error, please see log.    ";
  notice += status.NotifyText;
  // With neither an error nor a notify text the notice label is left as it is.
  if (!notice.empty()) FMonitor->SetNotifyText(notice);
}

// ---- TGridBatchOutputer

TGridBatchOutputer::~TGridBatchOutputer() {
  // The handler captures this outputer, so it must not stay on the grid afterwards; the grid
  // itself must still exist here.
  if (FGrid) FGrid->OnCellColor = nullptr;
}

void TGridBatchOutputer::SetColumns(int sourceItem, int result, int rows, int destItem) {
  SourceItemColumn = sourceItem;
  ResultColumn = result;
  RowsColumn = rows;
  DestItemColumn = destItem;
}

void TGridBatchOutputer::SetGrid(TUITypedGrid* grid) {
  FGrid = grid;
  FGrid->OnCellColor = [this](int col, int row) -> std::optional<TUIColor> {
    // The column is read at each call, so SetColumns may also come after SetGrid. Cells outside
    // the result column or the row range get no colour from here.
    if (col != ResultColumn || row < 0 || row >= FGrid->RowCount()) return std::nullopt;
    const std::string text = FGrid->Cell(col, row);
    if (text == "Failed") return 0xFF0000;
    if (text == "Partly") return 0x800080;
    if (text == "Success") return 0x008000;
    return 0x808000;
  };
}

void TGridBatchOutputer::LocateItem(const std::string& sourceItemName) {
  CurrentItem = sourceItemName;
  const int rows = FGrid->RowCount();
  // An exact match anywhere in the grid wins over a SameText match, even one in an earlier row, so
  // two names that differ only in what SameText ignores each reach their own row.
  for (int r = 0; r < rows; ++r)
    if (FGrid->Cell(SourceItemColumn, r) == sourceItemName) {
      CurrentRow = r;
      return;
    }
  for (int r = 0; r < rows; ++r)
    if (UUnicode::SameText(FGrid->Cell(SourceItemColumn, r), sourceItemName)) {
      CurrentRow = r;
      return;
    }
}

void TGridBatchOutputer::SetItemResult(TItemResult result) {
  FGrid->SetCell(ResultColumn, CurrentRow, ItemResultText(result));
}

void TGridBatchOutputer::SetItemRecords(int count) { FGrid->SetCell(RowsColumn, CurrentRow, std::to_string(count)); }

void TGridBatchOutputer::SetItemDestName(const std::string& name) {
  // A list cell shows the chosen name as its text, like the other kinds.
  if (DestItemColumn >= 0) FGrid->SetCell(DestItemColumn, CurrentRow, name);
}

void TGridBatchOutputer::ResetBatch() {
  for (int r = 0; r < FGrid->RowCount(); ++r) {
    FGrid->SetCell(ResultColumn, r, "");
    FGrid->SetCell(RowsColumn, r, "");
  }
}

// ---- TProgressBatchOutputer

TProgressBatchOutputer::TProgressBatchOutputer() : FMonitor(std::make_unique<TGUIProgressMonitor>()) {
  // One report per item: each is shown.
  FMonitor->MinIntervalMs = 0;
}
TProgressBatchOutputer::~TProgressBatchOutputer() = default;

void TProgressBatchOutputer::Bind(TUIProgressBar* bar, TUILabel* message, const std::string& unitWord,
                                  TUILabel* percent, TUILabel* notify) {
  FMonitor->Bind(bar, message, percent, notify);
  FMonitor->UnitName = unitWord;
  FMonitor->SetStep(1);
}

void TProgressBatchOutputer::ResetBatch() {
  FMonitor->Reset();
  FMonitor->StartTick = TConvertStatus::Tick();
  CurrentItem.clear();
  CurrentDestItem.clear();
  DoneCount = 0;
  RowCount = 0;
}

void TProgressBatchOutputer::SetBatchItemCount(int count) {
  FMonitor->SetMax(count);
  ItemCount = count;
}

void TProgressBatchOutputer::LocateItem(const std::string& sourceItemName) {
  CurrentItem = sourceItemName;
  // With the destination name empty, Update stays silent until SetItemDestName supplies this
  // item's.
  CurrentDestItem.clear();
  RowCount = 0;
  CurrentStopped = false;
}

void TProgressBatchOutputer::SetItemResult(TItemResult result) {
  // SetItemStopped has to come before this call to keep the item out of the count. Of three items
  // with one failed and one stopped, DoneCount ends at 1.
  if (result != TItemResult::Failed && !CurrentStopped) ++DoneCount;
  Update();
}

void TProgressBatchOutputer::SetItemRecords(int count) {
  RowCount = count;
  Update();
}

void TProgressBatchOutputer::SetItemDestName(const std::string& name) {
  CurrentDestItem = name;
  Update();
}

void TProgressBatchOutputer::Update() {
  // Result and record calls that arrive before the destination name change only the stored values;
  // the name then triggers the report with the count reached by then.
  if (!CurrentItem.empty() && !CurrentDestItem.empty()) FMonitor->Progress(DoneCount);
}

void TProgressBatchOutputer::SetBatchTotal(int count) { FMonitor->AppendMessage("Total Records: " + std::to_string(count)); }

void TProgressBatchOutputer::ShowBatchNotice(const std::string& text) { FMonitor->SetNotifyText(text); }
