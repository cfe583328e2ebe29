// The DB2 reader against the stand-in: counting, samples, walking records,
// scripts and their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "DBTestSupport.h"
#include "OdbcCallWatch.h"
#include "UDB2DBHelper.h"
#include "UDB2Reader.h"
#include "UDBReadSettings.h"
#include "UCoreHooks.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"
#include "USystemUtil.h"

class DB2ReaderTest : public DB2Test {
protected:
  std::unique_ptr<TDBReader> NewReader() { return ConvertFactory->NewReader(); }
  static void Table(TDBReader& r, const std::string& schema, const std::string& table) {
    r.Kind = "Table";
    r.SchemaName = schema;
    r.TableName = table;
    r.Sql = "select * from \"" + schema + "\".\"" + table + "\"";
  }
};

TEST_F(DB2ReaderTest, FactoryMakesTheDB2ReaderWithTheReadBuffer) {
  auto reader = NewReader();
  EXPECT_NE(dynamic_cast<TDB2Reader*>(reader.get()), nullptr);
  EXPECT_EQ(reader->GetFetchRows(), UDBReadSettings::FetchRows());
  EXPECT_FALSE(dynamic_cast<TDB2Reader&>(*reader).Counter().IsVersion6());
  EXPECT_EQ(dynamic_cast<TDB2Reader&>(*reader).Counter().VersionText, "11050800");
  // The kind's name decides, letter case included.
  Connection().ProviderName = "db2";
  auto generic = NewReader();
  EXPECT_EQ(dynamic_cast<TDB2Reader*>(generic.get()), nullptr);
  EXPECT_NE(dynamic_cast<TUniDBReader*>(generic.get()), nullptr);
  Connection().ProviderName = "DB2";
}

TEST_F(DB2ReaderTest, ReadsATableWithCountColumnsAndValues) {
  auto r = NewReader();
  Table(*r, "DB2INST1", "EMPLOYEE");
  r->Open();
  EXPECT_EQ(r->GetRecordCount(), 5);
  ASSERT_EQ(r->GetColumnCount(), 15);
  EXPECT_EQ(r->GetColumnName(0), "ID");
  EXPECT_EQ(r->GetColumnName(14), "FREE");
  EXPECT_EQ(r->GetRecordIndex(), 1);
  std::vector<std::string> names;
  while (r->HasNext()) {
    names.push_back(r->GetValue(1));
    EXPECT_EQ(r->FilteredValue(1), names.back());
    r->Next();
  }
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(r->GetRecordIndex(), 6);
  EXPECT_EQ(r->GetDescription(), "From Table: DB2INST1.EMPLOYEE");
  r->Close();
  EXPECT_EQ(r->GetRecordCount(), 0);
  EXPECT_EQ(r->GetColumnCount(), 0);
}

TEST_F(DB2ReaderTest, SampleOfTheFirstRowsLimitsACopyOfTheStatement) {
  auto r = NewReader();
  Table(*r, "PERF", "MILLION");
  const std::string sql = r->Sql;
  for (int round = 0; round < 2; ++round) {
    r->OpenFirst(10);
    EXPECT_EQ(r->Sql, sql) << "the statement is never limited in place";
    EXPECT_EQ(r->GetRecordCount(), 10);
    ASSERT_EQ(r->GetColumnCount(), 5);
    int rows = 0;
    for (; r->HasNext(); r->Next()) ++rows;
    EXPECT_EQ(rows, 10);
    r->Close();
  }
  // A failing sample leaves the reader without columns instead of raising.
  Table(*r, "DB2INST1", "NO_SUCH_TABLE");
  r->OpenFirst(10);
  EXPECT_EQ(r->GetColumnCount(), 0);
}

TEST_F(DB2ReaderTest, AQueryOpensWholeForItsSample) {
  auto r = NewReader();
  r->Kind = "Query";
  r->Sql = "select \"REGION_ID\", \"NAME\" from \"SALES\".\"REGION\" order by 1";
  r->OpenFirst(2);
  EXPECT_EQ(r->GetRecordCount(), 3);
  EXPECT_EQ(r->GetValue(1), "North");
  EXPECT_EQ(r->GetDescription(), "From Query: " + r->Sql);
  EXPECT_EQ(std::filesystem::path(r->GetBadFileName()).filename(), "_bad.csv");
  r->TableName = "EMPLOYEE";
  EXPECT_EQ(r->GetBadFileName(), USystemUtil::GetMyDocumentsFolder() + "/Strovix/employee_bad.csv");
  EXPECT_TRUE(std::filesystem::is_directory(USystemUtil::GetMyDocumentsFolder() + "/Strovix"));
}

