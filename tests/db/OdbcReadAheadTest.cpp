// The ODBC query reading later blocks ahead on a thread of its own, against
// the DB2 stand-in: a caller sees the same rows, record numbers, end and
// errors with the read-ahead as without it, and every way of leaving a result
// early (close, a new statement, the query or the connection going) ends the
// thread cleanly. The same file runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "OdbcConnection.h"
#include "OdbcCallWatch.h"
#include "OdbcQuery.h"
#include "OdbcStatement.h"
#include "HeldRelay.h"
#include "ProcessPause.h"
#include "TestSupport.h"

#include <sqlext.h>

namespace {
std::string OdbcStandinMissing() {
  for (const char* name : {"STROVIX_ODBC_DRIVER", "STROVIX_TEST_DB2_HOST", "STROVIX_TEST_DB2_PORT",
                           "STROVIX_TEST_DB2_DATABASE", "STROVIX_TEST_DB2_USER"})
    if (Env(name).empty()) return std::string("The DB2 stand-in is not running: ") + name + " is not set";
  return "";
}

// The stand-in's driver brings `fetch` rows from the server per round trip.
std::string ConnectionString(int fetch, const std::string& host = Env("STROVIX_TEST_DB2_HOST"),
                             const std::string& port = Env("STROVIX_TEST_DB2_PORT")) {
  return "DRIVER={" + Env("STROVIX_ODBC_DRIVER") + "};SERVER=" + host + ";PORT=" + port +
         ";DATABASE=" + Env("STROVIX_TEST_DB2_DATABASE") +
         ";UID=" + Env("STROVIX_TEST_DB2_USER") + ";PWD=" + Env("STROVIX_TEST_DB2_PASSWORD") +
         ";UseDeclareFetch=1;Fetch=" + std::to_string(fetch) + ";";
}

// What a caller sees walking a result: each row's values and record number,
// whether it ended, and the error that stopped it.
struct TWalk {
  std::vector<std::string> Rows;
  std::vector<long> RecNos;
  bool Eof = false;
  std::string Error;
  std::string AtError; // where the error leaves the query
  bool operator==(const TWalk&) const = default;
};

// `pauseEvery` rows the caller stops for a while, as a caller busy with the
// rows does, long enough for the read-ahead to fill its ring.
TWalk Walk(TOdbcQuery& q, const std::string& sql, int pauseEvery = 0) {
  TWalk w;
  try {
    q.Execute(sql);
    for (; !q.Eof(); q.Next()) {
      if (pauseEvery > 0 && q.RecNo() % pauseEvery == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::string row;
      for (int i = 0; i < q.ColumnCount(); ++i) row += std::string(q.IsNull(i) ? "<null>" : q.Text(i)) + "|";
      w.Rows.push_back(row);
      w.RecNos.push_back(q.RecNo());
    }
    w.Eof = true;
  } catch (const std::exception& e) {
    w.Error = e.what();
    w.AtError = std::string(q.Eof() ? "at its end" : "not at its end") + ", first value \"" +
                std::string(q.IsNull(0) ? "<null>" : q.Text(0)) + "\"";
    // What a caller that goes on after the error finds.
    try {
      q.Next();
      w.Rows.push_back(q.Eof() ? std::string("<eof>") : std::string(q.Text(0)));
    } catch (const std::exception& again) {
      w.Rows.push_back(std::string("<error> ") + again.what());
    }
  }
  return w;
}

class OdbcReadAhead : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string why = OdbcStandinMissing();
    if (!why.empty()) SKIP_OR_FAIL(why);
  }
  TOdbcConnection& Connect(int fetch) {
    Connection = std::make_unique<TOdbcConnection>();
    Connection->Connect(ConnectionString(fetch));
    return *Connection;
  }
  std::unique_ptr<TOdbcConnection> Connection;
};
} // namespace

