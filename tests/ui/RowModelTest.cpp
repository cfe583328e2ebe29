// The data grids' row model over a forward-only source: it reads the blocks
// a view shows, keeps only a bounded number of them, runs the source again
// to go back, and copes with counts that are wrong and reads that fail.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <map>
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

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A cell as a view shows it once the model has read what the view asked for
// (asking never reads: the read follows from the event loop).
std::string Text(TUIRowModel& m, int row, int col) {
  if (m.data(m.index(row, col)).isNull()) Settle();
  return m.data(m.index(row, col)).toString().toStdString();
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

namespace {
// Rows whose every read waits as the window waits for the server: the
// event loop turns (paints, queued calls) before the rows come.
class TWaitingSource : public TFakeSource {
public:
  using TFakeSource::TFakeSource;
  int Fetch(int max, std::vector<TUIRow>& rows) override {
    if (Painting && *Painting) ReadInPaint = true;
    MaxDepth = std::max(MaxDepth, ++Depth);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    --Depth;
    return TFakeSource::Fetch(max, rows);
  }
  const bool* Painting = nullptr;
  bool ReadInPaint = false;
  int Depth = 0;
  int MaxDepth = 0;
};

// Marks the time a widget paints.
class TPaintWatch : public QObject {
public:
  bool Painting = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || Painting) return false;
    Painting = true;
    watched->event(event);
    Painting = false;
    return true;
  }
};
} // namespace

// A view's paint never reads (a read waits with the event loop turning,
// which inside a paint breaks the paint): an unread row answers empty and is
// read from the event loop, after which the view is told of it. While a read
// waits no second read starts; what was asked for meanwhile follows.
TEST(RowModel, AViewPaintingNeverReadsAndOneReadWaitsAtATime) {
  TUIRowModel plain;
  plain.Open(std::make_unique<TFakeSource>(1000, 1000), 50);
  QList<int> changed;
  QObject::connect(&plain, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) { changed << from.row() << to.row(); });
  EXPECT_TRUE(plain.data(plain.index(700, 0)).isNull());
  EXPECT_EQ(plain.RowsRead(), 50) << "data() read";
  Settle();
  EXPECT_EQ(plain.RowsRead(), 750);
  EXPECT_EQ(changed, (QList<int>{700, 749}));
  EXPECT_EQ(plain.data(plain.index(700, 0)).toString().toStdString(), "r700");

  TUIForm form("frmWait");
  auto& grid = form.Add<TUIDataGrid>("grdData");
  auto& nav = form.Add<TUIDBNavigator>("dbnvgr1");
  nav.SetGrid(&grid);
  form.Widget()->resize(500, 400);
  grid.Widget()->resize(500, 400);
  TPaintWatch watch;
  grid.View()->viewport()->installEventFilter(&watch);
  auto owned = std::make_unique<TWaitingSource>(20000, 20000);
  TWaitingSource& source = *owned;
  source.Painting = &watch.Painting;
  grid.Open(std::move(owned), 50);
  form.Show();
  Settle();
  nav.Last();
  for (int i = 0; i < 100 && grid.Model().RowsRead() < 20000; ++i) Settle();
  EXPECT_EQ(Text(grid.Model(), 19999, 0), "r19999");
  EXPECT_EQ(grid.CurrentRow(), 19999);
  EXPECT_FALSE(source.ReadInPaint) << "a paint read rows";
  EXPECT_EQ(source.MaxDepth, 1) << "a read started inside another";
  EXPECT_EQ(grid.Model().Opens(), 1);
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

