// The data grids' row model over a forward-only source: it reads the blocks
// a view shows, keeps only a bounded number of them, runs the source again
// to go back, and copes with counts that are wrong and reads that fail.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <memory>
#include <stdexcept>

#include "UIDataGrid.h"
#include "UIEvents.h"
#include "UIForm.h"
#include "UIRowModel.h"

namespace {
// Rows "r<n>" / "<n*2>" of a given length; its count may lie, and it may fail
// after a number of rows.
class TFakeSource : public TUIRowSource {
public:
  TFakeSource(long rows, long count, long failAt = -1) : FRows(rows), FCount(count), FFailAt(failAt) {}
  void Open() override { FPos = 0; }
  void Close() override {}
  int ColumnCount() const override { return 2; }
  std::string ColumnName(int col) const override { return col == 0 ? "NAME" : "TWICE"; }
  long RecordCount() override { return FCount; }
  int Fetch(int max, std::vector<TUIRow>& rows) override {
    int n = 0;
    for (; n < max && FPos < FRows; ++n, ++FPos) {
      if (FPos == FFailAt) throw std::runtime_error("connection lost");
      rows.push_back({"r" + std::to_string(FPos), std::to_string(FPos * 2)});
    }
    return n;
  }

private:
  long FRows, FCount, FFailAt, FPos = 0;
};

std::string Text(TUIRowModel& m, int row, int col) { return m.data(m.index(row, col)).toString().toStdString(); }

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}
} // namespace

TEST(RowModel, AViewOf100000RowsReadsOnlyTheBlocksItShows) {
  TUIForm form("frmRows");
  auto& grid = form.Add<TUIDataGrid>("grdData");
  form.Widget()->resize(500, 400);
  grid.Widget()->resize(500, 400);
  grid.Open(std::make_unique<TFakeSource>(100000, 100000), 50);
  form.Show();
  Settle();
  TUIRowModel& m = grid.Model();
  EXPECT_EQ(m.rowCount(), 100000);
  EXPECT_EQ(m.RowsRead(), 50) << "only the first block for the first screen";
  EXPECT_EQ(grid.View()->horizontalHeader()->count(), 2);
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString().toStdString(), "TWICE");
  EXPECT_EQ(m.headerData(0, Qt::Vertical).toInt(), 1);

  // The end: read forward once, but only a bounded window is held.
  grid.View()->scrollToBottom();
  Settle();
  EXPECT_EQ(Text(m, 99999, 0), "r99999");
  EXPECT_EQ(m.RowsRead(), 100000);
  EXPECT_LE(m.CachedBlocks(), m.MaxCachedBlocks());
  EXPECT_EQ(m.Opens(), 1);

  // Back to the top: the dropped first block is read again from a new run.
  grid.View()->scrollToTop();
  Settle();
  EXPECT_EQ(Text(m, 0, 1), "0");
  EXPECT_EQ(m.Opens(), 2);
  EXPECT_EQ(m.RowsRead(), 100050);
  // Rows still held are not read again.
  const long read = m.RowsRead();
  EXPECT_EQ(Text(m, 20, 0), "r20");
  EXPECT_EQ(m.RowsRead(), read);
}

TEST(RowModel, WithoutACountRowsGrowABlockAtATimeUntilTheEnd) {
  TUIRowModel m;
  m.Open(std::make_unique<TFakeSource>(120, -1), 50);
  EXPECT_EQ(m.RecordCount(), -1);
  EXPECT_EQ(m.rowCount(), 50);
  ASSERT_TRUE(m.canFetchMore(QModelIndex()));
  m.fetchMore(QModelIndex());
  EXPECT_EQ(m.rowCount(), 100);
  m.fetchMore(QModelIndex());
  EXPECT_EQ(m.rowCount(), 120);
  EXPECT_TRUE(m.EndKnown());
  EXPECT_FALSE(m.canFetchMore(QModelIndex()));
  EXPECT_EQ(Text(m, 119, 0), "r119");
  EXPECT_EQ(m.Row(120), nullptr);

  // A result that ends exactly on a block: the next read finds nothing.
  TUIRowModel exact;
  exact.Open(std::make_unique<TFakeSource>(100, -1), 50);
  exact.FetchAll();
  EXPECT_EQ(exact.rowCount(), 100);
  EXPECT_TRUE(exact.EndKnown());

  // An empty result.
  TUIRowModel empty;
  empty.Open(std::make_unique<TFakeSource>(0, -1), 50);
  EXPECT_EQ(empty.rowCount(), 0);
  EXPECT_EQ(empty.columnCount(), 2);
  EXPECT_FALSE(empty.canFetchMore(QModelIndex()));
}

