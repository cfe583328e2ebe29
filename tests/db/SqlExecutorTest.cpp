// Scripts through the factory's SQL executor.
#include <gtest/gtest.h>

#include "DBTestSupport.h"
#include "UDBQuery.h"

class SqlExecutor : public DB2Test {};

TEST_F(SqlExecutor, StopsAtTheFailingStatementWithTheServersMessage) {
  TUniSqlExecutor& x = *Factory->GetSqlExecutor();
  std::vector<std::pair<std::string, long>> ran;
  x.OnStatement = [&](const std::string& s, long rows) { ran.emplace_back(s, rows); };
  EXPECT_TRUE(x.Execute("create temp table ex (k integer primary key);\ninsert into ex values (1), (2)"));
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[1].first, "insert into ex values (1), (2)");
  EXPECT_EQ(ran[1].second, 2);
  try {
    x.Execute("insert into ex values (3);\ninsert into ex values (1);\ninsert into ex values (4)");
    FAIL() << "a duplicate key must fail";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("duplicate key"), std::string::npos) << e.what();
  }
  TDBQuery q(&Connection());
  q.SQL = "select string_agg(k::text, ',' order by k) from ex";
  q.Open();
  EXPECT_EQ(q.FieldText(0), "1,2,3") << "the first statement stays, the one after the failure never ran";
}

TEST_F(SqlExecutor, AnEmptyTextRunsNothing) {
  EXPECT_TRUE(Factory->GetSqlExecutor()->Execute(""));
  EXPECT_TRUE(Factory->GetSqlExecutor()->Execute("  ;\n -- nothing\n"));
}

TEST(SqlExecutorUnbound, WithoutAConnection) {
  TUniSqlExecutor x;
  EXPECT_THROW(x.Execute("select 1"), Exception);
}
