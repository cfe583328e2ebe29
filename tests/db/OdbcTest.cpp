// The ODBC layer and the connection over it, against the DB2 stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "DBTestSupport.h"
#include "OdbcCall.h"
#include "OdbcScript.h"
#include "UDBConnection.h"
#include "UDBQuery.h"

TEST(OdbcScript, SplitsAtSemicolonsOutsideQuotesAndComments) {
  struct Case {
    const char* text;
    std::vector<std::string> statements;
  } cases[] = {
      {"", {}},
      {" ;\n; -- only a comment\n; /* and ; another */ ", {}},
      {"select 1", {"select 1"}},
      {"select 1;select 2;", {"select 1", "select 2"}},
      {"insert into t values ('a;b');\r\n  select \"x;y\" from t ; ", {"insert into t values ('a;b')", "select \"x;y\" from t"}},
      {"select 'it''s; here' from t; select 2", {"select 'it''s; here' from t", "select 2"}},
      {"select 1 -- a; comment\n from t; select /* ; */ 2", {"select 1 -- a; comment\n from t", "select /* ; */ 2"}},
      {"select 'unterminated; text", {"select 'unterminated; text"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TOdbcScript::SplitStatements(c.text), c.statements) << c.text;
}

// A process that ends normally lets the driver layer's threads leave first:
// a thread's own exit, where the driver's TLS library frees that thread's
// state, is over before the process's exit frees the library's whole state
// (met halfway, the two freed the same object twice). A thread still in a
// call is not waited for beyond the bound, and the caller is told.
TEST(OdbcThreads, ANormalEndWaitsForEveryThreadsExitButNotForACallStillRunning) {
  using namespace std::chrono_literals;
  static std::atomic<bool> exitOver{false};
  static std::atomic<bool> release{false};
  // The thread's own exit, after its call's body, made long.
  const TOdbcCall::TThreadStart slowExit = [](std::function<void()> body) {
    return std::thread([body = std::move(body)] {
      body();
      std::this_thread::sleep_for(300ms);
      exitOver = true;
    });
  };
  const std::shared_ptr<TOdbcCall> call = TOdbcCall::Start(nullptr, [](TOdbcCall&) {}, slowExit);
  ASSERT_TRUE(call);
  while (!call->Ended()) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(TOdbcCall::JoinThreads(10s));
  EXPECT_TRUE(exitOver);

  const std::shared_ptr<TOdbcCall> running = TOdbcCall::Start(nullptr, [](TOdbcCall&) {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(running);
  EXPECT_FALSE(TOdbcCall::JoinThreads(100ms));
  release = true;
  while (!running->Ended()) std::this_thread::sleep_for(1ms);
}

TEST(DBConnection, ConnectionStringPerDriver) {
  TDBConnection c;
  c.Server = "db.example";
  c.Port = 50000;
  c.Database = "SAMPLE";
  c.UserName = "db2inst1";
  c.Password = "p;w}d";
  EXPECT_EQ(c.BuildConnectionString("IBM DB2 ODBC DRIVER", 50),
            "DRIVER={IBM DB2 ODBC DRIVER};DATABASE=SAMPLE;HOSTNAME=db.example;PORT=50000;PROTOCOL=TCPIP;"
            "UID=db2inst1;PWD={p;w}}d};");
  EXPECT_EQ(c.BuildConnectionString("/opt/clidriver/lib/libdb2o.so", 50).substr(0, 39),
            "DRIVER={/opt/clidriver/lib/libdb2o.so};");
  EXPECT_EQ(c.BuildConnectionString("Strovix PostgreSQL", 200),
            "DRIVER={Strovix PostgreSQL};DATABASE=SAMPLE;SERVER=db.example;PORT=50000;UID=db2inst1;PWD={p;w}}d};"
            "UseDeclareFetch=1;Fetch=200;ByteaAsLongVarBinary=1;");
  // Without a host the IBM driver reaches a catalogued database alias.
  TDBConnection alias;
  alias.Database = "SAMPLE";
  alias.UserName = "u";
  EXPECT_EQ(alias.BuildConnectionString("IBM DB2 ODBC DRIVER", 50), "DRIVER={IBM DB2 ODBC DRIVER};DATABASE=SAMPLE;UID=u;");
  EXPECT_TRUE(TDBConnection::IsPostgreSQLDriver("/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so"));
  EXPECT_FALSE(TDBConnection::IsPostgreSQLDriver("IBM DB2 ODBC DRIVER"));
}

TEST(DBConnection, DriverFromEnvironmentElseConfigElseIBM) {
  const char* saved = std::getenv("STROVIX_ODBC_DRIVER");
  const std::string keep = saved ? saved : "";
  unsetenv("STROVIX_ODBC_DRIVER");
  EXPECT_EQ(TDBConnection::GetOdbcDriver(), "IBM DB2 ODBC DRIVER");
  setenv("STROVIX_ODBC_DRIVER", "My Driver", 1);
  EXPECT_EQ(TDBConnection::GetOdbcDriver(), "My Driver");
  if (saved) setenv("STROVIX_ODBC_DRIVER", keep.c_str(), 1);
  else unsetenv("STROVIX_ODBC_DRIVER");
}

TEST(DBConnection, FailedConnectRaisesTheDriversMessage) {
  REQUIRE_STANDIN();
  TDBConnection c;
  SetStandinFields(c);
  c.Password = "wrong";
  const std::string error = ErrorOf([&] { c.Open(); });
  EXPECT_NE(error.find("password"), std::string::npos) << error;
  EXPECT_NE(error[0], '[') << "driver prefixes are left out";
  EXPECT_FALSE(c.Connected());
}

TEST(DBConnection, OpensFromItsFieldsOrAConnectionString) {
  REQUIRE_STANDIN();
  TDBConnection c;
  SetStandinFields(c);
  c.Open();
  EXPECT_TRUE(c.Connected());
  EXPECT_FALSE(c.ServerVersion().empty());
  c.Close();
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(c.ServerVersion(), "");

  TDBConnection s;
  TDBConnection fields;
  SetStandinFields(fields);
  s.ConnectString = fields.BuildConnectionString(TDBConnection::GetOdbcDriver(), 10);
  s.Open();
  EXPECT_TRUE(s.Connected());
}

namespace {
// The values of one EMPLOYEE row by column name.
std::map<std::string, std::string> Row(TDBQuery& q) {
  std::map<std::string, std::string> row;
  for (int i = 0; i < q.FieldCount(); ++i) row[q.FieldName(i)] = std::string(q.FieldText(i));
  return row;
}
} // namespace

class OdbcValues : public DB2Test {};

TEST_F(OdbcValues, TextsOfEveryTypeLocaleFree) {
  for (int fetch : {1, 50}) {
    TDBQuery q(&Connection());
    q.SetFetchRows(fetch);
    // Without the large objects the rows come in blocks; with them row by row.
    for (const char* columns : {"\"ID\",\"NAME\",\"DEPT\",\"SALARY\",\"BONUS\",\"RATING\",\"BIGNUM\",\"SMALLNUM\","
                                "\"HIRED\",\"START_TIME\",\"UPDATED\",\"STATUS\",\"FREE\"",
                                "*"}) {
      SCOPED_TRACE(std::string("fetch ") + std::to_string(fetch) + ": " + columns);
      q.SQL = std::string("select ") + columns + " from \"DB2INST1\".\"EMPLOYEE\" order by \"ID\"";
      q.Open();
      ASSERT_FALSE(q.Eof());
      auto r = Row(q);
      EXPECT_EQ(r["ID"], "1");
      EXPECT_EQ(r["NAME"], "Anna Müller");
      EXPECT_EQ(r["DEPT"], "A01  ") << "CHAR keeps its blanks";
      EXPECT_EQ(r["SALARY"], "1234.50");
      EXPECT_EQ(r["BONUS"], "0.1");
      EXPECT_EQ(r["RATING"], "1.5");
      EXPECT_EQ(r["BIGNUM"], "9007199254740993");
      EXPECT_EQ(r["SMALLNUM"], "7");
      EXPECT_EQ(r["HIRED"], "2020-01-31");
      EXPECT_EQ(r["START_TIME"], "08:30:00");
      EXPECT_EQ(r["UPDATED"], "2024-02-29 13:45:10.123456");
      EXPECT_EQ(r["STATUS"], "ACTIVE");
      EXPECT_EQ(q.RecNo(), 1);
      q.Next();
      r = Row(q);
      EXPECT_EQ(r["NAME"], "日本語 テキスト");
      for (const char* c : {"DEPT", "SALARY", "BONUS", "HIRED", "UPDATED", "NOTES", "PHOTO"}) {
        EXPECT_EQ(r[c], "") << c;
      }
      EXPECT_TRUE(q.IsNull(q.FieldIndex("SALARY")));
      EXPECT_FALSE(q.IsNull(q.FieldIndex("NAME")));
      q.Next();
      r = Row(q);
      EXPECT_EQ(r["NAME"], "O'Brien");
      EXPECT_EQ(r["SALARY"], "-0.01");
      EXPECT_EQ(r["BONUS"], "1e+20");
      EXPECT_EQ(r["BIGNUM"], "-42");
      EXPECT_EQ(r["UPDATED"], "2024-01-01 00:00:00.000000") << "fraction digits as the column keeps them";
      EXPECT_EQ(r["FREE"], "");
      EXPECT_FALSE(q.IsNull(q.FieldIndex("FREE"))) << "an empty text is not NULL";
      if (std::string(columns) == "*") {
        EXPECT_EQ(r["NOTES"].size(), 200000u) << "a long CLOB arrives whole, in chunks";
        EXPECT_EQ(r["NOTES"].substr(0, 20), "long text long text ");
        ASSERT_EQ(r["PHOTO"].size(), 400000u) << "a BLOB as hexadecimal text";
        EXPECT_EQ(r["PHOTO"].substr(0, 8), "00FF00FF");
      }
      q.Next();
      r = Row(q);
      EXPECT_EQ(r["NAME"], "😀 emoji");
      EXPECT_EQ(r["HIRED"], "0001-01-01");
      EXPECT_EQ(r["UPDATED"], "2000-06-15 12:00:00.000001");
      EXPECT_EQ(r["BONUS"], "-1.25e-05");
      if (std::string(columns) == "*") {
        EXPECT_EQ(r["NOTES"], "line one\r\nline two");
        EXPECT_EQ(r["PHOTO"], "");
        EXPECT_FALSE(q.IsNull(q.FieldIndex("PHOTO"))) << "an empty BLOB is not NULL";
      }
      q.Next();
      q.Next();
      EXPECT_TRUE(q.Eof());
      q.Close();
    }
  }
}

// The numbers a query hands over beside the texts are what the texts denote:
// integers of at most 15 digits and finite doubles; NULL, decimals, texts and
// longer integers only as text. In blocks and row by row alike.
TEST_F(OdbcValues, NumbersAreWhatTheirTextsDenote) {
  for (int fetch : {1, 50}) {
    for (const char* columns : {"\"ID\",\"NAME\",\"SALARY\",\"BONUS\",\"RATING\",\"BIGNUM\",\"SMALLNUM\"", "*"}) {
      SCOPED_TRACE(std::string("fetch ") + std::to_string(fetch) + ": " + columns);
      TDBQuery q(&Connection());
      q.SetFetchRows(fetch);
      q.SQL = std::string("select ") + columns + " from \"DB2INST1\".\"EMPLOYEE\" order by \"ID\"";
      q.Open();
      auto number = [&q](const char* name, double& value) {
        bool integer = false;
        if (!q.FieldNumber(q.FieldIndex(name), value, integer)) return std::string("text");
        return std::string(integer ? "integer" : "double");
      };
      double v = 0;
      EXPECT_EQ(number("ID", v), "integer");
      EXPECT_EQ(v, 1);
      EXPECT_EQ(number("BIGNUM", v), "text") << "9007199254740993 has 16 digits";
      EXPECT_EQ(number("SALARY", v), "text") << "a decimal is the driver's text";
      EXPECT_EQ(number("NAME", v), "text");
      EXPECT_EQ(number("BONUS", v), "double");
      EXPECT_EQ(v, 0.1);
      q.Next();
      EXPECT_EQ(number("BONUS", v), "text") << "NULL";
      int numbers = 0;
      for (; !q.Eof(); q.Next())
        for (int i = 0; i < q.FieldCount(); ++i) {
          bool integer = false;
          if (!q.FieldNumber(i, v, integer)) continue;
          ++numbers;
          const std::string text(q.FieldText(i));
          double parsed = 0;
          const auto r = std::from_chars(text.data(), text.data() + text.size(), parsed);
          ASSERT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
          EXPECT_EQ(std::bit_cast<uint64_t>(parsed), std::bit_cast<uint64_t>(v)) << text;
          EXPECT_EQ(integer, text.find_first_of(".e") == std::string::npos) << text;
        }
      EXPECT_GT(numbers, 8);
    }
  }
}

TEST_F(OdbcValues, FieldTypesAndCaseInsensitiveNames) {
  TDBQuery q(&Connection());
  q.SQL = "select * from \"DB2INST1\".\"EMPLOYEE\" where 1=0";
  q.Open();
  EXPECT_TRUE(q.Eof());
  struct Case {
    const char* name;
    TFieldType type;
  } cases[] = {
      {"ID", TFieldType::ftInteger},       {"NAME", TFieldType::ftString},    {"DEPT", TFieldType::ftFixedChar},
      {"SALARY", TFieldType::ftBCD},       {"BONUS", TFieldType::ftFloat},    {"RATING", TFieldType::ftFloat},
      {"BIGNUM", TFieldType::ftLargeint},  {"SMALLNUM", TFieldType::ftSmallint}, {"HIRED", TFieldType::ftDate},
      {"START_TIME", TFieldType::ftTime},  {"UPDATED", TFieldType::ftTimeStamp}, {"NOTES", TFieldType::ftMemo},
      {"PHOTO", TFieldType::ftBlob},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldTypeName(q.FieldType(q.FieldIndex(c.name))), FieldTypeName(c.type)) << c.name;
  EXPECT_EQ(q.FindField("start_time"), q.FindField("START_TIME"));
  EXPECT_EQ(q.FindField("nope"), -1);
  EXPECT_THROW(q.FieldIndex("nope"), Exception);
}

TEST(OdbcTypes, IBMTypeCodes) {
  struct Case {
    short code;
    TFieldType type;
  } cases[] = {{-95, TFieldType::ftWideString}, {-96, TFieldType::ftWideString}, {-99, TFieldType::ftMemo},
               {-98, TFieldType::ftBlob},       {-350, TFieldType::ftWideMemo},  {-8, TFieldType::ftWideString},
               {3, TFieldType::ftBCD},          {7, TFieldType::ftFloat},        {8, TFieldType::ftFloat}};
  for (const auto& c : cases) EXPECT_EQ(FieldTypeName(FieldTypeOfSqlType(c.code)), FieldTypeName(c.type)) << c.code;
}

TEST_F(OdbcValues, BlocksOfRowsFollowEachOther) {
  TDBQuery q(&Connection());
  q.SetFetchRows(7);
  q.SQL = "select \"ID\" from \"PERF\".\"MILLION\" where \"ID\" <= 1000 order by \"ID\"";
  q.Open();
  int expected = 1;
  for (; !q.Eof(); q.Next()) {
    ASSERT_EQ(q.FieldText(0), std::to_string(expected)) << "row " << expected;
    EXPECT_EQ(q.RecNo(), expected);
    ++expected;
  }
  EXPECT_EQ(expected, 1001);
  q.QueryRecCount = true;
  EXPECT_EQ(q.RecordCount(), 1000);
}

TEST_F(OdbcValues, ParametersAndTransactions) {
  TDBQuery q(&Connection());
  q.SQL = "select \"ID\" from \"DB2INST1\".\"EMPLOYEE\" where \"NAME\" = ?";
  q.AddParam(std::string("O'Brien"));
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldText(0), "3");
  q.Close();
  q.ClearParams();

  Exec("create temp table tx (k integer)");
  Connection().StartTransaction();
  EXPECT_TRUE(Connection().InTransaction());
  q.SQL = "insert into tx values (1), (2)";
  EXPECT_EQ(q.ExecSQL(), 2);
  Connection().Rollback();
  EXPECT_FALSE(Connection().InTransaction());
  q.SQL = "select count(*) from tx";
  q.Open();
  EXPECT_EQ(q.FieldText(0), "0");
  Connection().StartTransaction();
  q.SQL = "insert into tx values (3)";
  q.ExecSQL();
  Connection().Commit();
  q.SQL = "select count(*) from tx";
  q.Open();
  EXPECT_EQ(q.FieldText(0), "1");
}

TEST_F(OdbcValues, QueriesOutliveTheirConnection) {
  auto q = std::make_unique<TDBQuery>(&Connection());
  q->SQL = "select \"REGION_ID\" from \"SALES\".\"REGION\"";
  q->Open();
  EXPECT_TRUE(q->Active());
  Connection().Close();
  EXPECT_FALSE(q->Active()) << "closing the connection ends its results";
  EXPECT_THROW(q->Open(), Exception);
  Connection().Open();
  q->Open();
  EXPECT_FALSE(q->Eof());
}
