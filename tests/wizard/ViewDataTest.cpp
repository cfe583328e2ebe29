// The "View Data" window over the DB2 stand-in: a large table is shown a
// block at a time, the count is shown when it can be had, and wide columns
// are capped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>

#include "DBTestSupport.h"
#include "UDBQuery.h"
#include "UIDataGrid.h"
#include "UViewDataForm.h"

namespace {
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}
} // namespace

class ViewData : public DB2Test {};

TEST_F(ViewData, AHundredThousandRowsAreReadOnlyAsTheGridShowsThem) {
  Exec("drop table if exists \"DB2INST1\".\"VIEW_ROWS\"");
  Exec("create table \"DB2INST1\".\"VIEW_ROWS\" as select g as \"ID\", 'row ' || g as \"NAME\", "
       "repeat('x', 300) as \"WIDE\" from generate_series(1, 100000) g");
  {
    TViewDataForm form;
    form.SetFactory(Factory.get());
    form.OpenSql("select * from \"DB2INST1\".\"VIEW_ROWS\" order by \"ID\"");
    form.Show();
    Settle();
    TUIRowModel& m = form.Grid().Model();
    EXPECT_EQ(form.CountText(), "100000 Records");
    EXPECT_EQ(m.rowCount(), 100000);
    EXPECT_EQ(m.RowsRead(), TViewDataForm::FetchRows) << "the first screen needs the first block only";
    EXPECT_EQ(form.Query().FetchRows(), 50);
    EXPECT_EQ(m.ColumnName(1), "NAME");
    EXPECT_EQ(m.data(m.index(0, 1)).toString().toStdString(), "row 1");
    EXPECT_EQ(form.Grid().ColWidth(2), 200) << "a wide column is capped";
    EXPECT_LT(form.Grid().ColWidth(0), 200);

    form.Grid().View()->scrollToBottom();
    Settle();
    EXPECT_EQ(m.data(m.index(99999, 1)).toString().toStdString(), "row 100000");
    EXPECT_LE(m.CachedBlocks(), m.MaxCachedBlocks());
    form.Grid().View()->scrollToTop();
    Settle();
    EXPECT_EQ(m.data(m.index(0, 0)).toString().toStdString(), "1");
    form.CloseQuery();
    EXPECT_FALSE(form.Query().Active());
  }
  Exec("drop table \"DB2INST1\".\"VIEW_ROWS\"");
}

TEST_F(ViewData, AFailingCountLeavesTheCountEmptyAndStillShowsTheRows) {
  TViewDataForm form;
  form.SetFactory(Factory.get());
  // The count statement wraps the text in parentheses, where the closing
  // semicolon is out of place; the statement itself runs.
  form.OpenSql("select * from \"DB2INST1\".\"EMPLOYEE\";");
  EXPECT_EQ(form.CountText(), "");
  EXPECT_FALSE(form.Query().QueryRecCount) << "counting is switched off";
  EXPECT_EQ(form.Grid().Model().rowCount(), 5);
  EXPECT_EQ(form.Grid().Model().ColumnName(0), "ID");
}

TEST_F(ViewData, AStatementThatCannotRunRaisesToTheCaller) {
  TViewDataForm form;
  form.SetFactory(Factory.get());
  EXPECT_ANY_THROW(form.OpenSql("select * from \"DB2INST1\".\"NO_SUCH_TABLE\""));
  EXPECT_FALSE(form.Grid().Active());
  form.OpenSql("select * from \"DB2INST1\".\"ORDERS\"");
  EXPECT_TRUE(form.Grid().Active()) << "the window can run another statement afterwards";
}

TEST_F(ViewData, ATableNamedLikeAScriptIsShownAndItsScriptNeverRuns) {
  THostileNames names(Connection());
  TViewDataForm form;
  form.SetFactory(Factory.get());
  // The statement the wizard's "View Data" button shows (ShowSql without the modal loop).
  form.OpenSql(Factory->GetDBDictionary()->GetSelectSql("SHARED", THostileNames::Table));
  form.Show();
  Settle();
  EXPECT_EQ(form.CountText(), "2 Records");
  ASSERT_EQ(form.Grid().Model().rowCount(), 2);
  EXPECT_EQ(form.Grid().Model().ColumnName(1), THostileNames::Column);
  form.CloseQuery();
  EXPECT_EQ(names.VictimRows(), "1\n2\n3\n");
}
