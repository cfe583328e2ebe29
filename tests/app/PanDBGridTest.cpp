/*
 * Checks a database grid's selections, what they copy to the clipboard, and the width of its
 * record number column, on rows held in memory. Clicks are made by calling the grid's handlers
 * directly: they set the selection, CopySelection turns it into text, and the tests compare that
 * text exactly. The last test shows the grid in a real window, since there the record numbers come
 * from painting.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>
#include <QTableView>
#include <algorithm>

#include "UPanDBGrid.h"

namespace {
// Rows from memory as a forward-only source hands them out; a count only
// when told, as a query with record counting has one.
class TMemorySource : public TUIRowSource {
public:
  // With counted false, RecordCount gives -1 and a reader learns where the rows end only by
  // fetching.
  TMemorySource(std::vector<std::string> columns, std::vector<TUIRow> rows, bool counted)
      : FColumns(std::move(columns)), FRows(std::move(rows)), FCounted(counted) {}
  // Rewinds to the first row, so opening the source again delivers the same rows.
  void Open() override { FPos = 0; }
  void Close() override {}
  int ColumnCount() const override { return static_cast<int>(FColumns.size()); }
  std::string ColumnName(int col) const override { return FColumns[static_cast<std::size_t>(col)]; }
  long RecordCount() override { return FCounted ? static_cast<long>(FRows.size()) : -1; }
  // Appends to rows without clearing it and returns how many were added. Asked for 100 at a time,
  // 250 rows come as 100, 100, 50 and then 0.
  int Fetch(int max, std::vector<TUIRow>& rows) override {
    int n = 0;
    for (; n < max && FPos < FRows.size(); ++n) rows.push_back(FRows[FPos++]);
    return n;
  }

private:
  std::vector<std::string> FColumns;
  std::vector<TUIRow> FRows;
  bool FCounted;
  std::size_t FPos = 0;
};

// The rows include a blank inside a name, an empty value and a non-ASCII letter, which the copies
// have to carry over unchanged.
std::unique_ptr<TUIRowSource> ThreeRows() {
  return std::make_unique<TMemorySource>(
      std::vector<std::string>{"EMPNO", "NAME", "SALARY"},
      std::vector<TUIRow>{{"10", "Ann", "1.5"}, {"20", "Bo Ek", ""}, {"30", "Çelik", "-2"}}, true);
}

// IDs start at 1 while row indexes start at 0, so row 120 holds ID 121.
std::unique_ptr<TUIRowSource> Numbered(int count) {
  std::vector<TUIRow> rows;
  for (int i = 1; i <= count; ++i) rows.push_back({std::to_string(i), "name " + std::to_string(i)});
  return std::make_unique<TMemorySource>(std::vector<std::string>{"ID", "NAME"}, std::move(rows), false);
}

class PanDBGridTest : public ::testing::Test {
protected:
  // A known text to start from: if it is still there afterwards, nothing was copied.
  void SetUp() override { QGuiApplication::clipboard()->setText("before"); }
  std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
  TComponent Owner{nullptr};
  QWidget Parent;
  // Declared after Owner and Parent because it takes their addresses; members are destroyed in
  // reverse order, so the grid goes first.
  TPanDBGrid Grid{&Owner, &Parent};
};
} // namespace

TEST_F(PanDBGridTest, IndicatorColumnGrowsWithRecordNumbersAndNeverNarrows) {
  QFont font = Grid.View()->font();
  // The widths expected below are for this font size.
  font.setPointSize(8);
  Grid.View()->setFont(font);
  Grid.NoteRecordNumber(5); // unlinked: nothing
  EXPECT_EQ(Grid.LastRecordNumber(), 0);
  Grid.Open(ThreeRows());
  // The width steps up with the number of digits, at 100, 1000 and 10000. The smaller numbers that
  // follow check that it stays: 5 after 1000 keeps 43.
  const std::pair<long, int> steps[] = {{1, 30}, {99, 30}, {100, 35}, {1000, 43}, {5, 43}, {10000, 51}, {10, 51}};
  for (const auto& [recNo, width] : steps) {
    Grid.NoteRecordNumber(recNo);
    EXPECT_EQ(Grid.IndicatorWidth(), width) << recNo;
    EXPECT_EQ(Grid.View()->verticalHeader()->width(), width) << recNo;
  }
  // This is the number noted last, not the highest one, which was 10000.
  EXPECT_EQ(Grid.LastRecordNumber(), 10);
}

TEST_F(PanDBGridTest, ColumnAndAllCopiesTakeEveryRowAsTabSeparatedLines) {
  Grid.Open(ThreeRows());
  Grid.TitleClick(1);
  EXPECT_EQ(Grid.Selection().Mode(), TDBGridSelectOptions::smColumn);
  EXPECT_EQ(Grid.ColumnColor(1), TPanDBGrid::ColorSelected);
  EXPECT_NE(Grid.ColumnColor(0), TPanDBGrid::ColorSelected);
  Grid.CopySelection();
  // A column copy starts with the column's name and ends every line with CR LF, the last one
  // included. A row copy, tested below, has neither the names nor a line end.
  EXPECT_EQ(Clipboard(), "NAME\r\nAnn\r\nBo Ek\r\nÇelik\r\n");

  Grid.TopLeftClick();
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Grid.ColumnColor(c), TPanDBGrid::ColorSelected);
  Grid.CopySelection();
  EXPECT_EQ(Clipboard(), "EMPNO\tNAME\tSALARY\r\n10\tAnn\t1.5\r\n20\tBo Ek\t\r\n30\tÇelik\t-2\r\n");
}

TEST_F(PanDBGridTest, RowAndCellCopiesTakeTheCurrentRecord) {
  Grid.Open(ThreeRows());
  Grid.IndicatorRelease(0);
  EXPECT_EQ(Grid.Selection().Mode(), TDBGridSelectOptions::smRow);
  EXPECT_EQ(Grid.Selection().Row(), 1);
  EXPECT_TRUE(Grid.WholeRowSelection());
  Grid.SetCurrentRow(2); // the user moves on after selecting
  Grid.CopySelection();
  // The copy follows the current record, not the one clicked: row 2 is the record with 30,
  // although the first row was selected.
  EXPECT_EQ(Clipboard(), "30\tÇelik\t-2");

  // The column comes first, then the row: this is SALARY of the first record.
  Grid.CellClick(2, 0);
  EXPECT_EQ(Grid.Selection().Mode(), TDBGridSelectOptions::smCell);
  EXPECT_EQ(Grid.Selection().Row(), 0);
  EXPECT_EQ(Grid.Selection().Column(), 2);
  EXPECT_FALSE(Grid.WholeRowSelection());
  Grid.SetCurrentRow(1);
  Grid.CopySelection();
  EXPECT_EQ(Clipboard(), ""); // the empty SALARY of record 2
}

TEST_F(PanDBGridTest, SelectAllTwiceKeepsTheSelection) {
  Grid.Open(ThreeRows());
  Grid.TitleClick(0);
  Grid.TopLeftClick();
  // The second click must not switch the selection off again.
  Grid.TopLeftClick();
  EXPECT_EQ(Grid.Selection().Mode(), TDBGridSelectOptions::smAll);
  EXPECT_EQ(Grid.Selection().Column(), -1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Grid.ColumnColor(c), TPanDBGrid::ColorSelected);
  Grid.TitleClick(2); // a new selection clears the colours first
  EXPECT_NE(Grid.ColumnColor(0), TPanDBGrid::ColorSelected);
  EXPECT_EQ(Grid.ColumnColor(2), TPanDBGrid::ColorSelected);
}

TEST_F(PanDBGridTest, NothingIsCopiedWithoutRecordsOrSelection) {
  Grid.Open(std::make_unique<TMemorySource>(std::vector<std::string>{"A", "B"}, std::vector<TUIRow>{}, false));
  Grid.TopLeftClick();
  // With no records, not even the line of column names is copied.
  Grid.CopySelection();
  EXPECT_EQ(Clipboard(), "before");

  Grid.Open(ThreeRows());
  Grid.CopySelection(); // no selection yet
  EXPECT_EQ(Clipboard(), "before");

  Grid.Close(); // unlinked: clicks do nothing
  Grid.TopLeftClick();
  EXPECT_EQ(Grid.Selection().Mode(), TDBGridSelectOptions::smNone);
}

TEST_F(PanDBGridTest, WholeCopiesFetchTheRestOfTheResult) {
  Grid.Open(Numbered(250), 100);
  Grid.SetCurrentRow(42);
  Grid.TitleClick(1);
  Grid.CopySelection();
  const std::string text = Clipboard();
  // 250 rows and the line with the column name. The source gives no count, so the copy has to read
  // on until no rows come.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 251);
  EXPECT_NE(text.find("\r\nname 250\r\n"), std::string::npos);
  EXPECT_EQ(Grid.CurrentRow(), 42); // the current record stays
}

TEST_F(PanDBGridTest, DrawnRowsWidenTheIndicatorColumn) {
  QFont font = Grid.View()->font();
  font.setPointSize(8);
  Grid.View()->setFont(font);
  Grid.Open(Numbered(150), 50);
  Parent.resize(400, 300);
  Grid.View()->resize(400, 300);
  Parent.show();
  // Record numbers are noted as rows are painted, so the window must really be on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
  // Row 120 has to be loaded before the view can scroll to it.
  Grid.FetchAll();
  QTest::qWait(20);
  ASSERT_EQ(Grid.Model().rowCount(), 150);
  Grid.View()->scrollTo(Grid.Model().index(120, 0));
  QTest::qWait(50);
  // Which rows get painted depends on their height, so only a three-digit number is required; that
  // gives the width 35, as for 100 in the first test.
  EXPECT_GE(Grid.LastRecordNumber(), 100);
  EXPECT_EQ(Grid.IndicatorWidth(), 35);
  EXPECT_EQ(Grid.View()->verticalHeader()->width(), 35);
  // The cells start right of the wider column.
  EXPECT_GE(Grid.View()->viewport()->geometry().left(), 35);
}
