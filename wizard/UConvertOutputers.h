#pragma once
// The run page's sinks: the current item's progress and output lines, and the
// per-item results of a run over several items (in the item grid, or in a
// second progress display counting items).
#include <memory>
#include <string>

#include "UGUIProgressMonitor.h"
#include "UOutputer.h"

class TUIMemo;
class TUIProgressBar;
class TUILabel;
class TUITypedGrid;

class TProgressConvertOutputer : public TConvertOutputer {
public:
  TProgressConvertOutputer();
  ~TProgressConvertOutputer() override;
  void Bind(TUIProgressBar* bar, TUILabel* message, TUIMemo* output, TUILabel* percent, TUILabel* notify);
  void Clear() override;
  void Output(const std::string& text) override;
  void DoError(TConvertStatus& status) override;
  void DoNotify(TConvertStatus&) override {}
  void DoStart(TConvertStatus& status) override;
  void DoEnd(TConvertStatus& status) override;
  void DoProgress(TConvertStatus& status) override;

  // The display refreshes every step records: every record below 100, a
  // hundredth of the total up to 10000, and every 100 records above.
  static int StepFor(int64_t total);

  TGUIProgressMonitor& Monitor() const { return *FMonitor; }
  TUIMemo* OutputMemo() const { return FOutputMemo; }

private:
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
  TUIMemo* FOutputMemo = nullptr;
};

class TGridBatchOutputer : public TBatchOutputer {
public:
  ~TGridBatchOutputer() override;
  void SetColumns(int sourceItem, int result, int rows, int destItem);
  // Keeps the grid and colours its result cells by their text.
  void SetGrid(TUITypedGrid* grid);

  void LocateItem(const std::string& sourceItemName) override;
  void SetItemResult(TItemResult result) override;
  void SetItemRecords(int count) override;
  void SetItemDestName(const std::string& name) override;
  void ResetBatch() override;
  void SetBatchItemCount(int) override {}
  void SetBatchTotal(int) override {}
  void ShowBatchNotice(const std::string&) override {}

  int SourceItemColumn = -1;
  int ResultColumn = -1;
  int RowsColumn = -1;
  int DestItemColumn = -1;
  std::string CurrentItem;
  int CurrentRow = 0;

private:
  TUITypedGrid* FGrid = nullptr;
};

class TProgressBatchOutputer : public TBatchOutputer {
public:
  TProgressBatchOutputer();
  ~TProgressBatchOutputer() override;
  void Bind(TUIProgressBar* bar, TUILabel* message, const std::string& unitWord, TUILabel* percent, TUILabel* notify);

  void LocateItem(const std::string& sourceItemName) override;
  void SetItemResult(TItemResult result) override;
  // A stopped item is not counted as done.
  void SetItemStopped() override { CurrentStopped = true; }
  void SetItemRecords(int count) override;
  void SetItemDestName(const std::string& name) override;
  void ResetBatch() override;
  void SetBatchItemCount(int count) override;
  void SetBatchTotal(int count) override;
  void ShowBatchNotice(const std::string& text) override;

  TGUIProgressMonitor& Monitor() const { return *FMonitor; }
  std::string CurrentItem;
  std::string CurrentDestItem;
  int DoneCount = 0;
  int RowCount = 0;
  int ItemCount = 0;
  bool CurrentStopped = false;

private:
  // One report per item, when its destination name has arrived.
  void Update();
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
};