TEST(RowModel, ACountThatIsWrongGivesWayToTheRowsRead) {
  // Fewer rows than counted: the model shrinks once the end is read.
  TUIRowModel shorter;
  shorter.Open(std::make_unique<TFakeSource>(70, 500), 50);
  EXPECT_EQ(shorter.rowCount(), 500);
  EXPECT_EQ(Text(shorter, 300, 0), "");
  Settle();
  EXPECT_EQ(shorter.rowCount(), 70);
  EXPECT_EQ(Text(shorter, 69, 0), "r69");

  // More rows than counted: those beyond the count follow as the view asks.
  TUIRowModel longer;
  longer.Open(std::make_unique<TFakeSource>(130, 60), 50);
  EXPECT_EQ(longer.rowCount(), 60);
  EXPECT_FALSE(longer.canFetchMore(QModelIndex())) << "the count still stands ahead of the reads";
  EXPECT_EQ(Text(longer, 59, 0), "r59");
  longer.FetchAll();
  EXPECT_EQ(longer.rowCount(), 130);
}

TEST(RowModel, AFailedReadIsReportedOnceAndStopsTheReads) {
  std::vector<std::string> reports;
  auto saved = TUIEvents::ExceptionHandler;
  TUIEvents::ExceptionHandler = [&](const std::string& m) { reports.push_back(m); };
  TUIRowModel m;
  m.Open(std::make_unique<TFakeSource>(1000, 1000, 120), 50);
  EXPECT_EQ(Text(m, 10, 0), "r10");
  EXPECT_EQ(Text(m, 130, 0), "");
  EXPECT_EQ(Text(m, 131, 0), "");
  EXPECT_EQ(Text(m, 10, 0), "r10") << "rows held stay readable";
  EXPECT_EQ(m.LastError(), "connection lost");
  EXPECT_EQ(reports, std::vector<std::string>{"connection lost"});
  EXPECT_FALSE(m.canFetchMore(QModelIndex()));
  TUIEvents::ExceptionHandler = saved;

  // A source that cannot run leaves the model closed and raises to the opener.
  class TBroken : public TFakeSource {
  public:
    TBroken() : TFakeSource(0, -1) {}
    void Open() override { throw std::runtime_error("no such table"); }
  };
  TUIRowModel broken;
  EXPECT_THROW(broken.Open(std::make_unique<TBroken>()), std::runtime_error);
  EXPECT_FALSE(broken.Active());
  EXPECT_EQ(broken.rowCount(), 0);
}

TEST(RowModel, TheNavigatorMovesTheCurrentRowAndReadsToTheEndForLast) {
  TUIForm form("frmNav");
  auto& grid = form.Add<TUIDataGrid>("grdData");
  auto& nav = form.Add<TUIDBNavigator>("dbnvgr1");
  nav.SetGrid(&grid);
  grid.Open(std::make_unique<TFakeSource>(175, -1), 50);
  EXPECT_EQ(grid.CurrentRow(), 0);
  nav.Next();
  nav.Next();
  EXPECT_EQ(grid.CurrentRow(), 2);
  nav.Prior();
  EXPECT_EQ(grid.CurrentRow(), 1);
  nav.Last();
  EXPECT_EQ(grid.CurrentRow(), 174);
  EXPECT_EQ(grid.Model().rowCount(), 175);
  nav.Next();
  EXPECT_EQ(grid.CurrentRow(), 174);
  nav.First();
  EXPECT_EQ(grid.CurrentRow(), 0);
  nav.Refresh();
  EXPECT_EQ(grid.Model().rowCount(), 50);
  EXPECT_EQ(grid.Model().Opens(), 1);
}