// Whatever a table's name holds, its bad-row file lies in the bad-file
// folder, under a name made of the table's.
TEST_F(DB2ReaderTest, TheBadFileOfAnyTableNameStaysInTheBadFileFolder) {
  auto r = NewReader();
  const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/Strovix";
  const struct {
    const char *Table, *File;
  } cases[] = {{"../../../../../tmp/x/PWN", "_._.._.._.._.._tmp_x_pwn_bad.csv"},
               // Never a hidden file.
               {"..", "_._bad.csv"},
               {".", "__bad.csv"},
               {"/abs", "_abs_bad.csv"},
               {"a\\b", "a_b_bad.csv"},
               {"Order Items", "order items_bad.csv"}};
  for (const auto& c : cases) {
    Table(*r, "DB2INST1", c.Table);
    EXPECT_EQ(r->GetBadFileName(), folder + "/" + c.File) << c.Table;
  }
}

TEST_F(DB2ReaderTest, GotoIndexMovesOnlyForward) {
  auto r = NewReader();
  r->Kind = "Query";
  r->Sql = "select \"ID\" from \"PERF\".\"MILLION\" where \"ID\" <= 20 order by 1";
  r->Open();
  r->GotoIndex(1);
  EXPECT_EQ(r->GetValue(0), "1");
  r->GotoIndex(5);
  EXPECT_EQ(r->GetValue(0), "5");
  EXPECT_EQ(r->GetRecordIndex(), 5);
  r->GotoIndex(3);
  EXPECT_EQ(r->GetValue(0), "5") << "never back";
  r->GotoIndex(1);
  EXPECT_EQ(r->GetValue(0), "5") << "an open query away from record 1 is not checked, nor moved";
}

TEST_F(DB2ReaderTest, GotoIndexOneChecksTheQuery) {
  auto r = NewReader();
  r->Kind = "Query";
  r->Sql = "select 1 as \"X\"";
  r->Open();
  r->Next();
  EXPECT_EQ(ErrorOf([&] { r->GotoIndex(1); }), "Query is end");
  r->Close();
  EXPECT_EQ(ErrorOf([&] { r->GotoIndex(1); }), "Query is not active");
}

TEST_F(DB2ReaderTest, ChosenColumnsInTheirOrder) {
  auto r = NewReader();
  r->Kind = "Table";
  r->SchemaName = "DB2INST1";
  r->TableName = "EMPLOYEE";
  r->Sql = "select \"NAME\",\"ID\" from \"DB2INST1\".\"EMPLOYEE\"";
  r->Open();
  ASSERT_EQ(r->GetColumnCount(), 2);
  EXPECT_EQ(r->GetColumnName(0), "NAME");
  EXPECT_EQ(r->GetValue(1), "1");
}

TEST_F(DB2ReaderTest, AScriptLeavesItsLastResultAndStopsAtAFailingStatement) {
  auto r = NewReader();
  r->Kind = "Query";
  r->Sql = "create temp table scr (k integer);\ninsert into scr values (1), (2);\nselect k from scr order by k";
  r->Open();
  EXPECT_EQ(r->GetColumnCount(), 1);
  EXPECT_EQ(r->GetRecordCount(), 2);
  EXPECT_EQ(r->GetValue(0), "1");
  r->Close();

  TMemoryLogAppender log;
  TLog::GetLogger("cmdline").AddAppender(&log);
  r->Sql = "insert into scr values (3); select * from no_such_table; insert into scr values (4)";
  const std::string error = ErrorOf([&] { r->Open(); });
  EXPECT_NE(error.find("no_such_table"), std::string::npos) << error;
  TLog::GetLogger("cmdline").RemoveAppender(&log);
  EXPECT_NE(log.GetText().find("Run sql error: select * from no_such_table\r\n"), std::string::npos) << log.GetText();
  r->Sql = "select count(*) from scr";
  r->Open();
  EXPECT_EQ(r->GetValue(0), "3") << "statements before the failing one took effect, those after it did not run";
}

TEST_F(DB2ReaderTest, CountsByStatementAndReportsUnknownOnFailure) {
  auto r = NewReader();
  r->Kind = "Query";
  // PIVOT after a blank (any case) turns the query's own count off: the
  // counter's statement, which PostgreSQL refuses without a correlation
  // name, then decides, and its failure is an unknown count, never 0.
  r->Sql = "select \"REGION_ID\" as \" Pivot\" from \"SALES\".\"REGION\"";
  r->Open();
  EXPECT_FALSE(r->GetValue(0).empty());
  EXPECT_EQ(r->GetRecordCount(), -1);
  r->Close();
  auto& counter = dynamic_cast<TDB2Reader&>(*r).Counter();
  EXPECT_EQ(counter.CountRecords("select * from no_such_table"), -1);
}

