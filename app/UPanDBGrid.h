#pragma once
// The result grid of the SQL window: the data grid, which reads its rows
// block by block as it shows them, numbering the rows in its indicator column
// and copying a selected column, row, cell or the whole result to the
// clipboard as tab-separated text.
#include <memory>
#include <string>
#include <vector>

#include "UIDataGrid.h"

class TPanDBGrid;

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

class TPanDBGrid : public TUIDataGrid {
public:
  TPanDBGrid(TComponent* owner, QWidget* parent);
  ~TPanDBGrid() override;

  // Runs the source and shows its first rows; a new result starts with no selection.
  void Open(std::unique_ptr<TUIRowSource> source, int blockRows = 50);
  // Linked to an open result with columns: the only state in which the grid reacts.
  bool Linked() const;

  int IndicatorWidth() const { return FIndicatorWidth; }
  long LastRecordNumber() const { return FLastRecNo; }
  // A row of that record number is drawn: the indicator column grows to fit
  // its digits (never narrows).
  void NoteRecordNumber(long recordNumber);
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

  // Reads on until every row is known (column and whole copies).
  void FetchAll();
  std::string FieldText(int row, int col) const;
  std::string FieldLabel(int col) const;
  int FieldCount() const;
  int RecordCount() const;

private:
  int FIndicatorWidth = 30;
  long FLastRecNo = 0;
  std::unique_ptr<TDBGridSelectOptions> FSelection;
  std::vector<bool> FBlue;
};
