#pragma once
// The result grid of the SQL window: a grid over a row model that numbers the
// rows in its indicator column and copies a selected column, row, cell or the
// whole result to the clipboard as tab-separated text.
#include <memory>
#include <string>

#include "UIControls.h"

class QAbstractItemModel;
class QTableView;
class TPanDBGrid;
class TPanDBGridView;

class TDBGridSelectOptions : public TObject {
public:
  enum TMode { smNone = 0, smColumn = 1, smRow = 2, smCell = 3, smAll = 4 };
  explicit TDBGridSelectOptions(TPanDBGrid* grid) : FGrid(grid) {}

  void ClearColors();
  void SelectColumn(int index);
  // A row selection keeps the record number; a cell selection the zero-based record index.
  void SelectRow(long recordNumber);
  void SelectCell(int index, long row);
  void SelectAll();
  // Puts the selection on the clipboard; nothing without records.
  void Copy();
  // The text Copy puts on the clipboard (empty when there is nothing to copy).
  std::string CopyText();

  TMode Mode() const { return FMode; }
  int Column() const { return FColumn; }
  long Row() const { return FRow; }

private:
  std::string CopyColumn();
  std::string CopyRow();
  std::string CopyCell();
  std::string CopyAll();

  TPanDBGrid* FGrid;
  TMode FMode = smNone;
  int FColumn = -1;
  long FRow = -1;
};

class TPanDBGrid : public TUIControl {
public:
  TPanDBGrid(TComponent* owner, QWidget* parent);
  ~TPanDBGrid() override;

  // The rows shown; not owned. Null unlinks the grid.
  void SetModel(QAbstractItemModel* model);
  QAbstractItemModel* Model() const;
  QTableView* View() const;
  // Linked to a result with columns: the only state in which the grid reacts.
  bool Linked() const;

  int IndicatorWidth() const { return FIndicatorWidth; }
  long LastRecordNumber() const { return FLastRecNo; }
  // A row of that record number is drawn: the indicator column grows to fit
  // its digits (never narrows).
  void NoteRecordNumber(long recordNumber);
  // The zero-based row of the current record; -1 when none.
  int CurrentRow() const;
  void SetCurrentRow(int row);

  TDBGridSelectOptions& Selection() { return *FSelection; }
  void CopySelection() { FSelection->Copy(); }

  // Column colours as the selection sets them (0xRRGGBB).
  static constexpr unsigned ColorSelected = 0x0000FF;
  unsigned ColumnColor(int col) const;
  void SetColumnColor(int col, bool selected);
  void SetAllColumnsColor(bool selected);
  void SetWholeRowSelection(bool on);
  bool WholeRowSelection() const;
  void SetSelectedColumn(int col);

  // Reactions to the user's clicks (the view calls them; tests may too).
  void CellClick(int col, int row);
  void TitleClick(int col);
  void TopLeftClick();
  void IndicatorRelease(int row);

  // Runs fetches until the model holds every row (column and whole copies).
  void FetchAll();
  std::string FieldText(int row, int col) const;
  std::string FieldLabel(int col) const;
  int FieldCount() const;
  int RecordCount() const;

private:
  TPanDBGridView* FView;
  int FIndicatorWidth = 30;
  long FLastRecNo = 0;
  std::unique_ptr<TDBGridSelectOptions> FSelection;
  std::vector<bool> FBlue;
};
