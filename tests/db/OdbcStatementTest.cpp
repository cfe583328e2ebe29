// Prepared statements with parameter arrays, against the DB2 stand-in.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "DBTestSupport.h"
#include "OdbcStatement.h"
#include "UDBQuery.h"

class OdbcStatement : public DB2Test {};

TEST_F(OdbcStatement, ArraysOfTypedValuesInOneExecution) {
  Exec("create temp table st (i integer, b bigint, d decimal(31,10), f double precision, t timestamp, "
       "dt date, tm time, flag boolean, s varchar(2000))");
  TOdbcStatement st(&Connection().Odbc());
  st.Prepare("insert into st values (?,?,?,?,?,?,?,?,?)",
             {SQL_INTEGER, SQL_BIGINT, SQL_DECIMAL, SQL_DOUBLE, SQL_TYPE_TIMESTAMP, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_BIT,
              SQL_VARCHAR},
             3);
  const std::vector<std::vector<const char*>> rows = {
      {"1", "9007199254740993", "123456789012345678901.0123456789", "0.1", "2024-02-29 10:11:12.123456", "2024-02-29",
       "23:59:58", "1", "O'Brien"},
      {"-2", nullptr, nullptr, "-1e-300", nullptr, nullptr, nullptr, "0", ""},
  };
  for (int r = 0; r < 2; ++r)
    for (int p = 0; p < 9; ++p)
      rows[r][p] ? st.SetValue(r, p, rows[r][p]) : st.SetNull(r, p);
  // A value longer than the buffers so far widens its column's buffer.
  st.SetValue(1, 8, std::string(1500, 'x'));
  st.Execute(2);
  st.SetValue(0, 0, "3");
  st.SetValue(0, 8, "again");
  EXPECT_EQ(st.Execute(1), 1) << "the rows after the count are not sent";
  EXPECT_EQ(Rows("select i, b, d, f, t, dt, tm, flag, length(s) from st order by i"),
            "-2|NULL|NULL|-1e-300|NULL|NULL|NULL|0|1500\n"
            "1|9007199254740993|123456789012345678901.0123456789|0.1|2024-02-29 10:11:12.123456|2024-02-29|23:59:58|1|7\n"
            "3|9007199254740993|123456789012345678901.0123456789|0.1|2024-02-29 10:11:12.123456|2024-02-29|23:59:58|1|5\n");
}

TEST_F(OdbcStatement, ARefusedRowRaisesTheServersMessage) {
  Exec("create temp table sk (k integer primary key)");
  TOdbcStatement st(&Connection().Odbc());
  st.Prepare("insert into sk values (?)", {SQL_INTEGER}, 2);
  st.SetValue(0, 0, "1");
  st.SetValue(1, 0, "1");
  const std::string error = ErrorOf([&] { st.Execute(2); });
  EXPECT_NE(error.find("duplicate key"), std::string::npos) << error;
  st.SetValue(0, 0, "x");
  EXPECT_NE(ErrorOf([&] { st.Execute(1); }), "(no error)");
  // The statement stays usable.
  st.SetValue(0, 0, "7");
  EXPECT_EQ(st.Execute(1), 1);
}

TEST_F(OdbcStatement, DropsItsHandleWhenTheConnectionCloses) {
  TOdbcStatement st(&Connection().Odbc());
  st.Prepare("select ?", {SQL_VARCHAR});
  Connection().Close();
  EXPECT_FALSE(st.Prepared());
  EXPECT_EQ(ErrorOf([&] { st.Execute(1); }), "Statement is not prepared");
}
