#pragma once
#include <functional>
#include <memory>

#include "OdbcScript.h"
#include "UDBHelper.h"
#include "UDBQuery.h"
#include "UDBReader.h"

// The reader over the data-access layer: runs a query's text as a script whose
// last result stays open in the query (a table's statement, built from its
// names, as one statement), and walks the rows forward.
class TUniDBReader : public TDBReader {
public:
  TUniDBReader();
  ~TUniDBReader() override;
  // Rows its query reads ahead of the record loop.
  static constexpr int ExportAheadRows = 12288;

  void Open() override;
  // A table's first n rows through the dialect's row limit; a query opens
  // whole, and its execution stays open after the Close of this sample: the
  // next Open (or OpenFirst) of the same statement reads its rows again,
  // with its count, unless the sample moved past the first block of rows.
  // Within a run a table's sample stays open too, for the next sample of
  // the same rows (an item is sampled when the run selects it and again when
  // it is prepared); the run's Open, or its end, closes it. A table marked
  // SampleWhole is opened whole within a run, as a query is: the item's
  // Open of the same statement reads its rows from that execution.
  void OpenFirst(int n) override;
  void Close() override;
  // The result columns of sql while the reader keeps a sample's execution of
  // it for the next open; false otherwise.
  bool KeptColumns(const std::string& sql, std::vector<std::pair<std::string, TFieldType>>& columns) override;
  bool SampledColumns(const std::string& sql, std::vector<std::pair<std::string, TFieldType>>& columns) override;
  bool KeepsWholeSample(const std::string& sql) const override;
  int RunNumber() const override { return FInRun ? FRunNumber : 0; }
  // A run's Stop: the statement the export waits for (the sample that
  // configures the item, the query, a script's statement, the count) is
  // cancelled on the server at the next look at the window; rows still to
  // come are given up, and an open under way raises. Within a run the stop
  // holds for every later open until the run ends.
  void Cancel() override { FCancelled = true; }
  void SetInRun(bool running) override;
  bool SourceLost() override { return FConnection && FConnection->Lost(); }
  std::string SourceLostText(const std::string& cause) override {
    return FConnection ? FConnection->LostText(cause) : cause;
  }
  // Moves forward to record n; never back.
  void GotoIndex(int n) override;
  bool HasNext() override;
  void Next() override;
  std::string GetColumnName(int i) override;
  const std::string& GetValue(int i) override { return GetFieldText(i); }
  const std::string& FilteredValue(int i) override { return GetFieldText(i); }
  bool NumberValue(int i, double& AValue, bool& AInteger) override;
  void SetFetchRows(int rows) override { FQuery->SetFetchRows(rows); }
  int GetFetchRows() override { return FQuery->FetchRows(); }
  void SetReadAheadRows(int rows) override { FQuery->SetReadAheadRows(rows > 0 ? rows : ExportAheadRows); }

  // RecordCount: the open statement's rows, -1 when they cannot be counted.
  void CountRecords() { RecordCount = CountOf(*FQuery, FCountSql); }
  void SetConnection(TDBConnection* connection) override;

  // Into the column's own buffer, valid until the next record.
  const std::string& GetFieldText(int i);
  TDBQuery& Query() { return *FQuery; }
  TDBHelper* DBHelper() const { return FDBHelper.get(); }
  TDBConnection* Connection() const { return FConnection; }

protected:
  // The rows of statement sql, open in query; -1 when they cannot be counted.
  virtual int CountOf(TDBQuery& query, const std::string& sql);
  void RenewQuery();
  // The export's statements wait for the server with the window answering
  // (Stop among its events), cancelled once the run was stopped.
  void WaitAnswering(TOdbcQuery& query);
  bool ScriptError(const std::string& statement, const std::string& message);
  // Raises when a run was stopped: no statement of the source starts after it.
  void CheckStopped();
  // Runs Sql (as a script for a query) into the query, without counting.
  void Execute();
  // Back to the first row of the kept sample's execution when it ran
  // statement (limited: a table's sample; otherwise a query's whole
  // statement, Sql); the kept execution is given up either way.
  bool ReuseSample(const std::string& statement, bool limited);

