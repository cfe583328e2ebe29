#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "SessionFixture.h"
#include "TestSupport.h"
#include "UConvertSessionExecutor.h"
#include "UCoreHooks.h"
#include "UOutputer.h"

namespace {
TMemTable Numbers(int rows, int columns = 2) {
  TMemTable t;
  for (int c = 0; c < columns; ++c) t.Columns.push_back("C" + std::to_string(c));
  for (int r = 1; r <= rows; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) row.push_back(std::to_string(r * 10 + c));
    t.Rows.push_back(row);
  }
  return t;
}

// Records what the GUI's result list would show.
struct TRecordingBatch : TBatchOutputer {
  std::string Current;
  std::map<std::string, std::string> Results; // as the list shows them
  std::map<std::string, TItemResult> Outcomes;
  std::map<std::string, int> Records;
  int Total = -1;
  void LocateItem(const std::string& name) override { Current = name; }
  void SetItemResult(TItemResult result) override {
    Results[Current] = ItemResultText(result);
    Outcomes[Current] = result;
  }
  void SetItemRecords(int count) override { Records[Current] = count; }
  void SetItemDestName(const std::string&) override {}
  void ResetBatch() override {
    Results.clear();
    Outcomes.clear();
  }
  void SetBatchItemCount(int) override {}
  void SetBatchTotal(int count) override { Total = count; }
  void ShowBatchNotice(const std::string&) override {}
};

// The run's log lines without their time stamps.
std::vector<std::string> LogLines(const std::string& file) {
  std::istringstream in(ReadWholeFile(file));
  std::vector<std::string> lines;
  std::string line;
  const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\] )");
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::regex_replace(line, stamp, ""));
  }
  return lines;
}

// "<n> records    Elapsed: hh:nn:ss", the line the end of an item writes.
bool IsRecordsLine(const std::string& line, int records) {
  return std::regex_match(line, std::regex(std::to_string(records) + R"( records    Elapsed: \d{2}:\d{2}:\d{2})"));
}

struct TRun {
  TFactoryScope Scope;
  std::unique_ptr<TConvertSession> Session;
  TLogConvertOutputer Outputer;
  TRecordingBatch Batch;
  TConvertSessionExecutor Executor;
  std::string Dir;

  // One table into one file, or several tables into one file (set) or a folder.
  TRun(const std::string& convertType, const std::vector<std::string>& tables, const std::string& name) {
    Dir = MakeTestDir("engine-" + name);
    Session = Scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(convertType));
    Session->MiscOptions().ErrorsToAllow = 0;
    if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(&Session->SourceSetOptions())) {
      dynamic_cast<TMemChoiceOptions&>(set->ChoiceOptions()).Tables = tables;
      if (auto* map = dynamic_cast<TNToNItemMapOptions*>(&Session->ItemMapOptions()))
        map->SourceColumnOptions().SetItemNames(tables);
    } else {
      Session->SourceSetOptions().SourceOptions().SetSourceItem(tables.front());
    }
    if (auto* set = dynamic_cast<TNItemDestSetOptions*>(&Session->DestSetOptions()))
      dynamic_cast<TFolderContainOptions&>(set->ContainOptions()).FolderOptions().DestFolder = Dir;
    else
      DestFile().DestFile = Dir + "/out.csv";
    DestFile().Encoding = "UTF-8";
    Outputer.SetLogFile(Dir + "/run.log");
    Executor.SetSession(Session.get());
    Executor.SetOutputer(&Outputer);
    Executor.SetBatchOutputer(&Batch);
  }
  TDestFileOptions& DestFile() {
    if (auto* set = dynamic_cast<TNItemDestSetOptions*>(&Session->DestSetOptions())) {
      dynamic_cast<TFolderContainOptions&>(set->ContainOptions()).FolderOptions().Encoding = "UTF-8";
      return dynamic_cast<TFileDestOptions&>(set->DestOptions()).DestFileOptions();
    }
    return dynamic_cast<TFileDestOptions&>(Session->DestSetOptions().DestOptions()).DestFileOptions();
  }
  TConvertStatus& Status() { return Executor.Converter().Status(); }
};
} // namespace

