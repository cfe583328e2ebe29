#pragma once
// The grid of a query's rows and the navigator that moves through them. The
// grid shows a TUIRowModel, which reads its rows in blocks as they are shown.
#include <functional>
#include <memory>
#include <string>

#include "UIControls.h"
#include "UIRowModel.h"

class QTableView;

class TUIDataGrid : public TUIControl {
public:
  TUIDataGrid(TComponent* owner, QWidget* parent);
  ~TUIDataGrid() override;

  TUIRowModel& Model() const { return *FModel; }
  QTableView* View() const { return FView; }
  // Runs the source and shows its first rows; raises when it cannot run.
  void Open(std::unique_ptr<TUIRowSource> source, int blockRows = 50);
  void Close();
  bool Active() const { return FModel->Active(); }

  int ColCount() const;
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  // Widths from the captions, the rows read so far (never reading more) and,
  // where the source knows it, the longest value a column's type allows.
  void FitColumnWidths();
  // Every column wider than the width is narrowed to it.
  void CapColumnWidths(int maxWidth);

  // The current row (zero-based), -1 when there is none.
  int CurrentRow() const;
  void SetCurrentRow(int row);
  TNotifyEvent OnChange; // the current row changed

  // Editing, over a model whose source can write rows back: a cell is edited
  // in place (double click, F2 or typing); the change is held by the model
  // until Post, which is also made when the current row moves off the
  // changed row. A refused change stays held in its row, which becomes the
  // current row again, until a Post writes it or Cancel drops it.
  // The text of a cell editor still open goes to the model.
  void CommitEditor();
  void Edit();
  // A new row before the current one, its first column current.
  void Insert();
  void Delete();
  // A refused change goes to OnPostError when it is set, else it raises.
  void Post();
  void Cancel();
  // The current field becomes NULL; a text typed into its open editor is dropped.
  void SetCurrentFieldNull();
  std::function<void(const std::string& message)> OnPostError;
  // The rows could not be read (a read that failed, or the navigator's
  // Refresh that could not run the source again): the message goes here
  // when it is set, else a failed read is reported and a Refresh raises.
  std::function<void(const std::string& message)> OnReadError;
  // A held change was written by Post or dropped by Cancel.
  std::function<void()> OnChangeDone;

private:
  void CurrentRowChanged();
  QTableView* FView;
  TUIRowModel* FModel; // a child of the view
  bool FPostQueued = false;
};

// First, Prior, Next, Last and Refresh over a data grid's current row; with
// its editing buttons shown, Insert, Delete, Edit, Post and Cancel too.
class TUIDBNavigator : public TUIControl {
public:
  TUIDBNavigator(TComponent* owner, QWidget* parent);
  void SetGrid(TUIDataGrid* grid);
  TUIDataGrid* Grid() const { return FGrid; }
  void First();
  void Prior();
  void Next();
  // Reads to the end first when the row count is not known yet.
  void Last();
  void Refresh();
  void Insert();
  void Delete();
  void Edit();
  void Post();
  void Cancel();
  void ShowEditButtons(bool show);
  // Enables the editing buttons as the grid's state allows.
  void UpdateButtons();

private:
  TUIDataGrid* FGrid = nullptr;
  bool FEditButtons = false;
};
