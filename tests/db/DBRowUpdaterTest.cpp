// The row writer of the SQL window against the stand-in: which unique key
// finds a row, and what a refused change leaves in the table.
#include <gtest/gtest.h>

#include <unistd.h>

#include "DBTestSupport.h"
#include "UDBDictionary.h"
#include "UDBQuery.h"
#include "UDBRowUpdater.h"

class DBRowUpdater : public DB2Test {
protected:
  void SetUp() override {
    DB2Test::SetUp();
    if (!Factory) return;
    // A schema of the test's own, which other test programs do not list.
    Exec("drop schema if exists " + Schema + " cascade");
    Exec("create schema " + Schema);
  }
  void TearDown() override {
    if (Factory) {
      if (Connection().InTransaction()) Connection().Rollback();
      Exec("drop schema if exists " + Schema + " cascade");
    }
    DB2Test::TearDown();
  }
  // The query open on its first row, asked where its fields come from.
  std::unique_ptr<TDBQuery> Open(const std::string& sql) {
    auto q = std::make_unique<TDBQuery>(&Connection());
    q->SetDescribeBase(true);
    q->SQL = sql;
    q->Open();
    return q;
  }

  const std::string Schema = "\"ROW_UPDATER_" + std::to_string(getpid()) + "\"";
  const std::string Table = Schema + ".\"T\"";
};

// A unique index on the one column "a,b" is a key of that column, not of
// the columns "a" and "b", which here hold the same values in both rows.
TEST_F(DBRowUpdater, AKeyColumnWhoseNameHoldsACommaIsOneColumn) {
  Exec("create table " + Table + " (\"a\" integer, \"b\" integer, \"a,b\" integer not null, \"V\" varchar(10))");
  Exec("create unique index \"ROWUPD_AB_" + std::to_string(getpid()) + "\" on " + Table + " (\"a,b\")");
  Exec("insert into " + Table + " values (1, 1, 1, 'x'), (1, 1, 2, 'y')");
  TDBDictionary& dictionary = *Factory->GetDBDictionary();
  auto q = Open("select \"a\", \"b\", \"a,b\", \"V\" from " + Table + " order by \"a,b\"");
  TDBRowUpdater u(*q, dictionary);
  ASSERT_TRUE(u.CanModify()) << u.ReadOnlyReason();
  EXPECT_EQ(u.KeyFields(), (std::vector<int>{2}));
  u.Update({"1", "1", "1", "x"}, {"1", "1", "1", "changed"}, {false, false, false, true});
  EXPECT_EQ(Rows("select * from " + Table + " order by \"a,b\""), "1|1|1|changed\n1|1|2|y\n");

  // Without "a" and "b" in the result the key is still there.
  q = Open("select \"a,b\", \"V\" from " + Table);
  TDBRowUpdater narrow(*q, dictionary);
  ASSERT_TRUE(narrow.CanModify()) << narrow.ReadOnlyReason();
  EXPECT_EQ(narrow.KeyFields(), (std::vector<int>{0}));
}

// A change the key check refuses, inside a transaction the user keeps open,
// is undone by itself: the user's earlier uncommitted work stays, and the
// transaction goes on.
TEST_F(DBRowUpdater, ARefusedChangeInTheUsersTransactionIsUndoneAndOnlyIt) {
  Exec("create table " + Table + " (\"K\" integer, \"V\" varchar(10))");
  // Unique only above 0: two rows with key 0 are allowed, so the key finds both.
  Exec("create unique index \"ROWUPD_K_" + std::to_string(getpid()) + "\" on " + Table + " (\"K\") where \"K\" > 0");
  Exec("insert into " + Table + " values (0, 'a'), (0, 'b'), (1, 'c')");
  auto q = Open("select \"K\", \"V\" from " + Table + " order by \"K\", \"V\"");
  TDBRowUpdater u(*q, *Factory->GetDBDictionary());
  ASSERT_TRUE(u.CanModify()) << u.ReadOnlyReason();
  q->Close();

  Connection().StartTransaction();
  Exec("insert into " + Table + " values (2, 'mine')");
  EXPECT_EQ(ErrorOf([&] { u.Update({"0", "a"}, {"0", "changed"}, {false, true}); }),
            "The row's key finds 2 rows of the table: nothing was written");
  EXPECT_EQ(ErrorOf([&] { u.Delete({"0", "b"}); }), "The row's key finds 2 rows of the table: nothing was written");
  EXPECT_TRUE(Connection().InTransaction());
  u.Update({"1", "c"}, {"1", "written"}, {false, true});
  Connection().Commit();
  EXPECT_EQ(Rows("select * from " + Table + " order by 1, 2"), "0|a\n0|b\n1|written\n2|mine\n");
}
