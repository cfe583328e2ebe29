/*
 * Checks the string grid and the typed grid both through their own methods and through the
 * QTableWidget behind them. Values, bounds and callbacks are tested by direct calls. Selection,
 * fixed margin and cell colours are tested on a shown table, whose viewport is grabbed as an image
 * and sampled pixel by pixel. Cells are addressed by column and then row, while QTableWidget takes
 * the row first, so the same cell appears with its numbers swapped.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

#include "UException.h"
#include "UIForm.h"
#include "UIGrids.h"

TEST(UIStringGrid, CellsAndCaptionsWithinBounds) {
  TUIForm form("frmPreview");
  auto& grid = form.Add<TUIStringGrid>("sgPreview");
  grid.SetColCount(2);
  grid.SetRowCount(3);
  grid.SetCaption(0, "ID");
  grid.SetCaption(1, "NAME");
  grid.SetCell(1, 2, "Ünïcode");
  EXPECT_EQ(grid.Caption(1), "NAME");
  EXPECT_EQ(grid.Cell(1, 2), "Ünïcode");
  EXPECT_EQ(grid.Cell(0, 0), "") << "a cell never set is empty";
  // Outside the grid is an error, not a crash.
  const struct {
    // Each pair leaves the grid of 2 columns and 3 rows by one step on one side: 2 and 3 are the
    // counts themselves, one past the last index.
    int col, row;
  } outside[] = {{2, 0}, {0, 3}, {-1, 0}, {0, -1}};
  for (const auto& c : outside) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    EXPECT_THROW(grid.Cell(c.col, c.row), Exception);
    EXPECT_THROW(grid.SetCell(c.col, c.row, "x"), Exception);
  }
  EXPECT_THROW(grid.Caption(2), Exception);
  // Clear takes away the columns as well as the rows.
  grid.Clear();
  EXPECT_EQ(grid.ColCount(), 0);
  EXPECT_EQ(grid.RowCount(), 0);
}

// The pages number a string grid's rows in its first column: it must not read
// as a column of data, nor be taken into a selection.
TEST(UIStringGrid, TheFirstColumnIsAFixedMarginNotData) {
  TUIForm form("frmSample");
  auto& grid = form.Add<TUIStringGrid>("grdData");
  grid.SetColCount(3);
  grid.SetRowCount(2);
  for (int r = 0; r < 2; ++r) {
    grid.SetCell(0, r, std::to_string(r + 1));
    // Left blank so that the pixel taken from the cell's centre below is background and not part
    // of a letter.
    grid.SetCell(1, r, "");
  }
  auto* table = static_cast<QTableWidget*>(grid.Widget());
  table->resize(300, 200);
  table->show();
  QApplication::processEvents();
  EXPECT_EQ(grid.ColWidth(0), 64) << "a few digits wide, not Qt's default";
  EXPECT_EQ(grid.ColWidth(2), 64);

  table->selectAll();
  EXPECT_FALSE(table->item(0, 0)->isSelected());
  EXPECT_TRUE(table->item(0, 1)->isSelected());
  // The selection goes before the grab, or its highlight would colour the pixels compared below.
  table->clearSelection();

  const QImage image = table->viewport()->grab().toImage();
  const QColor margin = table->palette().color(QPalette::Button);
  // If both colours were equal, the margin checks below would prove nothing, so the test stops
  // here.
  ASSERT_NE(margin, table->palette().color(QPalette::Base)) << "the style tells the two apart";
  // Taken 3 pixels in from the lower left corner, to stay clear of the cell's edge and of the
  // digit.
  const QPoint number = table->visualItemRect(table->item(1, 0)).bottomLeft() + QPoint(3, -3);
  const QPoint value = table->visualItemRect(table->item(1, 1)).center();
  EXPECT_EQ(QColor(image.pixel(number)), margin);
  EXPECT_NE(QColor(image.pixel(value)), margin);
}

namespace {
// Builds one column of each kind, in the order the tests rely on: 0 check, 1 text, 2 list, 3
// button.
TUITypedGrid& ItemGrid(TUIForm& form) {
  auto& grid = form.Add<TUITypedGrid>("gridItems");
  grid.AddColumn({"Export", TUITypedGrid::ckCheck, false, {}});
  grid.AddColumn({"Table", TUITypedGrid::ckText, true, {}});
  grid.AddColumn({"Save type", TUITypedGrid::ckList, false, {"Replace", "Append"}});
  grid.AddColumn({"Columns", TUITypedGrid::ckButton, false, {}});
  return grid;
}
} // namespace

TEST(UITypedGrid, TypedCellsHoldTheirValues) {
  TUIForm form("frmItems");
  TUITypedGrid& grid = ItemGrid(form);
  grid.SetRowCount(2);
  grid.SetChecked(0, 1, true);
  grid.SetCell(1, 1, "DEMO.ORDERS");
  grid.SetCell(2, 1, "Append");
  EXPECT_FALSE(grid.Checked(0, 0));
  EXPECT_TRUE(grid.Checked(0, 1));
  EXPECT_EQ(grid.Cell(1, 1), "DEMO.ORDERS");
  EXPECT_EQ(grid.Cell(2, 1), "Append");
  EXPECT_EQ(grid.Column(2).Items, (std::vector<std::string>{"Replace", "Append"}));
  // Both calls are one past the end: row 2 of 2 rows, then column 4 of 4 columns.
  EXPECT_THROW(grid.Checked(0, 2), Exception);
  EXPECT_THROW(grid.Column(4), Exception);
  // A column added later reaches the rows already there.
  grid.AddColumn({"Rows", TUITypedGrid::ckText, false, {}});
  grid.SetCell(4, 0, "10");
  EXPECT_EQ(grid.Cell(4, 0), "10");
}

TEST(UITypedGrid, ChangesAndButtonsTellTheirCell) {
  TUIForm form("frmItems");
  TUITypedGrid& grid = ItemGrid(form);
  std::vector<std::pair<int, int>> changes, clicks;
  // Set before the rows are made, so that a change wrongly told for a new row would be caught.
  grid.OnCellChange = [&](int col, int row) { changes.emplace_back(col, row); };
  grid.OnButtonClick = [&](int col, int row) { clicks.emplace_back(col, row); };
  grid.SetRowCount(3);
  EXPECT_TRUE(changes.empty()) << "new rows are no change";
  grid.SetChecked(0, 2, true);
  grid.SetCell(2, 1, "Replace");
  // Values set from code are told like any change, in the order they were made.
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 2}, {2, 1}}));
  grid.ClickButton(3, 2);
  grid.ClickButton(3, 0);
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{3, 2}, {3, 0}}));
}

TEST(UITypedGrid, ButtonOfARowMovedUpTellsItsNewRow) {
  TUIForm form("frmItems");
  TUITypedGrid& grid = ItemGrid(form);
  grid.SetRowCount(3);
  std::vector<int> rows;
  grid.OnButtonClick = [&](int, int row) { rows.push_back(row); };
  auto* table = static_cast<QTableWidget*>(grid.Widget());
  // Fetched while the button is still in row 2. Removing row 0 through the table itself moves it
  // to row 1, so the row must be worked out at the click; a number kept from its creation would
  // still say 2.
  QWidget* lastButton = table->cellWidget(2, 3);
  table->removeRow(0);
  static_cast<QPushButton*>(lastButton)->click();
  EXPECT_EQ(rows, (std::vector<int>{1}));
}

TEST(UITypedGrid, TheCellColourCallbackPaintsTheCell) {
  TUIForm form("frmItems");
  auto& grid = form.Add<TUITypedGrid>("gridColumns");
  grid.AddColumn({"Name", TUITypedGrid::ckText, true, {}});
  grid.SetRowCount(2);
  // Blank texts keep letters out of the centre pixels sampled below.
  grid.SetCell(0, 0, "");
  grid.SetCell(0, 1, "");
  // The colour is read as red, green, blue from the high byte down, so 0xFF0000 must paint as
  // QColor(255, 0, 0). An empty result leaves the cell in the grid's own colour.
  grid.OnCellColor = [](int, int row) -> std::optional<TUIColor> {
    if (row == 1) return 0xFF0000;
    return std::nullopt;
  };
  auto* table = static_cast<QTableWidget*>(grid.Widget());
  table->resize(300, 200);
  table->show();
  QApplication::processEvents();
  const QImage image = table->viewport()->grab().toImage();
  const QRect red = table->visualItemRect(table->item(1, 0));
  const QRect plain = table->visualItemRect(table->item(0, 0));
  EXPECT_EQ(QColor(image.pixel(red.center())), QColor(255, 0, 0));
  EXPECT_NE(QColor(image.pixel(plain.center())), QColor(255, 0, 0));

  // A callback that fails paints the grid's own colour and reports.
  std::vector<std::string> messages;
  auto saved = TUIEvents::ExceptionHandler;
  // The handler is shared and refers to a local vector, so it must be replaced before this test
  // returns.
  TUIEvents::ExceptionHandler = [&](const std::string& m) { messages.push_back(m); };
  grid.OnCellColor = [](int, int) -> std::optional<TUIColor> { throw Exception("colour failed"); };
  // The grab paints the cells again, which runs the failing callback before the call returns; the
  // exception has to end up in the handler and not leave the paint.
  const QImage failed = table->viewport()->grab().toImage();
  // Restored before the checks, since a failed assertion would return with the local handler still
  // in place.
  TUIEvents::ExceptionHandler = saved;
  EXPECT_NE(QColor(failed.pixel(red.center())), QColor(255, 0, 0));
  // No exact count is asked for, as each painted cell can report its own failure; the check also
  // guards front() against an empty vector.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "colour failed");
}
