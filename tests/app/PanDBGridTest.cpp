#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

#include "UPanDBGrid.h"

namespace {
// Rows handed out in blocks, as a result read forward from the database is.
class TBlockModel : public QAbstractTableModel {
public:
  TBlockModel(int total, int block) : FTotal(total), FBlock(block) { FRows = std::min(block, total); }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FRows; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return index.column() == 0 ? QVariant(index.row() + 1) : QVariant(QString("name %1").arg(index.row() + 1));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return section == 0 ? "ID" : "NAME";
  }
  bool canFetchMore(const QModelIndex&) const override { return FRows < FTotal; }
  void fetchMore(const QModelIndex&) override {
    const int more = std::min(FBlock, FTotal - FRows);
    beginInsertRows({}, FRows, FRows + more - 1);
    FRows += more;
    endInsertRows();
  }

private:
  int FTotal, FBlock, FRows;
};

std::unique_ptr<QStandardItemModel> ThreeRows() {
  auto model = std::make_unique<QStandardItemModel>(3, 3);
  model->setHorizontalHeaderLabels({"EMPNO", "NAME", "SALARY"});
  const char* rows[3][3] = {{"10", "Ann", "1.5"}, {"20", "Bo Ek", ""}, {"30", "Çelik", "-2"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) model->setItem(r, c, new QStandardItem(QString::fromUtf8(rows[r][c])));
  return model;
}

class PanDBGridTest : public ::testing::Test {
protected:
  void SetUp() override { QGuiApplication::clipboard()->setText("before"); }
  std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
  TComponent Owner{nullptr};
  QWidget Parent;
  TPanDBGrid Grid{&Owner, &Parent};
};
} // namespace

TEST_F(PanDBGridTest, IndicatorColumnGrowsWithRecordNumbersAndNeverNarrows) {
  auto model = ThreeRows();
  QFont font = Grid.View()->font();
  font.setPointSize(8);
  Grid.View()->setFont(font);
  Grid.NoteRecordNumber(5); // unlinked: nothing
  EXPECT_EQ(Grid.LastRecordNumber(), 0);
  Grid.SetModel(model.get());
  const std::pair<long, int> steps[] = {{1, 30}, {99, 30}, {100, 35}, {1000, 43}, {5, 43}, {10000, 51}, {10, 51}};
  for (const auto& [recNo, width] : steps) {
    Grid.NoteRecordNumber(recNo);
    EXPECT_EQ(Grid.IndicatorWidth(), width) << recNo;
    EXPECT_EQ(Grid.View()->verticalHeader()->width(), width) << recNo;
  }
  EXPECT_EQ(Grid.LastRecordNumber(), 10);
}

TEST_F(PanDBGridTest, ColumnAndAllCopiesTakeEveryRowAsTabSeparatedLines) {
  auto model = ThreeRows();
  Grid.SetModel(model.get());
  Grid.TitleClick(1);
  EXPECT_EQ(Grid.Selection().Mode(), TDBGridSelectOptions::smColumn);
  EXPECT_EQ(Grid.ColumnColor(1), TPanDBGrid::ColorSelected);
  EXPECT_NE(Grid.ColumnColor(0), TPanDBGrid::ColorSelected);
  Grid.CopySelection();
  EXPECT_EQ(Clipboard(), "NAME\r\nAnn\r\nBo Ek\r\nÇelik\r\n");

  Grid.TopLeftClick();
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Grid.ColumnColor(c), TPanDBGrid::ColorSelected);
  Grid.CopySelection();
  EXPECT_EQ(Clipboard(), "EMPNO\tNAME\tSALARY\r\n10\tAnn\t1.5\r\n20\tBo Ek\t\r\n30\tÇelik\t-2\r\n");
}

TEST_F(PanDBGridTest, RowAndCellCopiesTakeTheCurrentRecord) {
  auto model = ThreeRows();
  Grid.SetModel(model.get());
  Grid.IndicatorRelease(0);
  EXPECT_EQ(Grid.Selection().Mode(), TDBGridSelectOptions::smRow);
  EXPECT_EQ(Grid.Selection().Row(), 1);
  EXPECT_TRUE(Grid.WholeRowSelection());
  Grid.SetCurrentRow(2); // the user moves on after selecting
  Grid.CopySelection();
  EXPECT_EQ(Clipboard(), "30\tÇelik\t-2");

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
  auto model = ThreeRows();
  Grid.SetModel(model.get());
  Grid.TitleClick(0);
  Grid.TopLeftClick();
  Grid.TopLeftClick();
  EXPECT_EQ(Grid.Selection().Mode(), TDBGridSelectOptions::smAll);
  EXPECT_EQ(Grid.Selection().Column(), -1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Grid.ColumnColor(c), TPanDBGrid::ColorSelected);
  Grid.TitleClick(2); // a new selection clears the colours first
  EXPECT_NE(Grid.ColumnColor(0), TPanDBGrid::ColorSelected);
  EXPECT_EQ(Grid.ColumnColor(2), TPanDBGrid::ColorSelected);
}

TEST_F(PanDBGridTest, NothingIsCopiedWithoutRecordsOrSelection) {
  QStandardItemModel empty(0, 2);
  Grid.SetModel(&empty);
  Grid.TopLeftClick();
  Grid.CopySelection();
  EXPECT_EQ(Clipboard(), "before");

  auto model = ThreeRows();
  Grid.SetModel(model.get());
  Grid.CopySelection(); // no selection yet
  EXPECT_EQ(Clipboard(), "before");

  Grid.SetModel(nullptr); // unlinked: clicks do nothing
  Grid.TopLeftClick();
  EXPECT_EQ(Grid.Selection().Mode(), TDBGridSelectOptions::smNone);
}

TEST_F(PanDBGridTest, WholeCopiesFetchTheRestOfTheResult) {
  TBlockModel model(250, 100);
  Grid.SetModel(&model);
  Grid.SetCurrentRow(42);
  Grid.TitleClick(1);
  Grid.CopySelection();
  const std::string text = Clipboard();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 251);
  EXPECT_NE(text.find("\r\nname 250\r\n"), std::string::npos);
  EXPECT_EQ(Grid.CurrentRow(), 42); // the current record stays
}