// A query whose last line is a "--" comment: whatever is put after it (the
// counts around it, a row limit, the cursor statements psqlODBC wraps it in)
// stays outside the comment.
TEST_F(DB2ReaderTest, AQueryWhoseLastLineIsACommentIsReadAndCounted) {
  for (const std::string comment : {"\n-- the last line", " -- ends here", " /* a */ --", "\n--"}) {
    const std::string sql = "select \"REGION_ID\" from \"SALES\".\"REGION\" where \"REGION_ID\" = 1" + comment;
    SCOPED_TRACE(sql);
    auto r = NewReader();
    r->Kind = "Query";
    r->Sql = sql;
    EXPECT_EQ(ErrorOf([&] { r->Open(); }), "(no error)");
    EXPECT_EQ(r->GetRecordCount(), 1);
    EXPECT_EQ(r->GetValue(0), "1");
    r->Close();
    r->OpenFirst(10);
    EXPECT_EQ(r->GetRecordCount(), 1);
    r->Close();
    // The generic reader's count statement (its query's own count is off for PIVOT).
    TUniDBReader generic;
    generic.SetConnection(&Connection());
    generic.Kind = "Query";
    generic.Sql = "select \"REGION_ID\" as \" pivot\" from \"SALES\".\"REGION\"" + comment;
    EXPECT_EQ(ErrorOf([&] { generic.Open(); }), "(no error)");
    EXPECT_EQ(generic.GetRecordCount(), 3);
    generic.Close();
    EXPECT_EQ(Rows(TDB2DBHelper().LimitSql("select 1" + comment, 5)), "1\n");
  }
}

// A count that fails leaves the export without a total, and the server's
// reason in the log that a run keeps (info level). A failure the user did
// not ask for is tried once more by the counter's own statement.
TEST_F(DB2ReaderTest, AFailedCountLeavesTheServersReasonInTheLog) {
  TMemoryLogAppender log;
  log.SetInfoLevel();
  TLog::Global().AddAppender(&log);
  auto r = NewReader();
  r->Kind = "Query";
  r->Sql = "show search_path";
  OdbcCallWatch::TakeStatements();
  r->Open();
  EXPECT_EQ(r->GetRecordCount(), -1);
  const std::vector<std::string> sent = OdbcCallWatch::TakeStatements();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "select count(1) from (show search_path\n)"), sent.end())
      << ::testing::PrintToString(sent);
  EXPECT_FALSE(r->GetValue(0).empty());
  r->Close();
  TLog::Global().RemoveAppender(&log);
  EXPECT_NE(log.GetText().find("ERROR: syntax error"), std::string::npos) << log.GetText();
}

TEST_F(DB2ReaderTest, AVersion6ServerIsCountedByTheCounter) {
  Exec("set strovix.db2_version = '6010000'");
  auto r = NewReader();
  auto& counter = dynamic_cast<TDB2Reader&>(*r).Counter();
  EXPECT_TRUE(counter.IsVersion6());
  EXPECT_FALSE(Factory->GetDBDictionary()->SupportsQueryRecCount("select 1"));
  Table(*r, "SALES", "REGION");
  r->Open();
  EXPECT_EQ(r->GetRecordCount(), -1) << "select count(1) from (...) without a name fails on the stand-in: unknown";
  int rows = 0;
  for (; r->HasNext(); r->Next()) ++rows;
  EXPECT_EQ(rows, 3) << "the records are read all the same";
}

TEST_F(DB2ReaderTest, TheGenericReaderCountsWithItsOwnStatement) {
  TUniDBReader r;
  r.SetConnection(&Connection());
  r.Kind = "Query";
  r.Sql = "select * from \"PERF\".\"MILLION\"";
  r.Open();
  EXPECT_EQ(r.GetRecordCount(), 1000000);
  EXPECT_EQ(r.GetColumnCount(), 5);
  r.Close();
  r.Sql = "select \"REGION_ID\" as \" unpivot\" from \"SALES\".\"REGION\"";
  r.Open();
  EXPECT_EQ(r.GetRecordCount(), 3) << "select count(1) from (...) a";
  r.Close();
  r.Sql = "select 1 as \"X\"; ";
  r.Open();
  EXPECT_EQ(r.GetValue(0), "1");
  EXPECT_EQ(r.GetRecordCount(), 1) << "the statement before the terminator is counted";
}

TEST_F(DB2ReaderTest, ADeclareScriptReadsThroughAScrollableCursor) {
  auto r = dynamic_cast<TUniDBReader*>(NewReader().release());
  std::unique_ptr<TUniDBReader> owner(r);
  r->Kind = "Query";
  r->Sql = "select 'declare x' as \"T\" from \"SALES\".\"REGION\"";
  r->Open();
  EXPECT_FALSE(r->Query().ForwardOnly());
  EXPECT_EQ(r->GetRecordCount(), 3);
  r->Sql = "select 'declared' as \"T\"";
  r->Open();
  EXPECT_TRUE(r->Query().ForwardOnly());
}

namespace {
// Sleeps only where the statement is wrapped in the count around it (the
// pattern is split so that the statement's own text does not match it); its
// rows go past the first block, so that a count statement runs.
const std::string SleepsWhenCounted =
    "select g as \"X\" from generate_series(1, 1000) g, pg_sleep(case when current_query() like '%' || "
    "'count(*) from' || ' (%' then 60 else 0 end)";
} // namespace

