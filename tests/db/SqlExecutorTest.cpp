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
  const std::string error =
      ErrorOf([&] { x.Execute("insert into ex values (3);\ninsert into ex values (1);\ninsert into ex values (4)"); });
  EXPECT_NE(error.find("duplicate key"), std::string::npos) << error;
  TDBQuery q(&Connection());
  q.SQL = "select string_agg(k::text, ',' order by k) from ex";
  q.Open();
  EXPECT_EQ(q.FieldText(0), "1,2,3") << "the first statement stays, the one after the failure never ran";
}

TEST_F(SqlExecutor, AnEmptyTextRunsNothing) {
  TUniSqlExecutor& x = *Factory->GetSqlExecutor();
  std::vector<std::string> ran;
  x.OnStatement = [&](const std::string& s, long) { ran.push_back(s); };
  EXPECT_TRUE(x.Execute(""));
  EXPECT_TRUE(x.Execute("  ;\n -- nothing\n"));
  EXPECT_TRUE(ran.empty()) << ran.front();
}

TEST(SqlExecutorUnbound, WithoutAConnection) {
  TUniSqlExecutor x;
  EXPECT_THROW(x.Execute("select 1"), Exception);
}