TEST(Engine, ErrorLimitStopsAfterTheFirstRecordPastIt) {
  MemTables()["E60"] = Numbers(60);
  TRun run("MemToFlat", {"E60"}, "limit");
  run.Session->MiscOptions().ErrorsToAllow = 50;
  for (int r = 1; r <= 60; ++r) WriterFaults().FailSetValue.insert({r, 1});
  int notices = 0;
  ASSERT_TRUE(run.Executor.Execute());
  for (const auto& line : LogLines(run.Dir + "/run.log")) notices += line == "Maxinum error count (50) exceeded. ";
  EXPECT_EQ(run.Status().Errors, 51);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(WriterFaults().Writes, 0);
  EXPECT_EQ(run.Batch.Results["E60"], "Partly");
}

TEST(Engine, NoLimitRunsEveryRecordAndCountsFailures) {
  MemTables()["E20"] = Numbers(20);
  TRun run("MemToFlat", {"E20"}, "nolimit");
  for (int r = 1; r <= 20; r += 2) WriterFaults().FailWrites.insert(r);
  ASSERT_TRUE(run.Executor.Execute());
  EXPECT_EQ(run.Status().Errors, 10);
  EXPECT_EQ(run.Status().Converted, 10);
  EXPECT_EQ(WriterFaults().Writes, 10);
}

TEST(Engine, CountsAndPositioning) {
  auto uncountable = Numbers(7);
  uncountable.Countable = false;
  MemTables()["U7"] = uncountable;
  MemTables()["Z0"] = Numbers(0);
  {
    TRun run("MemToFlat", {"U7"}, "uncountable");
    ASSERT_TRUE(run.Executor.Execute());
    EXPECT_EQ(run.Status().Converted, 7);
    EXPECT_EQ(run.Status().Total, 7);
  }
  {
    TRun run("MemToFlat", {"Z0"}, "empty");
    ASSERT_TRUE(run.Executor.Execute());
    EXPECT_EQ(run.Status().Converted, 0);
    EXPECT_EQ(run.Batch.Results["Z0"], "Success");
  }
  {
    // A row window over a source that cannot count still exports the window.
    TRun run("MemToFlat", {"U7"}, "window");
    run.Session->RowsSelectOptions().LoadRowsType = "part";
    run.Session->RowsSelectOptions().SkipRows = 2;
    run.Session->RowsSelectOptions().LoadRows = 3;
    ASSERT_TRUE(run.Executor.Execute());
    EXPECT_EQ(ReadWholeFile(run.Dir + "/out.csv"), "\"C0\",\"C1\"\r\n\"30\",\"31\"\r\n\"40\",\"41\"\r\n\"50\",\"51\"\r\n");
  }
}

TEST(Engine, FailedCellsAndTheBadRowFile) {
  // Past the ten sample rows, so only the run meets the failing cell.
  auto t = Numbers(13, 4);
  t.FailCells = {{11, 1}};
  MemTables()["F4"] = t;
  TRun run("MemToFlat", {"F4"}, "cells");
  WriterFaults().FailSetValue = {{12, 3}};
  const std::string bad = run.Dir + "/f4_bad.csv";
  dynamic_cast<TMemTableReader&>(run.Session->SourceSetOptions().SourceOptions().OriginReader()).BadFileName = bad;
  ASSERT_TRUE(run.Executor.Execute());
  EXPECT_EQ(run.Status().Errors, 2);
  EXPECT_EQ(WriterFaults().Writes, 11);
  // Only the set-value failure leaves a row; a read failure has no raw values to keep.
  EXPECT_EQ(ReadWholeFile(bad), "\xEF\xBB\xBF\"120\",\"121\",\"122\",\"123\"\r\n");
  const auto lines = LogLines(run.Dir + "/run.log");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Read Data Error, at:  Row 11"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Set Value Error, at  Row 12, Col: 3 [C3], Value: 123"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "On record index 14, Please see the Bad File: " + bad + "."), lines.end());
}