// A Stop within a run reaches the statement that configures an item (a
// table's sample, a query's sample, the count of a sample), which the server
// then ends; the stop holds for the run: the later open of the rows raises at
// once instead of running the statement again. Once the run ends the reader
// opens as before.
TEST_F(DB2ReaderTest, AStopInARunCancelsTheSampleAndHoldsUntilTheRunEnds) {
  struct TCase {
    const char* Name;
    const char* Kind;
    std::string Sql;
  };
  const std::vector<TCase> cases = {
      {"a table's sample", "Table", "select 1 as \"X\" from pg_sleep(60)"},
      {"a query's sample", "Query", "select 1 as \"X\" from pg_sleep(60)"},
      {"the count of a query's sample", "Query", SleepsWhenCounted},
  };
  struct TRestore {
    ~TRestore() { TCoreHooks::ProcessMessages = nullptr; }
  } restore;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto r = NewReader();
    r->Kind = c.Kind;
    r->Sql = c.Sql;
    TSleepWatch watch(Connection());
    bool stopped = false;
    // The window's events while the statement runs: Stop is pressed once the
    // server sleeps in it.
    TCoreHooks::ProcessMessages = [&] {
      if (!stopped && watch.Sleeping()) {
        stopped = true;
        r->Cancel();
      }
    };
    r->SetInRun(true);
    OdbcCallWatch::TakeStatements();
    EXPECT_THROW(r->OpenFirst(10), Exception);
    EXPECT_TRUE(stopped) << "the statement never slept";
    EXPECT_FALSE(watch.Sleeping());
    // A count the user stopped is not tried again by another statement.
    for (const std::string& sent : OdbcCallWatch::TakeStatements())
      EXPECT_EQ(sent.find("count(1) from ("), std::string::npos) << sent;
    EXPECT_THROW(r->Open(), Exception);
    EXPECT_FALSE(watch.Sleeping());
    r->SetInRun(false);
    TCoreHooks::ProcessMessages = nullptr;
    r->Kind = "Query";
    r->Sql = "select 1 as \"X\"";
    r->OpenFirst(10);
    EXPECT_EQ(r->GetRecordCount(), 1);
    EXPECT_EQ(r->GetValue(0), "1");
    r->Close();
  }
}

// A query's sample keeps its execution for the next open of the same
// statement: the open reads the rows from the first again, with the sample's
// count, and the statement ran once (a sequence it draws from shows it); its
// columns are told without running it. A sample that moved past the first
// block of rows gives the rows it walked again from what it kept, then the
// execution's own; its rows, past that block, are counted by a statement. An
// open for another statement runs that statement; every open reads all rows
// from the first. Rows that the first block holds whole are counted without
// a count statement.
TEST_F(DB2ReaderTest, AnOpenAfterAQuerySampleReadsTheSamplesExecution) {
  TTestSequence sequence(Connection(), "strovix_reader_seq");
  const std::string& seq = sequence.Name();
  const std::string sql = "select nextval('" + seq + "') as \"N\", \"K\" from (values (1), (2), (3), (4), (5)) v(\"K\")";
  const auto drawn = [&] { return sequence.Drawn(); };
  struct TCase {
    const char* Name;
    int FetchRows;
    int SampleRows;          // rows the sample walks over
    bool Kept;               // the sample's execution tells its columns after its Close
    bool OtherStatement;     // the open is for another statement text
    int Executions;          // of the statement, the counts' included
  };
  const std::vector<TCase> cases = {
      {"the sample within its first block", 50, 5, true, false, 1},
      {"a sample past its first block", 2, 3, true, false, 2},
      {"another statement", 50, 2, true, true, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto r = NewReader();
    r->SetFetchRows(c.FetchRows);
    r->Kind = "Query";
    r->Sql = sql;
    const int before = drawn();
    r->OpenFirst(10);
    EXPECT_EQ(r->GetRecordCount(), 5);
    for (int i = 1; i < c.SampleRows; ++i) r->Next();
    r->Close();
    std::vector<std::pair<std::string, TFieldType>> columns;
    EXPECT_EQ(r->KeptColumns(sql, columns), c.Kept);
    if (c.Kept) {
      ASSERT_EQ(columns.size(), 2u);
      EXPECT_EQ(columns[0].first, "N");
      EXPECT_EQ(columns[1].first, "K");
    }
    if (c.OtherStatement) r->Sql = sql + " ";
    r->Open();
    EXPECT_EQ(r->GetRecordCount(), 5);
    std::string keys;
    int first = 0;
    for (; r->HasNext(); r->Next()) {
      keys += r->GetValue(1);
      if (keys.size() == 1) first = std::stoi(r->GetValue(0));
    }
    EXPECT_EQ(keys, "12345");
    r->Close();
    EXPECT_EQ(drawn() - before, c.Executions * 5);
    // The rows of the sample's own execution, which drew first.
    if (!c.OtherStatement) {
      EXPECT_EQ(first, before + 1);
    }
  }
}

namespace {
// The statements sent since the last call that contain the text.
int SentWith(const std::string& text) {
  const std::vector<std::string> sent = OdbcCallWatch::TakeStatements();
  return static_cast<int>(
      std::count_if(sent.begin(), sent.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; }));
}
const std::string VersionQuery = "select VERSIONNUMBER from sysibm.sysversions";
} // namespace