TEST_F(OdbcReadAhead, RowsRecordNumbersAndEndAsWithoutIt) {
  struct Case {
    int fetch;   // rows per round trip
    int rowset;  // rows per SQLFetch
    int rows;
  } cases[] = {
      {50, 50, 0},    {50, 50, 1},   {50, 50, 49},  {50, 50, 50},  {50, 50, 51},   {50, 50, 2001},
      {50, 1, 130},   {50, 7, 777},  {7, 50, 333},  {1000, 1000, 1000}, {1000, 1000, 2500},
      {50, 65535, 70}, {50, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("fetch " + std::to_string(c.fetch) + ", rowset " + std::to_string(c.rowset) + ", rows " +
                 std::to_string(c.rows));
    TOdbcConnection& connection = Connect(c.fetch);
    const std::string sql = "select g, ('row ' || g)::varchar(20), case when g % 3 = 0 then null else g * 0.5 end "
                            "from generate_series(1, " + std::to_string(c.rows) + ") g";
    TOdbcQuery ahead(&connection), plain(&connection);
    ahead.SetFetchRows(c.rowset);
    plain.SetFetchRows(c.rowset);
    plain.SetReadAhead(false);
    const TWalk a = Walk(ahead, sql);
    const TWalk p = Walk(plain, sql);
    EXPECT_EQ(a, p);
    // And both are right, not only alike.
    ASSERT_TRUE(a.Eof) << a.Error;
    ASSERT_EQ(a.Rows.size(), static_cast<std::size_t>(c.rows));
    for (int r = 1; r <= c.rows; r += c.rows / 7 + 1) {
      const std::size_t k = static_cast<std::size_t>(r - 1);
      const std::string half = r % 3 == 0 ? "<null>" : std::to_string(r / 2) + (r % 2 ? ".5" : ".0");
      EXPECT_EQ(a.Rows[k], std::to_string(r) + "|row " + std::to_string(r) + "|" + half + "|");
      EXPECT_EQ(a.RecNos[k], r);
    }
  }
}

TEST_F(OdbcReadAhead, ACallerNowFasterNowSlowerSeesEveryRowOnce) {
  // Between its pauses the caller runs dry and sleeps for several blocks at a
  // time; during them the ring fills and the read-ahead sleeps. Rows, end and
  // an error ahead still reach it as without the read-ahead.
  TOdbcConnection& connection = Connect(50);
  struct Case {
    const char* sql;
    int pauseEvery;
  } cases[] = {{"select g, ('row ' || g)::varchar(20) from generate_series(1, 4321) g", 1000},
               {"select g, ('row ' || g)::varchar(20) from generate_series(1, 4321) g", 230},
               {"select 1000 / (2500 - g) from generate_series(1, 3000) g", 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + ", pause every " + std::to_string(c.pauseEvery));
    TOdbcQuery ahead(&connection), plain(&connection);
    plain.SetReadAhead(false);
    const TWalk a = Walk(ahead, c.sql, c.pauseEvery);
    EXPECT_EQ(a, Walk(plain, c.sql));
    EXPECT_GE(a.Rows.size(), 2400u);
  }
}

TEST_F(OdbcReadAhead, WideRowsAsWithoutIt) {
  // Rows of the widest bound text take fewer sets ahead; they still follow
  // each other as without the read-ahead.
  TOdbcConnection& connection = Connect(50);
  const std::string sql = "select g, cast(repeat(chr(65 + g % 26), g % 300) as varchar(32000)) "
                          "from generate_series(1, 777) g";
  for (int rowset : {50, 100}) {
    SCOPED_TRACE("rowset " + std::to_string(rowset));
    TOdbcQuery ahead(&connection), plain(&connection);
    ahead.SetFetchRows(rowset);
    plain.SetFetchRows(rowset);
    plain.SetReadAhead(false);
    const TWalk a = Walk(ahead, sql);
    EXPECT_EQ(a, Walk(plain, sql));
    ASSERT_EQ(a.Rows.size(), 777u);
    EXPECT_EQ(a.Rows[298], "299|" + std::string(299, 'N') + "|");
  }
}

TEST_F(OdbcReadAhead, OneQueryRunsResultsOfOtherShapesOneAfterAnother) {
  // A query keeps the buffers of a result it closed for the read-ahead of
  // the next: a shorter text, a null or a narrower column in a buffer that
  // held something else before shows as it is.
  TOdbcConnection& connection = Connect(50);
  // (A text without a length would be a large object, read row by row.)
  const std::string texts = "select g, case when g % 5 = 0 then null else repeat(chr(65 + g % 26), 40 - g % 40) "
                            "end::varchar(40), g * 0.25 from generate_series(1, ";
  const std::string sqls[] = {texts + "3000) g",
                              "select case when g % 2 = 0 then null else g end, ('n' || g)::varchar(12) "
                              "from generate_series(1, 2500) g",
                              texts + "1234) g",
                              "select g from generate_series(1, 40) g",
                              texts + "4000) g"};
  TOdbcQuery ahead(&connection);
  for (const std::string& sql : sqls) {
    SCOPED_TRACE(sql);
    TOdbcQuery plain(&connection);
    plain.SetReadAhead(false);
    const TWalk a = Walk(ahead, sql, 700);
    ASSERT_TRUE(a.Eof) << a.Error;
    EXPECT_EQ(a, Walk(plain, sql));
  }
}

TEST_F(OdbcReadAhead, ReadAheadNowAndTheRowsOfAResultAllFetched) {
  // Read ahead from the execution on: the rows come in while the caller has
  // not moved, and it sees them as it would have. The server is done with a
  // result once its last block came: a block shorter than the rowset at the
  // execution, the read-ahead's end, or the caller's own fetches; never
  // after an error. Rows that all came are the result's count.
  TOdbcConnection& connection = Connect(50);
  const std::string sql = "select g, ('row ' || g)::varchar(20) from generate_series(1, 3000) g";
  TOdbcQuery q(&connection), plain(&connection);
  q.SetReadAheadRows(5000);
  plain.SetReadAhead(false);
  ASSERT_TRUE(q.Execute(sql));
  EXPECT_FALSE(q.AllRowsFetched());
  q.ReadAheadNow();
  EXPECT_EQ(q.WaitResultRows(), 3000) << "read ahead before the first move";
  EXPECT_TRUE(q.AllRowsFetched());
  EXPECT_EQ(q.RecNo(), 1);
  TWalk a;
  for (; !q.Eof(); q.Next()) {
    a.Rows.push_back(std::string(q.Text(0)) + "|" + std::string(q.Text(1)) + "|");
    a.RecNos.push_back(q.RecNo());
  }
  a.Eof = true;
  EXPECT_EQ(a, Walk(plain, sql));
  EXPECT_EQ(q.WaitResultRows(), 3000) << "and after the walk";

  ASSERT_TRUE(q.Execute("select g from generate_series(1, 30) g"));
  EXPECT_TRUE(q.AllRowsFetched()) << "a short first block is the whole result";
  EXPECT_EQ(q.WaitResultRows(), 30);
  ASSERT_TRUE(plain.Execute(sql));
  for (int i = 0; i < 2999; ++i) plain.Next();
  EXPECT_FALSE(plain.AllRowsFetched()) << "a full block at the end leaves one more fetch";
  EXPECT_EQ(plain.WaitResultRows(), -1);
  plain.Next();
  EXPECT_TRUE(plain.AllRowsFetched());
  EXPECT_EQ(plain.WaitResultRows(), 3000);

  // More rows than the ring holds: the wait ends when it is full, and the
  // connection serves another statement meanwhile.
  q.SetReadAheadRows(1000);
  ASSERT_TRUE(q.Execute(sql));
  q.ReadAheadNow();
  EXPECT_EQ(q.WaitResultRows(), -1);
  EXPECT_EQ(Walk(plain, "select count(*) from generate_series(1, 3000) g").Rows,
            std::vector<std::string>{"3000|"});
  int rows = 0;
  for (; !q.Eof(); q.Next()) ++rows;
  EXPECT_EQ(rows, 3000);

  ASSERT_TRUE(q.Execute("select 1000 / (700 - g) from generate_series(1, 2000) g"));
  q.ReadAheadNow();
  EXPECT_EQ(q.WaitResultRows(), -1) << "an error ahead";
  EXPECT_THROW(
      for (; !q.Eof(); q.Next()) {}, Exception);
  EXPECT_FALSE(q.AllRowsFetched());
  q.Close();
  EXPECT_FALSE(q.AllRowsFetched());
  // Held back, the read-ahead does not start now either.
  ASSERT_TRUE(q.Execute(sql));
  q.HoldAhead(true);
  q.ReadAheadNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(q.AllRowsFetched());
}

TEST_F(OdbcReadAhead, AnErrorAheadIsRaisedAtItsRow) {
  // The server fails on row 700: every row before the round trip that meets
  // it reaches the caller first, and the error then, as without read-ahead.
  for (int rowset : {1, 7, 50, 200}) {
    SCOPED_TRACE("rowset " + std::to_string(rowset));
    TOdbcConnection& connection = Connect(50);
    const std::string sql = "select 1000 / (700 - g) from generate_series(1, 2000) g";
    TOdbcQuery ahead(&connection), plain(&connection);
    ahead.SetFetchRows(rowset);
    plain.SetFetchRows(rowset);
    plain.SetReadAhead(false);
    const TWalk a = Walk(ahead, sql);
    const TWalk p = Walk(plain, sql);
    EXPECT_NE(a.Error.find("division by zero"), std::string::npos) << a.Error;
    EXPECT_FALSE(a.Eof);
    // No value of an earlier block shows after it, and the query stays at its end.
    EXPECT_EQ(a.AtError, "at its end, first value \"<null>\"");
    EXPECT_EQ(a.Rows.back(), "<eof>");
    EXPECT_EQ(a, p);
    EXPECT_GE(a.RecNos.size(), 600u);
    EXPECT_LT(a.RecNos.size(), 700u);
  }
}

TEST_F(OdbcReadAhead, AThreadThatCannotStartIsAnErrorOfTheQuery) {
  // A system out of threads: the move that would start the read-ahead raises
  // an error that says so and leaves the query at its end. Nothing waits for
  // the thread that never ran, nothing joins it, and the query serves its
  // next statement.
  struct TRestore {
    ~TRestore() { TOdbcQuery::SetThreadStart(nullptr); }
  } restore;
  TOdbcQuery::SetThreadStart([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  TOdbcConnection& connection = Connect(50);
  const std::string sql = "select g from generate_series(1, 500) g";
  auto q = std::make_unique<TOdbcQuery>(&connection);
  ASSERT_TRUE(q->Execute(sql));
  EXPECT_EQ(q->Text(0), "1");
  try {
    q->Next();
    ADD_FAILURE() << "the query moved on without its read-ahead";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Can not start the thread that reads the query's rows ahead: ", 0), 0u)
        << e.what();
  }
  EXPECT_TRUE(q->Eof());
  EXPECT_TRUE(q->IsNull(0));
  q->Next();
  EXPECT_TRUE(q->Eof());
  TOdbcQuery::SetThreadStart(nullptr);
  const TWalk again = Walk(*q, sql);
  EXPECT_TRUE(again.Eof) << again.Error;
  EXPECT_EQ(again.Rows.size(), 500u);
  // A failed start with nothing after it: the query goes straight away.
  TOdbcQuery::SetThreadStart([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  ASSERT_TRUE(q->Execute(sql));
  EXPECT_THROW(q->Next(), Exception);
  q.reset();
}

TEST_F(OdbcReadAhead, LeavingAResultMidwayEndsTheThread) {
  const std::string big = "select g, repeat('x', 50)::varchar(50) from generate_series(1, 200000) g";
  const std::string small = "select g from generate_series(1, 3) g";
  struct Case {
    const char* road;
  } cases[] = {{"close"}, {"execute again"}, {"other statement meanwhile"}, {"query destroyed"},
               {"connection disconnects"}, {"connection destroyed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    const std::string road = c.road;
    TOdbcConnection& connection = Connect(50);
    auto q = std::make_unique<TOdbcQuery>(&connection);
    ASSERT_TRUE(q->Execute(big));
    // Far enough that the thread runs and may be inside a fetch.
    for (int r = 0; r < 123; ++r) q->Next();
    ASSERT_EQ(q->Text(0), "124");
    if (road == "close") {
      q->Close();
      EXPECT_FALSE(q->Active());
      EXPECT_TRUE(q->Eof());
      q->Next();
      EXPECT_TRUE(q->Eof());
    } else if (road == "execute again") {
      ASSERT_TRUE(q->Execute(small));
      EXPECT_EQ(Walk(*q, small).Rows, (std::vector<std::string>{"1|", "2|", "3|"}));
    } else if (road == "other statement meanwhile") {
      // The connection serves another statement while this one reads ahead.
      TOdbcQuery other(&connection);
      EXPECT_EQ(Walk(other, small).Rows, (std::vector<std::string>{"1|", "2|", "3|"}));
      for (int r = 0; r < 1000; ++r) q->Next();
      EXPECT_EQ(q->Text(0), "1124");
      EXPECT_EQ(q->RecNo(), 1124);
    } else if (road == "query destroyed") {
      q.reset();
      TOdbcQuery again(&connection);
      EXPECT_EQ(Walk(again, small).Rows.size(), 3u);
    } else if (road == "connection disconnects") {
      connection.Disconnect();
      EXPECT_FALSE(q->Active());
      EXPECT_THROW(q->Execute(small), Exception);
    } else if (road == "connection destroyed") {
      Connection.reset();
      EXPECT_FALSE(q->Active());
      EXPECT_EQ(q->Connection(), nullptr);
    }
  }
}

namespace {
// A second connection that watches the server's sessions.
class TOdbcSleepWatch {
public:
  TOdbcSleepWatch() { FWatcher.Connect(ConnectionString(50)); }
  // The server process of a connection.
  std::string BackendOf(TOdbcConnection& connection) {
    TOdbcQuery q(&connection);
    q.Execute("select pg_backend_pid()");
    return std::string(q.Text(0));
  }
  // Whether that process sleeps in pg_sleep now.
  bool Sleeping(const std::string& backend) {
    return Value("select count(*) from pg_stat_activity where pid = " + backend + " and wait_event = 'PgSleep'") != "0";
  }
  // Whether the server still has a session with that process.
  bool Present(const std::string& backend) {
    return Value("select count(*) from pg_stat_activity where pid = " + backend) != "0";
  }
  // Ends a sleep a failed test left behind, so the server does not keep it.
  void EndSleep(const std::string& backend) {
    if (Sleeping(backend)) Value("select pg_cancel_backend(" + backend + ")");
  }

private:
  std::string Value(const std::string& sql) {
    TOdbcQuery q(&FWatcher);
    q.Execute(sql);
    return std::string(q.Text(0));
  }
  TOdbcConnection FWatcher;
};
} // namespace

// A caller that waits in OnWait for a statement the server runs cancels it
// there: the server ends the statement while it sleeps, the execution fails
// with the server's message, and the connection serves the next statement.
TEST_F(OdbcReadAhead, CancelFromOnWaitEndsTheStatementTheServerRuns) {
  constexpr auto sleepLength = std::chrono::seconds(60);
  TOdbcSleepWatch watch;
  for (const bool parameters : {false, true}) {
    SCOPED_TRACE(parameters ? "prepared with a parameter" : "executed directly");
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    TOdbcQuery q(&connection);
    if (parameters) q.AddParam("60");
    bool cancelled = false;
    int waits = 0;
    std::chrono::steady_clock::time_point slept;
    q.OnWait = [&](TOdbcQuery& waiting) {
      EXPECT_EQ(&waiting, &q);
      ++waits;
      if (cancelled || !watch.Sleeping(backend)) return;
      slept = std::chrono::steady_clock::now();
      cancelled = true;
      q.Cancel();
    };
    std::string error;
    try {
      q.Execute(parameters ? "select 1 from pg_sleep(cast(? as integer))" : "select 1 from pg_sleep(60)");
    } catch (const std::exception& e) {
      error = e.what();
    }
    const auto returned = std::chrono::steady_clock::now();
    ASSERT_TRUE(cancelled) << "the statement ended without sleeping: " << error;
    watch.EndSleep(backend);
    EXPECT_NE(error.find("cancel"), std::string::npos) << error;
    // Returned while the server would still sleep, had the cancel not reached it.
    EXPECT_LT(returned - slept, sleepLength);
    EXPECT_FALSE(q.Active());
    q.OnWait = nullptr;
    q.ClearParams();
    q.Execute("select 7");
    EXPECT_EQ(q.Text(0), "7");
  }
}

namespace {
// A call held once it has left the driver, before its caller hears of its
// end, until the caller has cancelled: a Stop that comes just as the server
// has answered.
struct THeldEnd {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Armed = false;     // the next call to end is held
  bool Ended = false;     // a call is held now
  bool Cancelled = false; // the caller has cancelled meanwhile
};
THeldEnd Held;

void HoldCallEnd() {
  std::unique_lock<std::mutex> lock(Held.Lock);
  if (!Held.Armed) return;
  Held.Armed = false;
  Held.Ended = true;
  Held.Changed.notify_all();
  // Only a bound on a hang: the caller cancels at its next wait.
  Held.Changed.wait_for(lock, std::chrono::seconds(30), [] { return Held.Cancelled; });
}

void ArmHeldEnd() {
  std::lock_guard<std::mutex> lock(Held.Lock);
  Held.Armed = true;
  Held.Ended = false;
  Held.Cancelled = false;
}
} // namespace

// A cancel goes to the driver only while the call it is meant for runs
// there. One that comes once the call has ended, before its caller has heard
// of it, sends nothing: to the driver manager a cancel of a statement at
// rest closes its result (the next call on it fails out of sequence), and to
// a driver that cancels whatever its connection runs, it would end the
// connection's next statement. The query then ends as cancelled, or with its
// rows, and the connection serves the next statement.
TEST_F(OdbcReadAhead, ACancelOnceTheCallHasEndedSendsTheDriverNothing) {
  const struct {
    const char* Name;
    bool Parameter;
    bool Ahead; // the call held is a fetch of rows ahead, not the execution
  } cases[] = {
      {"an execution", false, false},
      {"a prepared execution", true, false},
      {"a fetch of rows ahead", false, true},
  };
  struct TRestore {
    ~TRestore() { TOdbcQuery::SetCallEnded(nullptr); }
  } restore;
  TOdbcQuery::SetCallEnded(HoldCallEnd);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOdbcConnection& connection = Connect(50);
    TOdbcQuery q(&connection);
    q.OnWait = [&](TOdbcQuery& waiting) {
      std::lock_guard<std::mutex> lock(Held.Lock);
      if (!Held.Ended || Held.Cancelled) return;
      waiting.Cancel();
      Held.Cancelled = true;
      Held.Changed.notify_all();
    };
    if (c.Parameter) q.AddParam("1000");
    OdbcCallWatch::TakeIdleCancels();
    if (!c.Ahead) ArmHeldEnd();
    std::string error;
    try {
      q.Execute(c.Parameter ? "select g from generate_series(1, cast(? as integer)) g"
                            : "select g from generate_series(1, 1000) g");
      if (c.Ahead) ArmHeldEnd();
      for (; !q.Eof(); q.Next()) {
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    {
      std::lock_guard<std::mutex> lock(Held.Lock);
      EXPECT_TRUE(Held.Cancelled) << "no call was held: " << error;
      Held.Armed = false;
    }
    EXPECT_EQ(OdbcCallWatch::TakeIdleCancels(), 0);
    EXPECT_TRUE(error.empty() || error.find("cancelled") != std::string::npos) << error;
    q.OnWait = nullptr;
    q.ClearParams();
    q.Execute("select 7");
    EXPECT_EQ(q.Text(0), "7");
  }
}

// The connection goes (a logoff, the connection object destroyed) while a
// caller waits in OnWait for a statement the server runs: an execution or a
// fetch on the waiting thread, or a fetch of rows ahead. The statement is
// cancelled; nothing is freed while a call is inside the driver. The caller's
// call then fails saying why, with the server's own message. The stand-in's
// driver cancels an execution, which has ended when the connection is gone,
// but not a fetch under way: that call is given up a few seconds after its
// cancel and the connection goes at once; the server ends the block on its
// own, and the thread of the call frees the statement and the connection
// when it returns.
TEST_F(OdbcReadAhead, ConnectionGoingWhileAStatementRunsEndsItBeforeFreeingIt) {
  // Row 60 sleeps: the first block of 50 rows comes at once, the second sleeps.
  const std::string laterBlock =
      "select g, (select 1 from pg_sleep(case when g = 60 then 4 else 0 end)) from generate_series(1, 100) g";
  struct Case {
    const char* name;
    std::string sql;
    bool parameter;
    bool readAhead;
    bool destroy;   // the connection object goes, not only its session
    bool execution; // the call is an execution, which the server cancels
    bool beside = false; // another query of the connection holds an open result, made first
  } cases[] = {
      {"executed directly, disconnect", "select 1 from pg_sleep(60)", false, true, false, true},
      {"executed directly beside another open result, disconnect", "select 1 from pg_sleep(60)", false, true, false,
       true, true},
      {"prepared with a parameter, disconnect", "select 1 from pg_sleep(cast(? as integer))", true, true, false, true},
      {"executed directly, connection destroyed", "select 1 from pg_sleep(60)", false, true, true, true},
      {"a later block fetched for the caller, disconnect", laterBlock, false, false, false, false},
      {"a later block read ahead, disconnect", laterBlock, false, true, false, false},
      {"a later block read ahead, connection destroyed", laterBlock, false, true, true, false},
  };
  TOdbcSleepWatch watch;
  OdbcCallWatch::TakeFaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    // Closed by the disconnect before the statement that runs: a driver that
    // serves the connection one call at a time would hold its close until
    // the running statement ended, were that not cancelled first.
    TOdbcQuery before(&connection);
    if (c.beside) before.Execute("select g from generate_series(1, 200) g");
    TOdbcQuery q(&connection);
    q.SetReadAhead(c.readAhead);
    if (c.parameter) q.AddParam("60");
    bool gone = false;
    bool sleptAfter = true;
    std::chrono::steady_clock::duration going{};
    q.OnWait = [&](TOdbcQuery&) {
      if (gone || !watch.Sleeping(backend)) return;
      gone = true;
      const auto start = std::chrono::steady_clock::now();
      if (c.destroy) Connection.reset();
      else connection.Disconnect();
      going = std::chrono::steady_clock::now() - start;
      // The statement is over on the server once the connection is gone.
      sleptAfter = watch.Sleeping(backend);
    };
    std::string error;
    try {
      for (q.Execute(c.sql); !q.Eof(); q.Next()) {
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    ASSERT_TRUE(gone) << "the statement ended without sleeping: " << error;
    if (c.execution) {
      watch.EndSleep(backend);
      EXPECT_FALSE(sleptAfter);
    } else {
      EXPECT_TRUE(sleptAfter) << "the fetch was not given up";
      // The given-up call returns once the block has come; its thread then
      // frees the statement and closes the session.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (watch.Present(backend) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(watch.Present(backend));
    }
    // The sleep lasts a minute, a later block four seconds; the cancel, or
    // the giving up of a call that does not end, a few seconds at most.
    EXPECT_LT(going, std::chrono::seconds(5));
    EXPECT_EQ(OdbcCallWatch::TakeFaults(), std::vector<std::string>());
    EXPECT_EQ(error.rfind("The statement was cancelled: its connection was closed.", 0), 0u) << error;
    if (c.execution) {
      EXPECT_NE(error.find("canceling statement"), std::string::npos) << error;
    }
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(q.Execute("select 1"), EOdbcError);
  }
}

// An execution started without waiting for it (the next table's statement
// while a table's last rows are written) has the connection to itself until
// its call has left the driver: another query's close, execution, a prepared
// statement's execution or the connection's commit waits for it, also while
// the started query itself waits for it, so that no two calls meet in a
// driver that mixes them up (the watch counts calls begun on the connection
// while another runs). The read-ahead makes no fetch after a short last
// block, so that once the rows are all fetched no call of it is left to meet
// the next statement. The started statement is taken with its rows or its
// error; a close or the connection going before that cancels it on the
// server.
TEST_F(OdbcReadAhead, AStartedExecutionHasTheConnectionToItself) {
  constexpr auto waitLimit = std::chrono::seconds(30);
  TOdbcSleepWatch watch;
  OdbcCallWatch::TakeFaults();
  const auto sleepingSoon = [&](const std::string& backend) {
    const auto until = std::chrono::steady_clock::now() + waitLimit;
    while (!watch.Sleeping(backend) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return watch.Sleeping(backend);
  };
  const struct {
    const char* Name;
    std::function<void(TOdbcConnection&, TOdbcQuery& other)> Act;
  } waits[] = {
      {"another query's close", [](TOdbcConnection&, TOdbcQuery& other) { other.Close(); }},
      {"another query's execution", [](TOdbcConnection&, TOdbcQuery& other) { other.Execute("select 8"); }},
      {"a commit",
       [](TOdbcConnection& connection, TOdbcQuery&) {
         connection.StartTransaction();
         connection.Commit();
       }},
      {"a prepared statement's execution",
       [](TOdbcConnection& connection, TOdbcQuery&) {
         TOdbcStatement statement(&connection);
         statement.Prepare("select cast(? as integer)", {SQL_INTEGER});
         statement.SetValue(0, 0, "1");
         statement.Execute(1);
       }},
  };
  OdbcCallWatch::TakeOverlaps();
  for (const auto& w : waits) {
    SCOPED_TRACE(w.Name);
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    TOdbcQuery current(&connection);
    current.Execute("select g from generate_series(1, 200) g");
    TOdbcQuery next(&connection);
    next.StartExecute("select 5 from pg_sleep(1)");
    EXPECT_TRUE(next.ExecuteStarted());
    ASSERT_TRUE(sleepingSoon(backend));
    w.Act(connection, current);
    EXPECT_FALSE(watch.Sleeping(backend)) << "went on while the started statement ran";
    ASSERT_TRUE(next.FinishExecute());
    EXPECT_EQ(next.Text(0), "5");
    EXPECT_FALSE(next.ExecuteStarted());
    EXPECT_EQ(OdbcCallWatch::TakeOverlaps(), 0);
  }

  // Another query's execution from the wait for the started statement.
  {
    TOdbcConnection& connection = Connect(50);
    TOdbcQuery other(&connection);
    TOdbcQuery next(&connection);
    next.StartExecute("select 5 from pg_sleep(1)");
    bool executed = false;
    next.OnWait = [&](TOdbcQuery&) {
      if (executed) return;
      executed = true;
      other.Execute("select 8");
    };
    ASSERT_TRUE(next.FinishExecute());
    EXPECT_TRUE(executed);
    EXPECT_EQ(next.Text(0), "5");
    EXPECT_EQ(other.Text(0), "8");
    EXPECT_EQ(OdbcCallWatch::TakeOverlaps(), 0);
  }

  // The next statement starts once the rows are all fetched, the last block
  // short (two blocks of 50 and 20 rows): the fetch that would follow it is
  // slow to come, were it made.
  {
    struct TRestore {
      ~TRestore() { OdbcCallWatch::SlowLastFetches(0); }
    } restore;
    OdbcCallWatch::SlowLastFetches(500);
    TOdbcConnection& connection = Connect(50);
    TOdbcQuery current(&connection);
    current.SetFetchRows(50);
    ASSERT_TRUE(current.Execute("select g from generate_series(1, 120) g"));
    long rows = 1;
    while (!current.AllRowsFetched() && !current.Eof()) {
      current.Next();
      ++rows;
    }
    ASSERT_TRUE(current.AllRowsFetched());
    TOdbcQuery next(&connection);
    next.StartExecute("select 6");
    ASSERT_TRUE(next.FinishExecute());
    EXPECT_EQ(next.Text(0), "6");
    EXPECT_EQ(OdbcCallWatch::TakeOverlaps(), 0) << "after row " << rows;
    for (; !current.Eof(); current.Next()) ++rows;
    EXPECT_EQ(rows, 121);
  }

  // A statement that fails raises at its take; the query serves the next.
  {
    TOdbcConnection& connection = Connect(50);
    TOdbcQuery q(&connection);
    q.StartExecute("select * from no_such_table");
    EXPECT_THROW(q.FinishExecute(), EOdbcError);
    q.Execute("select 9");
    EXPECT_EQ(q.Text(0), "9");
  }
  // Given up before its take: the server's statement ends at once.
  for (const bool disconnect : {false, true}) {
    SCOPED_TRACE(disconnect ? "the connection goes" : "the query closes");
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    TOdbcQuery q(&connection);
    q.StartExecute("select 1 from pg_sleep(60)");
    ASSERT_TRUE(sleepingSoon(backend));
    const auto start = std::chrono::steady_clock::now();
    if (disconnect) connection.Disconnect();
    else q.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, waitLimit);
    watch.EndSleep(backend);
    std::string error;
    try {
      q.FinishExecute();
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, disconnect ? "The statement was cancelled: its connection was closed." : "No statement was started");
    if (!disconnect) {
      q.Execute("select 4");
      EXPECT_EQ(q.Text(0), "4");
    }
  }
  EXPECT_EQ(OdbcCallWatch::TakeFaults(), std::vector<std::string>());
}

// The server stops answering while a call of the connection is inside the
// driver: a statement executed, one started ahead, rows read ahead. Each way
// of ending the wait (a cancel from OnWait, a close, the connection going)
// returns within a few seconds of its cancel instead of waiting for the
// server: the call that does not leave the driver is given up, and OnWait
// (or the connection's) keeps being called meanwhile. A call given up raises
// a message naming the server. Once the server answers again, the call
// returns and its thread frees what it kept; nothing is freed under it.
TEST_F(OdbcReadAhead, AServerThatStopsAnsweringHoldsNoWaitForEver) {
  constexpr auto bound = std::chrono::seconds(10);
  const std::string server = Env("STROVIX_TEST_DB2_HOST") + ":" + Env("STROVIX_TEST_DB2_PORT");
  const std::string slowBlock =
      "select g, (select 1 from pg_sleep(case when g = 60 then 4 else 0 end)) from generate_series(1, 100) g";
  enum TRoad { CancelExecution, DisconnectDuringExecution, CloseStarted, DisconnectDuringStarted, CloseReadAhead,
               DisconnectDuringReadAhead };
  const struct {
    const char* Name;
    TRoad Road;
    const char* Error; // the start of what the waiting call raised; empty: nothing raised
  } cases[] = {
      {"an execution cancelled from OnWait", CancelExecution, "The database server "},
      {"the connection going during an execution", DisconnectDuringExecution,
       "The statement was cancelled: its connection was closed."},
      {"a started execution closed", CloseStarted, ""},
      {"the connection going during a started execution", DisconnectDuringStarted, ""},
      {"a query closed while it reads ahead", CloseReadAhead, ""},
      {"the connection going while a query reads ahead", DisconnectDuringReadAhead, ""},
  };
  TOdbcSleepWatch watch;
  OdbcCallWatch::TakeFaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    std::unique_ptr<TProcessPause> stopped;
    const auto stopWhenSleeping = [&] {
      if (stopped || !watch.Sleeping(backend)) return false;
      stopped = std::make_unique<TProcessPause>(backend);
      return true;
    };
    int connectionWaits = 0;
    connection.OnWait = [&] { ++connectionWaits; };
    TOdbcQuery q(&connection);
    int waitsAfter = 0;
    std::chrono::steady_clock::time_point at{};
    std::chrono::steady_clock::duration took{};
    std::string error;
    const auto act = [&](const std::function<void()>& action) {
      at = std::chrono::steady_clock::now();
      action();
      took = std::chrono::steady_clock::now() - at;
    };
    try {
      switch (c.Road) {
        case CancelExecution:
        case DisconnectDuringExecution:
          q.OnWait = [&](TOdbcQuery& waiting) {
            if (stopped) {
              ++waitsAfter;
              if (c.Road == CancelExecution) waiting.Cancel();
              return;
            }
            if (!stopWhenSleeping()) return;
            at = std::chrono::steady_clock::now();
            if (c.Road == CancelExecution) waiting.Cancel();
            else act([&] { connection.Disconnect(); });
          };
          try {
            q.Execute("select 1 from pg_sleep(60)");
          } catch (const std::exception& e) {
            error = e.what();
          }
          if (c.Road == CancelExecution) took = std::chrono::steady_clock::now() - at;
          break;
        case CloseStarted:
        case DisconnectDuringStarted:
        case CloseReadAhead:
        case DisconnectDuringReadAhead: {
          const bool started = c.Road == CloseStarted || c.Road == DisconnectDuringStarted;
          if (started) {
            q.StartExecute("select 1 from pg_sleep(60)");
          } else {
            ASSERT_TRUE(q.Execute(slowBlock));
            q.Next(); // the read-ahead starts: its fetch of the second block sleeps
          }
          for (const auto until = std::chrono::steady_clock::now() + bound; !stopWhenSleeping() &&
                                                                             std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          ASSERT_TRUE(stopped) << "the statement never slept";
          if (c.Road == CloseStarted || c.Road == CloseReadAhead) act([&] { q.Close(); });
          else act([&] { connection.Disconnect(); });
          break;
        }
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    ASSERT_TRUE(stopped) << "the statement never slept: " << error;
    EXPECT_LT(took, bound);
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
    if (c.Road == CancelExecution) {
      EXPECT_NE(error.find(server + " does not answer"), std::string::npos) << error;
      // The caller that waits keeps answering.
      EXPECT_GT(waitsAfter, 10);
    }
    if (c.Road == DisconnectDuringStarted || c.Road == DisconnectDuringReadAhead) {
      EXPECT_GT(connectionWaits, 10);
    }
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(OdbcCallWatch::TakeFaults(), std::vector<std::string>());
    // The server answers again: the call given up returns and its thread
    // lets go of the statement (and of the connection, when it went).
    stopped->Resume();
    watch.EndSleep(backend);
    const bool disconnected = c.Road == DisconnectDuringExecution || c.Road == DisconnectDuringStarted ||
                              c.Road == DisconnectDuringReadAhead;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((disconnected ? watch.Present(backend) : watch.Sleeping(backend)) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (disconnected) {
      EXPECT_FALSE(watch.Present(backend));
    }
    while (TOdbcCall::StuckCalls() > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(TOdbcCall::StuckCalls(), 0);
    EXPECT_EQ(OdbcCallWatch::TakeFaults(), std::vector<std::string>());
    if (!disconnected) {
      // The connection serves the next statement.
      q.OnWait = nullptr;
      q.Execute("select 3");
      EXPECT_EQ(q.Text(0), "3");
    }
  }
}

namespace {
// Runs action on a thread of its own and waits for it `bound` at most; then
// the server is let answer again, so that an action still waiting on it
// returns and its thread ends. Whether it returned within the bound.
// Once the server answers again, the calls given up return within a while
// and their threads let go of what they kept; nothing was freed under a call.
void ExpectGivenUpCallsLetGo() {
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       TOdbcCall::StuckCalls() > 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(TOdbcCall::StuckCalls(), 0);
  EXPECT_EQ(OdbcCallWatch::TakeFaults(), std::vector<std::string>());
}

// The pause is a TProcessPause or a THeldRelay: resumed once the action has
// returned or the bound has passed.
template <class TPause>
bool ReturnsWithin(std::chrono::seconds bound, TPause& stopped, const std::function<void()>& action) {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::thread thread([&] {
    action();
    std::lock_guard<std::mutex> hold(lock);
    done = true;
    changed.notify_all();
  });
  bool returned = false;
  {
    std::unique_lock<std::mutex> hold(lock);
    returned = changed.wait_for(hold, bound, [&] { return done; });
  }
  stopped.Resume();
  thread.join();
  return returned;
}
} // namespace

// The server stops answering while a result of the connection is open and
// idle (its read-ahead asleep on a full ring, or none), or while a fetch of
// rows ahead is inside the driver. Whatever the program then does on the
// connection returns within the bound, the side that waits called meanwhile:
// what ends a result (a close, a new execution, the query or the connection
// going) gives its close up by itself; a call that only a user can end (a
// grid edit, a commit, another statement's wait for the connection) ends
// when the window logs off from its OnWait or, with an OnWait of its own,
// stops it there.
TEST_F(OdbcReadAhead, NoCallOfTheConnectionWaitsForASilentServer) {
  constexpr auto bound = std::chrono::seconds(10);
  const std::string slowBlock =
      "select g, (select 1 from pg_sleep(case when g = 60 then 4 else 0 end)) from generate_series(1, 100) g";
  const std::string closed = "The statement was cancelled: its connection was closed.";
  enum TBefore { RingFull, NoReadAhead, BesideFetchAhead };
  struct TState {
    TOdbcConnection& Connection;
    std::unique_ptr<TOdbcQuery> Result;  // the idle result, or the one reading ahead
    std::unique_ptr<TOdbcStatement> Edit; // a grid's prepared update
    int QueryWaits = 0;
    bool Stopped = false;   // the act stopped its wait
    int WaitsAfterStop = 0; // the connection's waits since
  };
  const struct {
    const char* Name;
    TBefore Before;
    bool InTransaction;
    bool LogsOff; // the window logs off from the connection's OnWait
    std::function<void(TState&)> Act;
    std::string Error; // the start of what the act raised; empty: nothing
  } cases[] = {
      {"the idle result closed", RingFull, false, false, [](TState& s) { s.Result->Close(); }, ""},
      {"the idle result closed, not read ahead", NoReadAhead, false, false, [](TState& s) { s.Result->Close(); }, ""},
      {"a logoff beside the idle result", RingFull, false, false, [](TState& s) { s.Connection.Disconnect(); }, ""},
      {"the query executed again", RingFull, false, false, [](TState& s) { s.Result->Execute("select 1"); },
       "The database server "},
      {"the query destroyed", NoReadAhead, false, false, [](TState& s) { s.Result.reset(); }, ""},
      {"a grid edit", RingFull, false, true,
       [](TState& s) {
         s.Edit->SetValue(0, 0, "1");
         s.Edit->Execute(1);
       },
       closed},
      {"a commit", NoReadAhead, true, true, [](TState& s) { s.Connection.Commit(); }, closed},
      {"a logoff inside a transaction", RingFull, true, false, [](TState& s) { s.Connection.Disconnect(); }, ""},
      {"another query's execution stopped from its OnWait", BesideFetchAhead, false, false,
       [](TState& s) {
         TOdbcQuery other(&s.Connection);
         other.OnWait = [&s](TOdbcQuery& waiting) {
           if (++s.QueryWaits == 20) waiting.Cancel();
         };
         other.Execute("select 1");
       },
       "The statement was cancelled"},
      {"another query's execution without OnWait", BesideFetchAhead, false, true,
       [](TState& s) {
         TOdbcQuery other(&s.Connection);
         other.Execute("select 1");
       },
       closed},
      {"a grid edit beside the fetch", BesideFetchAhead, false, true,
       [](TState& s) {
         s.Edit->SetValue(0, 0, "1");
         s.Edit->Execute(1);
       },
       closed},
      {"a walk past the block without OnWait", BesideFetchAhead, false, true,
       [](TState& s) {
         for (int k = 0; k < 1000 && !s.Result->Eof(); ++k) s.Result->Next();
       },
       closed},
      // The fetch ahead cannot be cancelled: the stop gives it up at once,
      // and nothing waits on the server after the stop.
      {"a walk past the block stopped from its OnWait", BesideFetchAhead, false, false,
       [](TState& s) {
         s.Result->OnWait = [&s](TOdbcQuery& waiting) {
           if (++s.QueryWaits < 20) return;
           waiting.Cancel();
           s.Stopped = true;
         };
         try {
           for (int k = 0; k < 1000 && !s.Result->Eof(); ++k) s.Result->Next();
         } catch (const EOdbcCancelled&) {
           EXPECT_TRUE(s.Stopped);
           EXPECT_EQ(s.WaitsAfterStop, 0);
           EXPECT_GT(TOdbcCall::StuckCalls(), 0) << "the fetch was not left inside the driver";
           throw;
         }
       },
       "The statement was cancelled"},
  };
  TOdbcSleepWatch watch;
  OdbcCallWatch::TakeFaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    TState s{connection, std::make_unique<TOdbcQuery>(&connection), std::make_unique<TOdbcStatement>(&connection)};
    s.Edit->Prepare("select cast(? as integer)", {SQL_INTEGER});
    if (c.InTransaction) connection.StartTransaction();
    std::unique_ptr<TProcessPause> stopped;
    if (c.Before == BesideFetchAhead) {
      ASSERT_TRUE(s.Result->Execute(slowBlock));
      s.Result->Next(); // the read-ahead starts: its fetch of the second block sleeps
      for (const auto until = std::chrono::steady_clock::now() + bound;
           !stopped && std::chrono::steady_clock::now() < until;) {
        if (watch.Sleeping(backend)) stopped = std::make_unique<TProcessPause>(backend);
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(stopped) << "the fetch never slept";
    } else {
      s.Result->SetReadAhead(c.Before == RingFull);
      ASSERT_TRUE(s.Result->Execute("select g, 'row ' || g from generate_series(1, 100000) g"));
      s.Result->Next();
      // The ring fills and the read-ahead sleeps: nothing of the connection
      // is inside the driver.
      EXPECT_EQ(s.Result->WaitResultRows(), -1);
      stopped = std::make_unique<TProcessPause>(backend);
    }
    int connectionWaits = 0;
    connection.OnWait = [&] {
      if (s.Stopped) ++s.WaitsAfterStop;
      if (++connectionWaits == 20 && c.LogsOff) connection.Disconnect();
    };
    std::string error = "(still waiting)";
    EXPECT_TRUE(ReturnsWithin(bound, *stopped, [&] {
      try {
        c.Act(s);
        error.clear();
      } catch (const std::exception& e) {
        error = e.what();
      }
    }));
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
    if (!c.Error.empty()) {
      EXPECT_FALSE(error.empty());
    }
    EXPECT_GT(connectionWaits + s.QueryWaits, 0) << "nothing was called while the act waited";
    connection.OnWait = nullptr;
    // The server answers again: the calls given up return and let go of
    // what they kept.
    watch.EndSleep(backend);
    s.Result.reset();
    s.Edit.reset();
    connection.Disconnect();
    ExpectGivenUpCallsLetGo();
  }
}

// A fetch ahead hangs on a server that stopped answering, or was given up
// there and is still inside the driver: whatever else the window does on the
// connection meanwhile returns within seconds instead of queueing behind it
// in the driver. Asked whether the connection is dead, it does not know
// while the fetch runs, nor once the fetch was given up because its result
// was closed (the server may only be slow); another query goes without
// waiting; a fetch of another result open on the connection waits for the
// fetch given up a while, then raises that the previous statement is still
// ending.
TEST_F(OdbcReadAhead, NothingQueuesForEverBehindACallTheServerDoesNotAnswer) {
  constexpr auto bound = std::chrono::seconds(10);
  const std::string server = Env("STROVIX_TEST_DB2_HOST") + ":" + Env("STROVIX_TEST_DB2_PORT");
  const std::string stillEnding =
      "The database server " + server + " is still ending the previous statement; try again in a moment.";
  const std::string slowBlock =
      "select g, (select 1 from pg_sleep(case when g = 60 then 4 else 0 end)) from generate_series(1, 100) g";
  using TQueryPtr = std::unique_ptr<TOdbcQuery>;
  const auto deadOrNot = [](TOdbcConnection& connection, TQueryPtr&) {
    return std::string(connection.Dead() ? "dead" : "not known dead");
  };
  // The error of walking the rest of the other query's result.
  const auto walkOther = [](TOdbcConnection&, TQueryPtr& other) {
    try {
      for (int k = 0; k < 1000 && !other->Eof(); ++k) other->Next();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("walked to the end");
  };
  const struct {
    const char* Name;
    bool GivenUp; // the fetch ahead was given up (the query closed) before the act
    const char* OtherSql; // what the other query runs before the fetch hangs; empty: nothing
    std::function<std::string(TOdbcConnection&, TQueryPtr& other)> Act;
    std::string Outcome;
  } cases[] = {
      {"whether the connection is dead, beside the fetch", false, "", deadOrNot, "not known dead"},
      {"whether the connection is dead, after the give-up", true, "", deadOrNot, "not known dead"},
      {"an idle query with its result destroyed, beside the fetch", false, "select 1",
       [](TOdbcConnection&, TQueryPtr& other) {
         other.reset();
         return std::string("gone");
       },
       "gone"},
      {"the next row of a result with a large object, after the give-up", true,
       "select g, cast(repeat('x', 10) as text) from generate_series(1, 200) g", walkOther, stillEnding},
      {"the next block of a result read ahead, after the give-up", true, "select g from generate_series(1, 200) g",
       walkOther, stillEnding},
  };
  TOdbcSleepWatch watch;
  OdbcCallWatch::TakeFaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    auto other = std::make_unique<TOdbcQuery>(&connection);
    if (*c.OtherSql) {
      ASSERT_TRUE(other->Execute(c.OtherSql));
    }
    TOdbcQuery hung(&connection);
    ASSERT_TRUE(hung.Execute(slowBlock));
    hung.Next(); // the read-ahead starts: its fetch of the second block sleeps
    std::unique_ptr<TProcessPause> stopped;
    for (const auto until = std::chrono::steady_clock::now() + bound;
         !stopped && std::chrono::steady_clock::now() < until;) {
      if (watch.Sleeping(backend)) stopped = std::make_unique<TProcessPause>(backend);
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(stopped) << "the fetch never slept";
    if (c.GivenUp) {
      hung.Close();
      ASSERT_EQ(TOdbcCall::StuckCalls(), 1);
    }
    std::string outcome;
    EXPECT_TRUE(ReturnsWithin(bound, *stopped, [&] { outcome = c.Act(connection, other); }));
    EXPECT_EQ(outcome, c.Outcome);
    // The server answers again: the fetch returns and lets go of what it kept.
    watch.EndSleep(backend);
    ExpectGivenUpCallsLetGo();
  }
}

// An execution started ahead (a run's next table) meets a server that stops
// answering. Whatever else needs the connection meanwhile and has no Stop of
// its own waits for it a while, then cancels it and gives it up when it
// does not end: a close goes on without it, a statement or a transaction
// call says the server does not answer.
TEST_F(OdbcReadAhead, AWaitForAStartedExecutionHasTheBound) {
  constexpr auto bound = std::chrono::seconds(10);
  const std::string noAnswer = "The database server " + Env("STROVIX_TEST_DB2_HOST") + ":" +
                               Env("STROVIX_TEST_DB2_PORT") + " does not answer: its statement was given up.";
  const struct {
    const char* Name;
    std::function<void(TOdbcConnection&, TOdbcQuery& other, TOdbcStatement&)> Act;
    std::string Error;
  } cases[] = {
      {"another query's close", [](TOdbcConnection&, TOdbcQuery& other, TOdbcStatement&) { other.Close(); }, ""},
      {"a prepared statement's execution",
       [](TOdbcConnection&, TOdbcQuery&, TOdbcStatement& statement) {
         statement.SetValue(0, 0, "1");
         statement.Execute(1);
       },
       noAnswer},
      {"a transaction started", [](TOdbcConnection& connection, TOdbcQuery&, TOdbcStatement&) {
         connection.StartTransaction();
       },
       noAnswer},
  };
  TOdbcSleepWatch watch;
  OdbcCallWatch::TakeFaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    TOdbcStatement statement(&connection);
    statement.Prepare("select cast(? as integer)", {SQL_INTEGER});
    TOdbcQuery other(&connection);
    ASSERT_TRUE(other.Execute("select g from generate_series(1, 20) g"));
    TOdbcQuery started(&connection);
    started.StartExecute("select 1 from pg_sleep(60)");
    std::unique_ptr<TProcessPause> stopped;
    for (const auto until = std::chrono::steady_clock::now() + bound;
         !stopped && std::chrono::steady_clock::now() < until;) {
      if (watch.Sleeping(backend)) stopped = std::make_unique<TProcessPause>(backend);
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(stopped) << "the started statement never slept";
    int waits = 0;
    connection.OnWait = [&] { ++waits; };
    std::string error = "(still waiting)";
    EXPECT_TRUE(ReturnsWithin(bound, *stopped, [&] {
      try {
        c.Act(connection, other, statement);
        error.clear();
      } catch (const std::exception& e) {
        error = e.what();
      }
    }));
    EXPECT_EQ(error, c.Error);
    EXPECT_GT(waits, 0);
    connection.OnWait = nullptr;
    watch.EndSleep(backend);
    try {
      started.FinishExecute();
    } catch (const std::exception&) {
      // Cancelled or given up: either way it ended.
    }
    ExpectGivenUpCallsLetGo();
  }
}

// A call given up counts as stuck (what lets a stop of the process end it at
// once rather than wait for the driver) until its thread has let go of the
// driver: not only when the call has left the driver, but once its thread has
// also freed what it kept.
TEST_F(OdbcReadAhead, ACallGivenUpIsStuckUntilItsThreadLetsGoOfTheDriver) {
  struct TRestore {
    ~TRestore() { TOdbcQuery::SetCallEnded(nullptr); }
  } restore;
  TOdbcSleepWatch watch;
  TOdbcConnection& connection = Connect(50);
  const std::string backend = watch.BackendOf(connection);
  std::unique_ptr<TProcessPause> stopped;
  TOdbcQuery q(&connection);
  q.OnWait = [&](TOdbcQuery& waiting) {
    if (!stopped && watch.Sleeping(backend)) stopped = std::make_unique<TProcessPause>(backend);
    if (stopped) waiting.Cancel();
  };
  // Ends by itself soon after the server goes on: its time passes meanwhile.
  EXPECT_THROW(q.Execute("select 1 from pg_sleep(5)"), EOdbcError);
  ASSERT_TRUE(stopped) << "the statement never slept";
  ASSERT_EQ(TOdbcCall::StuckCalls(), 1);
  TOdbcQuery::SetCallEnded(HoldCallEnd);
  ArmHeldEnd();
  stopped->Resume();
  {
    std::unique_lock<std::mutex> lock(Held.Lock);
    ASSERT_TRUE(Held.Changed.wait_for(lock, std::chrono::seconds(30), [] { return Held.Ended; }))
        << "the call given up never returned";
  }
  // Out of the driver, but its thread still holds the statement.
  EXPECT_EQ(TOdbcCall::StuckCalls(), 1);
  {
    std::lock_guard<std::mutex> lock(Held.Lock);
    Held.Cancelled = true;
  }
  Held.Changed.notify_all();
  ExpectGivenUpCallsLetGo();
}

// A result closed while its fetch ahead waits on a slow block (the server
// answers, only late): the fetch is given up after the bound, and the
// connection is not taken for lost. The next statement waits for the fetch
// a while: a fetch that comes back meanwhile leaves the connection to it;
// one that does not makes it fail saying the previous statement is still
// ending, and once the fetch has come back the connection serves again.
TEST_F(OdbcReadAhead, AResultClosedDuringASlowFetchLeavesTheConnectionAlive) {
  const std::string server = Env("STROVIX_TEST_DB2_HOST") + ":" + Env("STROVIX_TEST_DB2_PORT");
  const struct {
    const char* Name;
    int Sleep; // seconds the block takes
    std::string Outcome;
  } cases[] = {
      {"the fetch comes back while the next statement waits", 5, "2"},
      {"the fetch outlasts the wait", 30,
       "The database server " + server + " is still ending the previous statement; try again in a moment."},
  };
  TOdbcSleepWatch watch;
  OdbcCallWatch::TakeFaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    TOdbcQuery closing(&connection);
    ASSERT_TRUE(closing.Execute("select g, (select 1 from pg_sleep(case when g = 60 then " + std::to_string(c.Sleep) +
                                " else 0 end)) from generate_series(1, 100) g"));
    closing.Next(); // the read-ahead starts: its fetch of the second block sleeps
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !watch.Sleeping(backend) && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(watch.Sleeping(backend)) << "the fetch never slept";
    closing.Close();
    EXPECT_FALSE(connection.Dead());
    TOdbcQuery next(&connection);
    std::string outcome;
    try {
      next.Execute("select 2");
      outcome = next.Text(0);
    } catch (const std::exception& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.Outcome);
    EXPECT_FALSE(connection.Dead());
    watch.EndSleep(backend);
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         TOdbcCall::StuckCalls() > 0 && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(TOdbcCall::StuckCalls(), 0);
    next.Execute("select 3");
    EXPECT_EQ(next.Text(0), "3");
    EXPECT_EQ(OdbcCallWatch::TakeFaults(), std::vector<std::string>());
  }
}

// A fetch of rows ahead has the connection to itself while it is inside the
// driver: a prepared statement's execution (a row written back from a grid)
// or a transaction's calls on the connection wait until it has left, since
// a driver that lets them in beside it may leave the transaction broken.
TEST_F(OdbcReadAhead, AFetchAheadHasTheConnectionToItself) {
  const std::string slowBlock =
      "select g, (select 1 from pg_sleep(case when g = 60 then 1 else 0 end)) from generate_series(1, 100) g";
  const struct {
    const char* Name;
    std::function<void(TOdbcConnection&, TOdbcStatement&)> Act;
  } cases[] = {
      {"a prepared statement's execution",
       [](TOdbcConnection&, TOdbcStatement& statement) {
         statement.SetValue(0, 0, "1");
         statement.Execute(1);
       }},
      {"a transaction started and committed",
       [](TOdbcConnection& connection, TOdbcStatement&) {
         connection.StartTransaction();
         connection.Commit();
       }},
  };
  TOdbcSleepWatch watch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    TOdbcStatement statement(&connection);
    statement.Prepare("select cast(? as integer)", {SQL_INTEGER});
    TOdbcQuery ahead(&connection);
    ASSERT_TRUE(ahead.Execute(slowBlock));
    OdbcCallWatch::TakeOverlaps();
    ahead.Next(); // the read-ahead starts: its fetch of the second block sleeps
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !watch.Sleeping(backend) && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(watch.Sleeping(backend)) << "the fetch never slept";
    c.Act(connection, statement);
    EXPECT_EQ(OdbcCallWatch::TakeOverlaps(), 0);
    long rows = 1;
    for (; !ahead.Eof(); ahead.Next()) ++rows;
    EXPECT_EQ(rows, 100);
  }
}

namespace {
// The backend of one connection stopped at the moment the call under test
// has made its first driver calls (its statement allocated, its execution
// returned): what it asks the server after them meets a silent server.
std::mutex StopLock;
std::string StopBackend;
int StopAfterCalls = 0;
std::unique_ptr<TProcessPause> StoppedByHook;

void StopAfterNthCall() {
  std::lock_guard<std::mutex> hold(StopLock);
  if (StopAfterCalls <= 0 || --StopAfterCalls > 0) return;
  StoppedByHook = std::make_unique<TProcessPause>(StopBackend);
}
} // namespace

// Every call of the connection that can reach the server waits through the
// connection's one wait policy: with the server stopped, the owner's stop
// (here a second after the call began) ends each within the bound, the
// policy's waiting side called meanwhile, though no caller chose a way out
// of its own. What the driver knows once (the server's name) is not asked
// again beside a fetch ahead; a logon stopped leaves nothing logged on.
TEST_F(OdbcReadAhead, EveryCallWaitsThroughTheConnectionsPolicy) {
  constexpr auto bound = std::chrono::seconds(10);
  const std::string server = Env("STROVIX_TEST_DB2_HOST") + ":" + Env("STROVIX_TEST_DB2_PORT");
  const std::string noAnswer = "The database server " + server + " does not answer";
  const std::string slowBlock =
      "select g, (select 1 from pg_sleep(case when g = 60 then 4 else 0 end)) from generate_series(1, 100) g";
  enum TStop { AtOnce, AfterTheExecution, BesideFetchAhead, Postmaster };
  struct TState {
    TOdbcConnection& Connection;
    std::unique_ptr<TOdbcStatement> Edit;
    std::unique_ptr<TOdbcQuery> Result;
    std::string Got;
    std::string Logon; // the connection string of a logon the case makes
  };
  const struct {
    const char* Name;
    TStop Stop;
    bool InTransaction;
    std::function<void(TState&)> Act;
    std::string Error; // the start of what the act raised; empty: nothing
  } cases[] = {
      {"an execution without OnWait", AtOnce, false,
       [](TState& s) { TOdbcQuery(&s.Connection).Execute("select 1"); }, noAnswer},
      {"a prepared execution", AtOnce, false,
       [](TState& s) {
         s.Edit->SetValue(0, 0, "1");
         s.Edit->Execute(1);
       },
       noAnswer},
      {"a commit", AtOnce, true, [](TState& s) { s.Connection.Commit(); }, noAnswer},
      {"a describe that asks the server", AfterTheExecution, false,
       [](TState& s) {
         TOdbcQuery q(&s.Connection);
         q.SetDescribeBase(true);
         q.Execute("select relname from pg_catalog.pg_class");
       },
       noAnswer},
      {"the server's name beside a fetch ahead", BesideFetchAhead, false,
       [](TState& s) { s.Got = s.Connection.DBMSName() + " " + s.Connection.ServerVersion(); }, ""},
      {"a logon to a server that does not answer", Postmaster, false,
       [](TState& s) { s.Connection.Connect(s.Logon); }, "The logon was cancelled."},
  };
  TOdbcSleepWatch watch;
  OdbcCallWatch::TakeFaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOdbcConnection& connection = Connect(50);
    const std::string backend = watch.BackendOf(connection);
    ASSERT_FALSE(backend.empty());
    TState s{connection, std::make_unique<TOdbcStatement>(&connection), std::make_unique<TOdbcQuery>(&connection), "",
             ""};
    s.Edit->Prepare("select cast(? as integer)", {SQL_INTEGER});
    if (c.InTransaction) {
      // Work to commit: a driver sends no commit for a transaction without any.
      connection.StartTransaction();
      TOdbcQuery(&connection).Execute("select 1");
    }
    std::unique_ptr<TProcessPause> stopped;
    std::unique_ptr<THeldRelay> held;
    switch (c.Stop) {
      case AtOnce:
        stopped = std::make_unique<TProcessPause>(backend);
        break;
      case AfterTheExecution: {
        // A query of its own: its statement's allocation, then its execution.
        std::lock_guard<std::mutex> hold(StopLock);
        StopBackend = backend;
        StopAfterCalls = 2;
        TOdbcCall::SetCallEnded(StopAfterNthCall);
        break;
      }
      case BesideFetchAhead:
        ASSERT_TRUE(s.Result->Execute(slowBlock));
        s.Result->Next();
        for (const auto until = std::chrono::steady_clock::now() + bound;
             !stopped && std::chrono::steady_clock::now() < until;) {
          if (watch.Sleeping(backend)) stopped = std::make_unique<TProcessPause>(backend);
          else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(stopped) << "the fetch never slept";
        break;
      case Postmaster: {
        // The server taking no new logons, seen through a relay of the
        // test's own: the suites beside it go on logging on.
        connection.Disconnect();
        held = std::make_unique<THeldRelay>(Env("STROVIX_TEST_DB2_HOST"), Env("STROVIX_TEST_DB2_PORT"));
        ASSERT_NE(held->Port(), 0);
        held->Hold();
        s.Logon = ConnectionString(50, "127.0.0.1", std::to_string(held->Port()));
        break;
      }
    }
    int waits = 0;
    const auto began = std::chrono::steady_clock::now();
    connection.OnWait = [&] { ++waits; };
    connection.OnStop = [began] { return std::chrono::steady_clock::now() - began >= std::chrono::seconds(1); };
    std::string error = "(still waiting)";
    TProcessPause* const pause = stopped.get();
    std::unique_ptr<TProcessPause> byHook;
    std::atomic<bool> finished{false};
    const auto act = [&] {
      try {
        c.Act(s);
        error.clear();
      } catch (const std::exception& e) {
        error = e.what();
      }
      finished = true;
    };
    bool returned = false;
    if (pause) {
      returned = ReturnsWithin(bound, *pause, act);
    } else if (held) {
      returned = ReturnsWithin(bound, *held, act);
    } else {
      // Stopped by the hook on the call's thread: resumed once the act is
      // over, or after the bound.
      std::thread thread(act);
      for (const auto until = std::chrono::steady_clock::now() + bound;
           !finished && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      returned = finished;
      {
        std::lock_guard<std::mutex> hold(StopLock);
        byHook = std::move(StoppedByHook);
        StopAfterCalls = 0;
      }
      EXPECT_TRUE(byHook) << "the server was never stopped";
      if (byHook) byHook->Resume();
      thread.join();
      TOdbcCall::SetCallEnded(nullptr);
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
    if (!c.Error.empty()) {
      EXPECT_FALSE(error.empty());
      EXPECT_GT(waits, 10) << "the waiting side was not called while the call waited";
    }
    connection.OnWait = nullptr;
    connection.OnStop = nullptr;
    if (c.Stop == BesideFetchAhead) {
      EXPECT_NE(s.Got.find("PostgreSQL"), std::string::npos) << s.Got;
    }
    watch.EndSleep(backend);
    s.Result.reset();
    s.Edit.reset();
    if (c.Stop == Postmaster) {
      // Once the server answers again, the logon given up is not made.
      EXPECT_FALSE(connection.Connected());
      ExpectGivenUpCallsLetGo();
      connection.Connect(ConnectionString(50));
    } else {
      ExpectGivenUpCallsLetGo();
    }
    // The connection serves again.
    TOdbcQuery q(&connection);
    if (connection.InTransaction()) connection.Rollback();
    ASSERT_TRUE(q.Execute("select 3"));
    EXPECT_EQ(q.Text(0), "3");
    q.Close();
    connection.Disconnect();
  }
}

// A statement meets a transaction a failed statement aborted, with the
// driver told not to roll back to its savepoints: a transaction the user
// began with SQL is the user's. The statement fails saying so; nothing the
// user did in it is rolled back behind the user's back, nor does the
// statement run outside it.
TEST_F(OdbcReadAhead, ATransactionTheUserBeganIsNeverRolledBackForTheUser) {
  TOdbcConnection connection;
  connection.Connect(ConnectionString(50) + "Protocol=7.4-0;");
  TOdbcQuery q(&connection);
  q.Execute("create temporary table aborted_by_error (v integer)");
  q.Execute("begin");
  q.Execute("insert into aborted_by_error values (301)");
  EXPECT_THROW(q.Execute("select 1 / 0"), EOdbcError);
  std::string state;
  try {
    q.Execute("insert into aborted_by_error values (302)");
  } catch (const EOdbcError& e) {
    state = e.SqlState;
  }
  EXPECT_EQ(state, "25P02");
  q.Execute("rollback");
  ASSERT_TRUE(q.Execute("select count(*) from aborted_by_error"));
  EXPECT_EQ(q.Text(0), "0");
}

// A statement the program cancels in autocommit mode (a record count the user
// stopped) leaves the connection serving the next statement.
TEST_F(OdbcReadAhead, AStatementCancelledInAutocommitLeavesTheConnectionServing) {
  TOdbcSleepWatch watch;
  for (const char* options : {"", "Protocol=7.4-0;"}) {
    SCOPED_TRACE(options);
    TOdbcConnection connection;
    connection.Connect(ConnectionString(50) + options);
    const std::string backend = watch.BackendOf(connection);
    TOdbcQuery q(&connection);
    q.OnWait = [&](TOdbcQuery& waiting) {
      if (watch.Sleeping(backend)) waiting.Cancel();
    };
    EXPECT_THROW(q.Execute("select count(*) from (select g from generate_series(1, 10) g, pg_sleep(60)) t"), EOdbcError);
    q.OnWait = nullptr;
    ASSERT_TRUE(q.Execute("select 2"));
    EXPECT_EQ(q.Text(0), "2");
  }
}