namespace {
// A keyed table in memory that takes the model's changes: rows come in key
// order, so a posted change shows where a new run of the query puts it. A
// value "refused" is refused as a database would refuse it.
class TTableSource : public TUIRowSource {
public:
  explicit TTableSource(long rows) {
    for (long k = 0; k < rows; ++k) Table[k * 10] = "v" + std::to_string(k * 10);
  }
  void Open() override {
    FAt = Table.begin();
    ++Runs;
  }
  void Close() override { ++Closes; }
  int ColumnCount() const override { return 2; }
  std::string ColumnName(int col) const override { return col == 0 ? "K" : "V"; }
  long RecordCount() override { return -1; }
  int Fetch(int max, std::vector<TUIRow>& rows) override {
    int n = 0;
    for (; n < max && FAt != Table.end(); ++n, ++FAt) rows.push_back({std::to_string(FAt->first), FAt->second});
    return n;
  }
  bool CanModify() const override { return true; }
  bool ColumnEditable(int col) const override { return col != 2; }
  void ApplyChange(TChange change, const TUIRow& old, const TUIRow& values, const std::vector<bool>& changed,
                   const std::vector<bool>& nulls) override {
    Changes.push_back({change, old, values, changed, nulls});
    if (values.size() > 1 && values[1] == "refused") throw std::runtime_error("value refused");
    if (change != rcInsert) Table.erase(std::stol(old[0]));
    if (change != rcDelete) Table[std::stol(values[0])] = values[1];
  }
  struct TApplied {
    TChange Change;
    TUIRow Old, Values;
    std::vector<bool> Changed, Nulls;
  };
  std::map<long, std::string> Table;
  std::vector<TApplied> Changes;
  int Runs = 0, Closes = 0;

private:
  std::map<long, std::string>::iterator FAt;
};
} // namespace