// The rows of a result that its first block holds whole (fewer than the
// block asked for, or none) are its count; a result that fills the block is
// counted by the count statement.
TEST_F(DB2ReaderTest, RowsTheFirstBlockHoldsWholeAreCountedWithoutACountStatement) {
  struct TCase {
    const char* Name;
    const char* Kind;
    std::string Sql;
    bool Sample;   // OpenFirst(10), else Open
    int Count;
    int CountStatements;
  };
  const std::vector<TCase> cases = {
      {"a table of 3 rows", "Table", "select * from \"SALES\".\"REGION\"", false, 3, 0},
      {"a table's sample", "Table", "select * from \"PERF\".\"MILLION\"", true, 10, 0},
      {"a query of no rows", "Query", "select 1 as \"X\" where false", false, 0, 0},
      {"a query one row short of the block", "Query", "select g from generate_series(1, 49) g", false, 49, 0},
      {"a query that fills the block", "Query", "select g from generate_series(1, 50) g", false, 50, 1},
      {"a table past the block", "Table", "select * from \"PERF\".\"MILLION\"", false, 1000000, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto r = NewReader();
    r->SetFetchRows(50);
    r->Kind = c.Kind;
    r->Sql = c.Sql;
    OdbcCallWatch::TakeStatements();
    if (c.Sample) r->OpenFirst(10);
    else r->Open();
    EXPECT_EQ(r->GetRecordCount(), c.Count);
    EXPECT_EQ(SentWith("count("), c.CountStatements);
    int rows = 0;
    for (; r->HasNext() && rows <= c.Count; r->Next()) ++rows;
    EXPECT_EQ(rows, c.Count) << "the rows read are the count";
    r->Close();
  }
}

// Every reader and count made on a connection learns the server's version
// from what the connection kept: the catalog is asked once per connection,
// and again once it connected anew (perhaps to another server).
TEST_F(DB2ReaderTest, TheServersVersionIsAskedOncePerConnection) {
  Connection().Close();
  Connection().Open();
  OdbcCallWatch::TakeStatements();
  for (int k = 0; k < 3; ++k) {
    auto r = NewReader();
    Table(*r, "SALES", "REGION");
    r->Open();
    EXPECT_EQ(r->GetRecordCount(), 3);
    r->Close();
    EXPECT_EQ(dynamic_cast<TDB2Reader&>(*r).Counter().VersionText, "11050800");
  }
  EXPECT_TRUE(Factory->GetDBDictionary()->SupportsQueryRecCount("select 1"));
  EXPECT_EQ(SentWith(VersionQuery), 1);

  // A reader made before the reconnect asks again too; the server now
  // answers another version.
  auto kept = NewReader();
  OdbcCallWatch::TakeStatements();
  Connection().Close();
  Connection().Open();
  Exec("set strovix.db2_version = '6010000'");
  EXPECT_TRUE(dynamic_cast<TDB2Reader&>(*kept).Counter().IsVersion6());
  EXPECT_FALSE(Factory->GetDBDictionary()->SupportsQueryRecCount("select 1"));
  auto fresh = NewReader();
  EXPECT_TRUE(dynamic_cast<TDB2Reader&>(*fresh).Counter().IsVersion6());
  EXPECT_EQ(SentWith(VersionQuery), 1);
}

// Within a run the sample of a table is sent once for its item (the run
// samples an item when it selects it and again when it prepares it): the
// second sample reads the first one's rows from the start, with its count.
// The run's open of the rows ends the kept sample, and out of a run each
// sample reads the table afresh.
TEST_F(DB2ReaderTest, ATablesSecondSampleInARunReadsTheFirstOnesExecution) {
  auto r = NewReader();
  // The open of the rows renews the reader's query: it is asked for anew.
  const auto open = [&] { return dynamic_cast<TUniDBReader&>(*r).Query().Active(); };
  Table(*r, "SALES", "REGION");
  const std::string sample = "select * from \"SALES\".\"REGION\" fetch first 10 rows only";
  const auto rowsOfSample = [&] {
    r->OpenFirst(10);
    std::string rows = std::to_string(r->GetRecordCount()) + ":";
    for (int i = 0; i < r->GetRecordCount(); ++i) {
      if (i > 0) r->Next();
      rows += r->GetValue(0) + " " + r->GetValue(1) + ",";
    }
    r->Close();
    return rows;
  };
  const std::string all = "3:1 North,2 South,3 East,";
  r->SetInRun(true);
  OdbcCallWatch::TakeStatements();
  EXPECT_EQ(rowsOfSample(), all);
  EXPECT_EQ(rowsOfSample(), all);
  EXPECT_EQ(SentWith(sample), 1);
  EXPECT_TRUE(open()) << "kept for the run's next sample";

  r->Sql = "select \"NAME\" from \"SALES\".\"REGION\"";
  r->Open();
  EXPECT_EQ(r->GetRecordCount(), 3);
  EXPECT_EQ(r->GetValue(0), "North");
  r->Close();
  Table(*r, "SALES", "REGION");
  EXPECT_EQ(rowsOfSample(), all);
  EXPECT_EQ(SentWith(sample), 1) << "the run's open ended the kept sample";
  r->SetInRun(false);
  EXPECT_FALSE(open()) << "the run's end closes the kept sample";

  EXPECT_EQ(rowsOfSample(), all);
  EXPECT_EQ(rowsOfSample(), all);
  EXPECT_EQ(SentWith(sample), 2) << "out of a run";
  EXPECT_FALSE(open());
}

// A table whose item takes every column is sampled whole within a run: the
// open of the same statement reads its rows from the first one and takes its
// count, sending nothing; other statements may run on the connection between
// the two. An open of another statement, the run's end, or a sample out of a
// run gives that execution up.
TEST_F(DB2ReaderTest, ATablesWholeSampleInARunGivesItsRowsAndCountToTheOpen) {
  auto r = NewReader();
  r->SetFetchRows(50);
  const auto open = [&] { return dynamic_cast<TUniDBReader&>(*r).Query().Active(); };
  Table(*r, "PERF", "MILLION");
  const std::string whole = r->Sql;
  r->SampleWhole = true;
  const auto sample = [&] {
    r->OpenFirst(10);
    std::string rows;
    for (int i = 0; i < 10; ++i, r->Next()) rows += r->GetValue(0) + ",";
    r->Close();
    return rows;
  };
  r->SetInRun(true);
  OdbcCallWatch::TakeStatements();
  const std::string first = sample();
  std::vector<std::string> sent = OdbcCallWatch::TakeStatements();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], whole) << "no row limit";
  EXPECT_TRUE(sent[1].starts_with("select count(") && sent[1].find(whole) != std::string::npos) << sent[1];
  EXPECT_TRUE(r->KeepsWholeSample(whole));
  EXPECT_FALSE(r->KeepsWholeSample("select \"ID\" from \"PERF\".\"MILLION\""));
  EXPECT_EQ(Rows("select count(*) from \"SALES\".\"REGION\""), "3\n") << "another statement meanwhile";
  OdbcCallWatch::TakeStatements();

  r->Open();
  EXPECT_TRUE(OdbcCallWatch::TakeStatements().empty());
  EXPECT_EQ(r->GetRecordCount(), 1000000);
  std::string again;
  int read = 0;
  for (; read < 300 && r->HasNext(); ++read, r->Next())
    if (read < 10) again += r->GetValue(0) + ",";
  EXPECT_EQ(again, first) << "from the first row again";
  EXPECT_EQ(read, 300) << "and on past the first block";
  r->Close();
  EXPECT_FALSE(r->KeepsWholeSample(whole));

  // An item that takes fewer columns opens its own statement.
  sample();
  r->Sql = "select \"ID\" from \"PERF\".\"MILLION\"";
  OdbcCallWatch::TakeStatements();
  r->Open();
  sent = OdbcCallWatch::TakeStatements();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), r->Sql), 1);
  r->Close();
  Table(*r, "PERF", "MILLION");
  sample();
  EXPECT_TRUE(open());
  r->SetInRun(false);
  EXPECT_FALSE(open()) << "the run's end closes the kept sample";
  EXPECT_FALSE(r->KeepsWholeSample(whole));

  OdbcCallWatch::TakeStatements();
  sample();
  EXPECT_EQ(SentWith("fetch first 10 rows only"), 1) << "out of a run a sample reads the first rows";
  EXPECT_FALSE(open());
}