// The bad-row file holds the failed records' data: it gets the permission
// bits the destination file gets (our existing file's own, else a new file's
// under the umask: another user's file lends none), whatever an earlier bad
// file had, and the log names the file as it is.
TEST(Engine, TheBadRowFileGetsTheDestinationsPermissions) {
  struct TUmask {
    mode_t Old = ::umask(022);
    ~TUmask() { ::umask(Old); }
  } restore;
  const struct {
    int Dest;    // the destination's bits before the run; -1 for none
    bool Theirs; // the destination belongs to another user
    int Earlier; // an earlier bad file's bits; -1 for none
    mode_t Umask;
    unsigned Expected;
  } cases[] = {{0600, false, -1, 022, 0600}, {0600, false, 0644, 022, 0600}, {0640, false, 0666, 002, 0640},
               {-1, false, 0644, 077, 0600},  {-1, false, -1, 022, 0644},     {0666, true, -1, 077, 0600}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(++n);
    ::umask(c.Umask);
    MemTables()["B3"] = Numbers(3);
    TRun run("MemToFlat", {"B3"}, "bad-mode-" + std::to_string(n));
    WriterFaults().FailSetValue = {{2, 1}};
    const std::string bad = run.Dir + "/b3_bad.csv";
    dynamic_cast<TMemTableReader&>(run.Session->SourceSetOptions().SourceOptions().OriginReader()).BadFileName = bad;
    const auto make = [](const std::string& file, int mode) {
      if (mode < 0) return;
      std::ofstream(file) << "earlier";
      ::chmod(file.c_str(), static_cast<mode_t>(mode));
    };
    make(run.Dir + "/out.csv", c.Dest);
    // Giving it to another user needs root, as the tests run in CI.
    if (c.Theirs) {
      ASSERT_EQ(::chown((run.Dir + "/out.csv").c_str(), ::geteuid() == 65534 ? 65533 : 65534, static_cast<gid_t>(-1)), 0);
    }
    make(bad, c.Earlier);
    ASSERT_TRUE(run.Executor.Execute());
    struct stat dest {}, written {};
    ASSERT_EQ(::stat((run.Dir + "/out.csv").c_str(), &dest), 0);
    ASSERT_EQ(::stat(bad.c_str(), &written), 0);
    EXPECT_EQ(dest.st_mode & 07777, c.Expected);
    EXPECT_EQ(written.st_mode & 07777, c.Expected);
    EXPECT_EQ(ReadWholeFile(bad), "\xEF\xBB\xBF\"20\",\"21\"\r\n");
    const auto lines = LogLines(run.Dir + "/run.log");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "On record index 4, Please see the Bad File: " + bad + "."), lines.end());
  }
}

TEST(Engine, EveryRecordGivenUpIsDiscardedByTheWriter) {
  // A read, a set-value and a write failure, each after values were set.
  auto t = Numbers(14, 4);
  t.FailCells = {{11, 2}};
  MemTables()["D4"] = t;
  TRun run("MemToFlat", {"D4"}, "discard");
  WriterFaults().FailSetValue = {{12, 3}};
  WriterFaults().FailWrites = {13};
  ASSERT_TRUE(run.Executor.Execute());
  EXPECT_EQ(run.Status().Errors, 3);
  EXPECT_EQ(WriterFaults().Writes, 11);
  EXPECT_EQ(WriterFaults().Discards, (std::vector<int>{11, 12, 13}));
}