TEST(RowModel, ANewRowShiftsTheRowsReadAfterItUntilPostWritesIt) {
  TUIRowModel m;
  auto owned = std::make_unique<TTableSource>(120);
  TTableSource& table = *owned;
  m.Open(std::move(owned), 50);
  ASSERT_EQ(m.rowCount(), 50);
  ASSERT_TRUE(m.Insert(10));
  EXPECT_EQ(m.rowCount(), 51);
  EXPECT_EQ(Text(m, 9, 0), "90");
  EXPECT_EQ(Text(m, 10, 0), "");
  EXPECT_EQ(Text(m, 11, 0), "100");
  // Rows read while the new row is held come after it, each in its place.
  ASSERT_TRUE(m.canFetchMore(QModelIndex()));
  m.fetchMore(QModelIndex());
  EXPECT_EQ(m.rowCount(), 101);
  EXPECT_EQ(Text(m, 50, 0), "490");
  EXPECT_EQ(Text(m, 100, 0), "990");
  m.FetchAll();
  EXPECT_EQ(m.rowCount(), 121);
  EXPECT_EQ(Text(m, 120, 0), "1190");
  // Only the new row takes values while it is held.
  EXPECT_FALSE(m.SetFieldText(3, 1, "x"));
  EXPECT_FALSE(m.flags(m.index(3, 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(m.flags(m.index(10, 1)) & Qt::ItemIsEditable);
  ASSERT_TRUE(m.setData(m.index(10, 0), "95"));
  ASSERT_TRUE(m.setData(m.index(10, 1), "new"));
  EXPECT_TRUE(table.Changes.empty());

  const int closes = table.Closes;
  m.Post();
  ASSERT_EQ(table.Changes.size(), 1u);
  EXPECT_EQ(table.Changes[0].Change, TUIRowSource::rcInsert);
  EXPECT_EQ(table.Changes[0].Values, (TUIRow{"95", "new"}));
  EXPECT_EQ(table.Changes[0].Changed, (std::vector<bool>{true, true}));
  EXPECT_EQ(table.Closes, closes + 1) << "the source is closed while the change is written";
  EXPECT_EQ(m.EditRow(), -1);
  EXPECT_EQ(m.rowCount(), 121);
  EXPECT_EQ(Text(m, 10, 1), "new");
  EXPECT_EQ(Text(m, 11, 0), "100");
  EXPECT_EQ(Text(m, 120, 0), "1190");
}

TEST(RowModel, EditDeleteAndARefusedChangeHeldUntilItIsWrittenOrCancelled) {
  TUIRowModel m;
  auto owned = std::make_unique<TTableSource>(80);
  TTableSource& table = *owned;
  m.Open(std::move(owned), 50);
  m.SetMaxCachedBlocks(2);

  // An edit: the old row goes with it, so the key finds the row.
  ASSERT_TRUE(m.SetFieldText(2, 1, "two"));
  EXPECT_EQ(m.EditState(), TUIRowModel::esEdit);
  EXPECT_FALSE(m.Delete(3)) << "one row holds a change at a time";
  m.Post();
  ASSERT_EQ(table.Changes.size(), 1u);
  EXPECT_EQ(table.Changes[0].Change, TUIRowSource::rcUpdate);
  EXPECT_EQ(table.Changes[0].Old, (TUIRow{"20", "v20"}));
  EXPECT_EQ(table.Changes[0].Changed, (std::vector<bool>{false, true}));
  EXPECT_EQ(Text(m, 2, 1), "two");

  // A deletion at the end of the rows known.
  m.FetchAll();
  ASSERT_EQ(m.rowCount(), 80);
  ASSERT_TRUE(m.Delete(79));
  EXPECT_EQ(m.rowCount(), 80) << "held until Post";
  m.Post();
  EXPECT_EQ(m.rowCount(), 79);
  EXPECT_EQ(table.Table.count(790), 0u);
  EXPECT_EQ(Text(m, 78, 0), "780");
  EXPECT_LE(m.CachedBlocks(), 2);

  // A refusal is raised to the caller; the change stays held with the
  // user's values, its row marked with the reason, until a Post writes it.
  ASSERT_TRUE(m.SetFieldText(5, 1, "refused"));
  EXPECT_THROW(m.Post(), std::runtime_error);
  EXPECT_EQ(m.EditRow(), 5);
  EXPECT_EQ(m.PostError(), "value refused");
  EXPECT_EQ(Text(m, 5, 1), "refused");
  EXPECT_EQ(m.data(m.index(5, 0), Qt::BackgroundRole).value<QColor>().rgb() & 0xFFFFFFu, TUIRowModel::RefusedRowColor);
  EXPECT_EQ(m.data(m.index(5, 1), Qt::ToolTipRole).toString().toStdString(), "value refused");
  EXPECT_FALSE(m.data(m.index(4, 0), Qt::BackgroundRole).isValid());
  EXPECT_EQ(table.Table.at(50), "v50");
  ASSERT_TRUE(m.SetFieldText(5, 1, "corrected"));
  m.Post();
  EXPECT_EQ(m.EditRow(), -1);
  EXPECT_EQ(m.PostError(), "");
  EXPECT_FALSE(m.data(m.index(5, 0), Qt::BackgroundRole).isValid());
  EXPECT_EQ(table.Table.at(50), "corrected");
  // A new row that is refused stays in its place until it is cancelled.
  ASSERT_TRUE(m.Insert(0));
  ASSERT_TRUE(m.SetFieldText(0, 0, "1"));
  ASSERT_TRUE(m.SetFieldText(0, 1, "refused"));
  EXPECT_THROW(m.Post(), std::runtime_error);
  EXPECT_EQ(m.rowCount(), 80);
  EXPECT_EQ(m.EditState(), TUIRowModel::esInsert);
  EXPECT_EQ(Text(m, 0, 1), "refused");
  EXPECT_EQ(Text(m, 1, 0), "0");
  EXPECT_EQ(m.PostError(), "value refused");
  m.Cancel();
  EXPECT_EQ(m.rowCount(), 79);
  EXPECT_EQ(Text(m, 0, 0), "0");
  EXPECT_EQ(m.PostError(), "");
  // An empty text is handed over as a text; a field set to NULL is marked so.
  ASSERT_TRUE(m.SetFieldText(3, 1, ""));
  m.Post();
  EXPECT_EQ(table.Changes.back().Values, (TUIRow{"30", ""}));
  EXPECT_EQ(table.Changes.back().Nulls, (std::vector<bool>{false, false}));
  ASSERT_TRUE(m.SetFieldText(3, 1, "x"));
  ASSERT_TRUE(m.SetFieldNull(3, 1));
  m.Post();
  EXPECT_EQ(table.Changes.back().Values, (TUIRow{"30", ""}));
  EXPECT_EQ(table.Changes.back().Nulls, (std::vector<bool>{false, true}));
  ASSERT_TRUE(m.SetFieldNull(3, 1));
  ASSERT_TRUE(m.SetFieldText(3, 1, "typed after"));
  m.Post();
  EXPECT_EQ(table.Changes.back().Nulls, (std::vector<bool>{false, false}));
  // Nothing set: Post writes nothing.
  const std::size_t written = table.Changes.size();
  ASSERT_TRUE(m.Insert(0));
  m.Post();
  ASSERT_TRUE(m.Edit(1));
  m.Post();
  EXPECT_EQ(table.Changes.size(), written);
  EXPECT_EQ(m.rowCount(), 79);
}

TEST(RowModel, TheNavigatorOffersEditingOnlyWhereTheRowsCanBeWritten) {
  TUIForm form("frmNavEdit");
  auto& grid = form.Add<TUIDataGrid>("grdData");
  auto& nav = form.Add<TUIDBNavigator>("dbnvgr1");
  nav.SetGrid(&grid);
  auto button = [&](const char* name) { return nav.Widget()->findChild<QToolButton*>(name); };
  // Hidden unless asked for: a grid only for reading shows no editing buttons.
  grid.Open(std::make_unique<TFakeSource>(10, 10), 50);
  ASSERT_NE(button("nbPost"), nullptr);
  EXPECT_FALSE(button("nbPost")->isVisibleTo(nav.Widget()));
  nav.ShowEditButtons(true);
  EXPECT_TRUE(button("nbEdit")->isVisibleTo(nav.Widget()));
  EXPECT_FALSE(button("nbEdit")->isEnabled());
  EXPECT_FALSE(button("nbInsert")->isEnabled());
  EXPECT_EQ(grid.View()->editTriggers(), QAbstractItemView::NoEditTriggers);

  grid.Open(std::make_unique<TTableSource>(10), 50);
  EXPECT_NE(grid.View()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(button("nbEdit")->isEnabled());
  EXPECT_FALSE(button("nbPost")->isEnabled());
  grid.SetCurrentRow(3);
  nav.Delete();
  EXPECT_TRUE(button("nbPost")->isEnabled());
  EXPECT_TRUE(button("nbCancel")->isEnabled());
  EXPECT_FALSE(button("nbEdit")->isEnabled());
  nav.Cancel();
  EXPECT_EQ(grid.Model().EditRow(), -1);
  EXPECT_FALSE(button("nbPost")->isEnabled());
  // A new row starts in the first column, whichever column was current.
  grid.View()->setCurrentIndex(grid.Model().index(3, 1));
  nav.Insert();
  EXPECT_EQ(grid.CurrentRow(), 3);
  EXPECT_EQ(grid.View()->currentIndex().column(), 0);
  EXPECT_EQ(grid.Model().EditState(), TUIRowModel::esInsert);
  nav.Cancel();
  EXPECT_EQ(grid.Model().rowCount(), 10);
  // Refresh writes a change still held before it runs the source again.
  ASSERT_TRUE(grid.Model().SetFieldText(4, 1, "kept"));
  nav.Refresh();
  EXPECT_EQ(grid.Model().EditRow(), -1);
  EXPECT_EQ(Text(grid.Model(), 4, 1), "kept");
  // A refused change is not lost to a Refresh: it stays for a correction.
  std::vector<std::string> refusals;
  grid.OnPostError = [&](const std::string& message) { refusals.push_back(message); };
  ASSERT_TRUE(grid.Model().SetFieldText(4, 1, "refused"));
  nav.Refresh();
  EXPECT_EQ(refusals, (std::vector<std::string>{"value refused"}));
  EXPECT_EQ(grid.Model().EditRow(), 4);
  EXPECT_EQ(Text(grid.Model(), 4, 1), "refused");
  EXPECT_TRUE(button("nbCancel")->isEnabled());
}