// A table with a column of unbounded length gives its rows one at a time:
// its first block cannot go back to the first row, nor tell the rows of a
// sample. The rows a sample walked come again from what it kept, so the
// statement runs once for the samples and the rows of a run, with one count
// of the whole table; a limited sample is counted by its rows walked, with
// no count statement. Every row reads as the table holds it, numbers
// included, before and after the kept ones.
TEST_F(DB2ReaderTest, ATableOfRowsThatComeOneAtATimeRunsOnceForItsSamplesAndRows) {
  Exec("create schema if not exists \"LONGROWS\"");
  for (const auto& [name, rows] : {std::pair{"T", 120}, {"S", 4}}) {
    Exec(std::string("drop table if exists \"LONGROWS\".\"") + name + "\"");
    Exec(std::string("create table \"LONGROWS\".\"") + name + "\" as select g as \"N\", 'text ' || g as \"S\" " +
         "from generate_series(1, " + std::to_string(rows) + ") g");
  }
  auto r = NewReader();
  r->SetFetchRows(50);
  // The rows from the current one on, up to `most`, as "N:S" with N read
  // as the number the reader holds.
  const auto walk = [&](int most) {
    std::string rows;
    for (int k = 0; k < most && r->HasNext(); ++k) {
      double number = 0;
      bool integer = false;
      const bool isNumber = r->NumberValue(0, number, integer);
      rows += (isNumber && integer ? std::to_string(static_cast<int>(number)) : "?" + r->GetValue(0)) + ":" +
              r->GetValue(1) + ",";
      if (k + 1 < most) r->Next();
    }
    return rows;
  };
  const auto expected = [](int from, int to) {
    std::string rows;
    for (int g = from; g <= to; ++g) rows += std::to_string(g) + ":text " + std::to_string(g) + ",";
    return rows;
  };
  const std::string limit = " fetch first 10 rows only";
  struct TSampleCase {
    const char* Table;
    int Count;
  };
  for (const TSampleCase& c : {TSampleCase{"T", 10}, TSampleCase{"S", 4}}) {
    SCOPED_TRACE(c.Table);
    Table(*r, "LONGROWS", c.Table);
    OdbcCallWatch::TakeStatements();
    r->OpenFirst(10);
    EXPECT_EQ(r->GetRecordCount(), c.Count);
    EXPECT_EQ(walk(10), expected(1, c.Count));
    if (r->HasNext()) r->Next();
    EXPECT_FALSE(r->HasNext()) << "past the sample's rows";
    r->Close();
    EXPECT_EQ(OdbcCallWatch::TakeStatements(), std::vector<std::string>{r->Sql + limit})
        << "the sample's rows are its count";
  }

  Table(*r, "LONGROWS", "T");
  const std::string whole = r->Sql;
  r->SampleWhole = true;
  r->SetInRun(true);
  OdbcCallWatch::TakeStatements();
  for (int sample = 0; sample < 2; ++sample) {
    r->OpenFirst(10);
    EXPECT_EQ(walk(10), expected(1, 10)) << "sample " << sample;
    r->Close();
  }
  r->Open();
  EXPECT_EQ(r->GetRecordCount(), 120);
  EXPECT_EQ(walk(1000), expected(1, 120));
  r->Close();
  r->SetInRun(false);
  EXPECT_EQ(OdbcCallWatch::TakeStatements(),
            (std::vector<std::string>{whole, "select count(*) from (" + whole + "\n) a"}));
}