TEST(Engine, OneItemLogLines) {
  MemTables()["EMP"] = Numbers(2);
  TRun run("MemToFlat", {"EMP"}, "lines");
  ASSERT_TRUE(run.Executor.Execute());
  auto lines = LogLines(run.Dir + "/run.log");
  // The elapsed time is the machine's; only its form is fixed.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(IsRecordsLine(lines[3], 2)) << lines[3];
  lines[3] = "(records line)";
  EXPECT_EQ(lines, (std::vector<std::string>{"Start Convert", "From Memory: EMP", "To File: " + run.Dir + "/out.csv",
                                             "(records line)", "Total Convert Records: 2", "End Convert"}));
}

TEST(Engine, AFailingSaveFailsTheItem) {
  MemTables()["EMP"] = Numbers(2);
  TRun run("MemToFlat", {"EMP"}, "aftersave");
  WriterFaults().FailAfterWork = true;
  ASSERT_TRUE(run.Executor.Execute());
  EXPECT_EQ(run.Batch.Results["EMP"], "Failed");
  EXPECT_EQ(run.Status().Errors, 0);
  const auto lines = LogLines(run.Dir + "/run.log");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return IsRecordsLine(l, 2); }), 0)
      << "OnEnd fired"; // a records line at any elapsed time
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Convert Failed"), lines.end());
}

TEST(Engine, AFailedTableDoesNotStopTheRun) {
  for (const char* t : {"T1", "T2", "T3"}) MemTables()[t] = Numbers(2);
  MemTables()["T2"].FailOpen = true;
  TRun run("MemSetToFlatSet", {"T1", "T2", "T3"}, "three");
  ASSERT_TRUE(run.Executor.Execute());
  const auto lines = LogLines(run.Dir + "/run.log");
  const std::vector<std::string> tail(lines.end() - 8, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Total Convert Records: 4", "End Convert", "Total 3 files",
                                            "Converted 3 files", "Succeeded 2 files", "Failed (partly) 1 files",
                                            "Failed (partly) files:", "mem:T2"}));
  auto at = std::find(lines.begin(), lines.end(), "Convert Failed");
  ASSERT_NE(at, lines.end());
  // Choosing the item opens its source for sampling, which fails first.
  EXPECT_EQ(*(at + 1), "ConvertSessionExecutor.Convert ConvertSession.ConfigOne(1) Exception");
  EXPECT_EQ(*(at + 2), "Table T2 cannot be opened");
  EXPECT_EQ(run.Batch.Results["T2"], "Failed");
  EXPECT_EQ(run.Batch.Results["T3"], "Success");
  // The outcome is a value of its own, the text only its display.
  EXPECT_EQ(run.Batch.Outcomes, (std::map<std::string, TItemResult>{
                                    {"T1", TItemResult::Success}, {"T2", TItemResult::Failed}, {"T3", TItemResult::Success}}));
}

TEST(Engine, StopEndsTheItemUnderWayAndNoFurtherItemStarts) {
  for (const char* t : {"S1", "S2", "S3", "S4", "S5"}) MemTables()[t] = Numbers(5);
  TRun run("MemSetToFlatSet", {"S1", "S2", "S3", "S4", "S5"}, "stop");
  int records = 0;
  TCoreHooks::ProcessMessages = [&] {
    if (++records == 8) run.Executor.Stop(); // record 3 of item 2
  };
  ASSERT_TRUE(run.Executor.Execute());
  TCoreHooks::ProcessMessages = nullptr;
  const auto lines = LogLines(run.Dir + "/run.log");
  const std::vector<std::string> tail(lines.end() - 6, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Total 5 files", "Converted 2 files", "Succeeded 1 files",
                                            "Failed (partly) 1 files", "Failed (partly) files:", "mem:S2"}));
  EXPECT_EQ(run.Batch.Results["S2"], "Partly");
  EXPECT_EQ(run.Batch.Outcomes["S2"], TItemResult::Partly);
  EXPECT_EQ(run.Batch.Records["S2"], 3);
  EXPECT_EQ(run.Batch.Results.count("S3"), 0u);
  // The next run starts with the first item again.
  ASSERT_TRUE(run.Executor.Execute());
  EXPECT_EQ(run.Batch.Results["S5"], "Success");
}