  std::unique_ptr<TDBQuery> FQuery;
  TOdbcScript FScript;
  std::unique_ptr<TDBHelper> FDBHelper;
  TDBConnection* FConnection = nullptr;
  bool FCancelled = false;
  bool FInRun = false;
  int FRunNumber = 0;
  bool FSampled = false; // the query's result is a sample, open since OpenFirst
  bool FSampledLimited = false; // ... of a table, its rows limited
  bool FSampledWholeTable = false; // ... of a table, its whole statement (SampleWhole)
  std::string FSampledSql;      // the statement that sample ran
  bool FKept = false;    // a closed sample's execution kept for the next open
  bool FKeptLimited = false;
  bool FKeptWholeTable = false;
  std::string FKeptSql;
  int FKeptCount = 0;
  // The columns of the last sample of a table, and its statement unlimited.
  std::string FSampledColumnsSql;
  std::vector<std::pair<std::string, TFieldType>> FSampledColumns;

private:
  void FillFieldNames();
  // Marks the open result as a table's sample (the limited statement, or
  // Sql itself when the sample reads it whole) and keeps the columns it
  // described.
  void KeepSampleColumns(const std::string& statement, bool limited);
  // The sample that reads a statement whole: a query's, or a table's within
  // a run (SampleWhole). Its execution stays for the Open of the same
  // statement.
  void OpenWhole(int n);
  // Runs a sample's open. Within a run an error that is not a stop's is
  // raised; otherwise it is logged and leaves the reader without fields.
  void TrySample(const std::function<void()>& open);
  // Sends NextWholeSql (see Next) without waiting for the server.
  void RunNextWholeAhead();
  // The open of Sql takes the execution run ahead of it, waiting for the
  // server as its own open would, and raising its error; any other open, a
  // stop and the run's end cancel that execution.
  bool TakeNextWhole();
  void DropNextWhole();
  // Closes the statement an item closed while the next one was run ahead.
  void CloseParked();
  std::unique_ptr<TDBQuery> NewQuery() const;
  std::string FCountSql;
  std::vector<std::string> FValues;
  std::unique_ptr<TDBQuery> FNextWhole;
  std::string FNextWholeSql; // the statement run ahead (or tried) for the next item
  std::unique_ptr<TDBQuery> FSpareQuery; // a taken item's closed statement, used again
  std::unique_ptr<TDBQuery> FParked;     // an item's statement left to close (see Close)

  // The first rows a sample's execution gave, as they came: a result whose
  // rows go one at a time (a column of unbounded length) cannot go back to
  // its first row, so the next sample, or the rows, of the same execution
  // read them from here and then go on with the execution's own rows,
  // instead of running the statement again.
  struct TKeptCell {
    std::string Text;
    double Number = 0;
    bool IsNumber = false;
    bool Integer = false;
  };
  std::vector<std::vector<TKeptCell>> FFirstRows;
  std::size_t FFirstRowsLimit = 0; // rows to keep; 0 while no sample keeps them
  long FRowsMoved = 0;             // the execution's rows visited, the current one included
  int FReplayRow = -1;             // the row of FFirstRows read now; -1: the execution's own
  // Starts keeping the first `limit` rows of the execution just opened.
  void KeepFirstRows(std::size_t limit);
  void ForgetFirstRows();
  void KeepCurrentRow();
  // Back to the first row through the kept rows; false when they do not
  // reach the execution's current row.
  bool ReplayFirstRows();
  // The execution's next row, kept while the sample keeps its first rows.
  void NextOwnRow();
  // A limited sample's rows when the first block cannot tell them: its rows
  // are walked (at most limit + 1 of them) and kept; -1 when the statement
  // gave more.
  int CountSampleRows(int limit);
  // Whether the limited sample under way was stopped: raises within a run;
  // outside one the sample ends without fields.
  bool SampleStopped();
};