// Within a run, once the server has sent the last row of a table whose item
// takes every column, the next table's statement (NextWholeSql) runs and its
// rows are read ahead while the first table's rows are still walked; the
// next item's sample and open of that statement take that execution, and
// rows that all came ahead are their own count. The statement is sent once:
// one that fails fails its item with the server's reason, and one the server
// is slow to answer holds up neither the rows being walked nor is it sent
// again. A next item with another statement, a stopped run and the run's end
// each give that execution up; the item's own statement then runs as before.
TEST_F(DB2ReaderTest, TheNextTablesStatementRunsAheadOnceTheRowsAreAllFetched) {
  // A2 is longer than the rows read ahead: its cursor stays open meanwhile.
  Exec("create schema if not exists \"AHEAD\"");
  for (const auto& [name, rows] : {std::pair{"A1", 300}, {"A2", 20000}, {"A3", 120}}) {
    Exec(std::string("drop table if exists \"AHEAD\".\"") + name + "\"");
    Exec(std::string("create table \"AHEAD\".\"") + name + "\" as select g as \"N\", ('v' || g)::varchar(10) as \"V\" " +
         "from generate_series(1, " + std::to_string(rows) + ") g");
  }
  Exec("create or replace view \"AHEAD\".\"BAD\" as select 1000 / (500 - g) as \"N\", 'v' as \"V\" "
       "from generate_series(1, 1000) g");
  const auto whole = [](const std::string& table) { return "select * from \"AHEAD\".\"" + table + "\""; };
  const auto counted = [&](const std::string& table) { return "select count(*) from (" + whole(table) + "\n) a"; };
  // The session's cursors on a table's whole statement.
  const auto cursors = [&](const std::string& table) {
    return Rows("select count(*) from pg_cursors where statement like '%* from \"AHEAD\".\"' || '" + table + "\"%'");
  };
  auto r = NewReader();
  r->SetFetchRows(50);
  const auto item = [&](const std::string& table, const std::string& next) {
    Table(*r, "AHEAD", table);
    r->SampleWhole = true;
    r->NextWholeSql = next.empty() ? std::string() : whole(next);
    r->OpenFirst(10);
    r->Close();
  };
  // The count, the first two and the last row, and the rows walked.
  const auto walk = [&] {
    OdbcCallWatch::TakeStatements();
    r->Open();
    std::string first, last;
    int k = 0;
    try {
      for (; r->HasNext(); ++k, r->Next()) {
        last = r->GetValue(0) + r->GetValue(1);
        if (k < 2) first += last + ",";
      }
    } catch (const std::exception& e) {
      last = e.what();
    }
    const std::string values = std::to_string(r->GetRecordCount()) + ":" + first + last + " in " + std::to_string(k);
    r->Close();
    return values;
  };
  // What was sent since the last look, waiting up to ten seconds for the
  // statement `awaited`: a statement run ahead goes from a thread of its own.
  const auto sent = [](const std::string& awaited = std::string()) {
    std::vector<std::string> all = OdbcCallWatch::TakeStatements();
    for (int i = 0; !awaited.empty() && std::find(all.begin(), all.end(), awaited) == all.end() && i < 500; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (std::string& s : OdbcCallWatch::TakeStatements()) all.push_back(std::move(s));
    }
    return all;
  };
  r->SetInRun(true);

  item("A1", "A2");
  EXPECT_EQ(walk(), "300:1v1,2v2,300v300 in 300");
  EXPECT_EQ(sent(whole("A2")), std::vector<std::string>{whole("A2")})
      << "the next table's statement, before the next item is sampled";
  item("A2", "A3");
  EXPECT_EQ(sent(), std::vector<std::string>{counted("A2")})
      << "its sample takes that execution; rows longer than those read ahead are counted by a statement";
  EXPECT_EQ(walk(), "20000:1v1,2v2,20000v20000 in 20000");
  EXPECT_EQ(sent(whole("A3")), std::vector<std::string>{whole("A3")});
  item("A3", "");
  EXPECT_EQ(walk(), "120:1v1,2v2,120v120 in 120");
  EXPECT_TRUE(sent().empty()) << "rows that all came ahead are their own count";

  // A fetch ahead that fails: the rows before it walked and the server's
  // error raised at its row.
  item("A1", "BAD");
  walk();
  item("BAD", "");
  const std::string bad = walk();
  EXPECT_NE(bad.find(":2v,2v,"), std::string::npos) << bad;
  EXPECT_NE(bad.find("division by zero"), std::string::npos) << bad;

  // The next item chose its columns: it runs its own statement, and the one
  // run ahead is given up.
  item("A1", "A2");
  walk();
  Table(*r, "AHEAD", "A2");
  r->Sql = "select \"V\" from \"AHEAD\".\"A2\"";
  r->SampleWhole = false;
  r->NextWholeSql.clear();
  r->OpenFirst(10);
  r->Close();
  const std::vector<std::string> own = sent();
  EXPECT_EQ(std::count(own.begin(), own.end(), "select \"V\" from \"AHEAD\".\"A2\" fetch first 10 rows only"), 1);
  EXPECT_EQ(cursors("A2"), "0\n");

  // A statement that fails ahead fails its item's sample, saying why,
  // without being sent again.
  item("A1", "NONE");
  walk();
  EXPECT_EQ(sent(whole("NONE")), std::vector<std::string>{whole("NONE")});
  try {
    item("NONE", "");
    ADD_FAILURE() << "a table that is not there was sampled";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(sent().empty()) << "the sample takes the failed execution";
  r->Close();

  // A statement the server does not answer while another session locks its
  // table: the rows being walked are all walked, and the item closed, with
  // the lock still held (a walk that waited for the statement would wait
  // for the watchdog's release); once the lock goes, the next item takes
  // that execution, sent once.
  {
    TDBConnection other;
    SetStandinFields(other);
    other.Open();
    other.StartTransaction();
    TDBQuery lock(&other);
    lock.SQL = "lock table \"AHEAD\".\"A3\" in access exclusive mode";
    lock.ExecSQL();
    std::mutex guard;
    std::condition_variable done;
    bool walked = false, releasedByWatchdog = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> hold(guard);
      if (done.wait_for(hold, std::chrono::seconds(60), [&] { return walked; })) return;
      releasedByWatchdog = true;
      TDBConnection kill;
      SetStandinFields(kill);
      kill.Open();
      TDBQuery end(&kill);
      end.SQL = "select pg_terminate_backend(pid) from pg_locks where relation = '\"AHEAD\".\"A3\"'::regclass "
                "and mode = 'AccessExclusiveLock'";
      end.ExecSQL();
    });
    item("A1", "A3");
    EXPECT_EQ(walk(), "300:1v1,2v2,300v300 in 300");
    {
      std::lock_guard<std::mutex> hold(guard);
      walked = true;
    }
    done.notify_all();
    watchdog.join();
    EXPECT_FALSE(releasedByWatchdog) << "the walk waited for the next table's statement";
    EXPECT_EQ(sent(whole("A3")), std::vector<std::string>{whole("A3")});
    if (!releasedByWatchdog) other.Rollback();
  }
  item("A3", "");
  EXPECT_TRUE(sent().empty()) << "taken by its item once the server answered, not sent again";
  EXPECT_EQ(walk(), "120:1v1,2v2,120v120 in 120");

  // A stopped run runs nothing ahead; the run's end gives up what ran ahead.
  item("A1", "A2");
  r->Open();
  r->Cancel();
  sent();
  while (r->HasNext()) r->Next();
  r->Close();
  EXPECT_TRUE(sent().empty());
  r->SetInRun(false);
  r->SetInRun(true);
  item("A1", "A2");
  walk();
  sent(whole("A2"));
  r->SetInRun(false);
  EXPECT_EQ(cursors("A2"), "0\n");
  EXPECT_TRUE(OdbcCallWatch::TakeFaults().empty());
}