TEST(Engine, ManyToOneSharesOneFileAndClosesItOnceAfterTheLastItemThatRan) {
  for (const char* t : {"M1", "M2", "M3"}) MemTables()[t] = Numbers(2);
  MemTables()["M3"].FailOpen = true;
  {
    TRun run("MemSetToFlat", {"M1", "M2", "M3"}, "manyto1");
    ASSERT_TRUE(run.Executor.Execute());
    EXPECT_EQ(run.Batch.Results["M3"], "Failed");
    EXPECT_EQ(run.Batch.Results["M1"], "Success");
    // The first item's header, then both items' records; the file was closed.
    EXPECT_EQ(ReadWholeFile(run.Dir + "/out.csv"),
              "\"C0\",\"C1\"\r\n\"10\",\"11\"\r\n\"20\",\"21\"\r\n\"10\",\"11\"\r\n\"20\",\"21\"\r\n");
  }
  {
    // The first item cannot open the shared file: the next item opens it.
    MemTables()["M3"].FailOpen = false;
    TRun run("MemSetToFlat", {"M1", "M2", "M3"}, "manyto1-open");
    WriterFaults().FailBeforeWork = true;
    // Item 1 fails before any record: the fault is cleared once its result is shown.
    struct TClear : TBatchOutputer {
      TRecordingBatch& Inner;
      explicit TClear(TRecordingBatch& inner) : Inner(inner) {}
      void LocateItem(const std::string& n) override { Inner.LocateItem(n); }
      void SetItemResult(TItemResult r) override {
        Inner.SetItemResult(r);
        WriterFaults().FailBeforeWork = false;
      }
      void SetItemRecords(int c) override { Inner.SetItemRecords(c); }
      void SetItemDestName(const std::string& n) override { Inner.SetItemDestName(n); }
      void ResetBatch() override { Inner.ResetBatch(); }
      void SetBatchItemCount(int c) override { Inner.SetBatchItemCount(c); }
      void SetBatchTotal(int c) override { Inner.SetBatchTotal(c); }
      void ShowBatchNotice(const std::string& t) override { Inner.ShowBatchNotice(t); }
    } clear(run.Batch);
    run.Executor.SetBatchOutputer(&clear);
    ASSERT_TRUE(run.Executor.Execute());
    EXPECT_EQ(run.Batch.Results["M1"], "Failed");
    EXPECT_EQ(run.Batch.Results["M2"], "Success");
    EXPECT_EQ(ReadWholeFile(run.Dir + "/out.csv"),
              "\"C0\",\"C1\"\r\n\"10\",\"11\"\r\n\"20\",\"21\"\r\n\"10\",\"11\"\r\n\"20\",\"21\"\r\n");
  }
  {
    // Closing the shared file fails: every item written into it failed.
    TRun run("MemSetToFlat", {"M1", "M2"}, "manyto1-close");
    WriterFaults().FailAfterWork = true;
    ASSERT_TRUE(run.Executor.Execute());
    EXPECT_EQ(run.Batch.Results["M1"], "Failed");
    EXPECT_EQ(run.Batch.Results["M2"], "Failed");
    EXPECT_EQ(run.Batch.Total, 0);
  }
}

TEST(Engine, FileInUseAddsAHint) {
  MemTables()["EMP"] = Numbers(1);
  TRun run("MemToFlat", {"EMP"}, "inuse");
  TConvertSessionExecutor& ex = run.Executor;
  ex.ReportItemError("  I/O error 32 ", "X");
  ex.ReportItemError("I/O error 5", "Y");
  const auto lines = LogLines(run.Dir + "/run.log");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Please close data file if it is opened in other application."), 1);
}
