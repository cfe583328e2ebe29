#pragma once
// The grids of the pages: a grid of texts, and a grid of typed columns (check,
// text, list and button) with a colour per cell decided by the page.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "UIControls.h"

class QTableWidget;

// A grid of texts; the first row is the column captions (a fixed row), and
// the first column is fixed too: the pages number their rows in it, so it is
// drawn like the captions and its cells are never selected.
class TUIStringGrid : public TUIControl {
public:
  TUIStringGrid(TComponent* owner, QWidget* parent);
  int ColCount() const;
  void SetColCount(int value);
  // Data rows, the caption row not counted.
  int RowCount() const;
  void SetRowCount(int value);
  std::string Caption(int col) const;
  void SetCaption(int col, const std::string& value);
  // Raises for a cell outside the grid.
  std::string Cell(int col, int row) const;
  void SetCell(int col, int row, const std::string& value);
  void Clear();
  // Column widths in pixels (0 hides the column); the grid's font size in points.
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  int FontSize() const;
  // Widens a column of at most maxWidth pixels to the font size times the
  // text's length in characters, when that is wider; a wider column is cut
  // to maxWidth.
  void FitColumn(int col, const std::string& text, int maxWidth);
  // Selects every cell of the column.
  void SelectColumn(int col);
  // Scrolls so that the column is the first one shown.
  void ScrollToColumn(int col);

private:
  QTableWidget* FTable;
};

// A colour as 0xRRGGBB.
using TUIColor = std::uint32_t;

class TUITypedGrid : public TUIControl {
public:
  // ckEditButton: a text with a small "..." button at its right edge.
  enum TColumnKind { ckText, ckCheck, ckList, ckButton, ckEditButton };
  struct TColumn {
    std::string Caption;
    TColumnKind Kind = ckText;
    bool ReadOnly = false;
    std::vector<std::string> Items; // the choices of a list column
    int Width = 0;                  // pixels; 0 keeps the grid's own
    // A click on the caption sorts the rows by the column: check columns by
    // their mark, the others by their text.
    bool Sortable = false;
    // A list column whose cell also takes a typed text: the items are offered
    // as the user types, and what was typed is kept as typed.
    bool TypedText = false;
  };

  TUITypedGrid(TComponent* owner, QWidget* parent);
  ~TUITypedGrid() override;

  // Columns are set before rows are added.
  int AddColumn(const TColumn& column);
  int ColCount() const;
  const TColumn& Column(int col) const;
  int RowCount() const;
  void SetRowCount(int value);
  void Clear();

  // A text, list or button cell's text.
  std::string Cell(int col, int row) const;
  void SetCell(int col, int row, const std::string& value);
  // A check cell's state.
  bool Checked(int col, int row) const;
  void SetChecked(int col, int row, bool value);
  int SelectedRow() const;
  void SetSelectedRow(int row);
  void ScrollToRow(int row);
  // The choices of a list column, changed after the columns were set.
  void SetColumnItems(int col, const std::vector<std::string>& items);
  // Repaints, so that the colour callback is asked again.
  void Refresh();
  // The room the grid asks of its page: contentWidth pixels of columns and
  // rows rows (0 keeps the table's own hint for either), so that a page
  // opens large enough to show its columns and a useful number of rows.
  void SetPreferredSize(int contentWidth, int rows);

  // The background of a cell; no value keeps the grid's own.
  std::function<std::optional<TUIColor>(int col, int row)> OnCellColor;
  // A button cell was pressed.
  std::function<void(int col, int row)> OnButtonClick;
  // The user or the program changed a cell.
  std::function<void(int col, int row)> OnCellChange;
  // Presses the button of a button cell as a click would.
  void ClickButton(int col, int row);

  int ColumnWidth(int col) const;
  void SetColumnWidth(int col, int width);
  bool ColumnVisible(int col) const;
  void SetColumnVisible(int col, bool value);
  // Sorts as a click on a sortable column's caption does: ascending first,
  // then the other way on each further click of the same column.
  void SortByColumn(int col);

private:
  void CheckCell(int col, int row) const;
  void MakeRow(int row);
  QTableWidget* FTable;
  std::vector<TColumn> FColumns;
  bool FFilling = false;
  int FSortColumn = -1;
  bool FSortDescending = false;
  // A hidden column keeps its width, which the view answers as 0.
  std::map<int, int> FHiddenWidths;
};
