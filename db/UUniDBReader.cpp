#include "UUniDBReader.h"

#include <algorithm>

#include "UCoreHooks.h"
#include "UDBObjectFactory.h"
#include "UDBUtil.h"
#include "UException.h"
#include "UFormatSettings.h"
#include "ULog.h"
#include "UUnicode.h"

TUniDBReader::TUniDBReader() : FQuery(std::make_unique<TDBQuery>()) {
  FQuery->TrimFixedChar = false;
  FQuery->SetForwardOnly(true);
  FQuery->SetFetchRows(50);
  // An export reads every row: a deep read-ahead lets the record loop sleep
  // through thousands of rows at a time instead of waking for every few
  // round trips, which slowed the reader and the server.
  FQuery->SetReadAheadRows(ExportAheadRows);
  FQuery->QueryRecCount = true;
  FScript.OnError = [this](const std::string& statement, const std::string& message) {
    return ScriptError(statement, message);
  };
}

TUniDBReader::~TUniDBReader() {
  // The statement run ahead ends before the statements parked for it close.
  DropNextWhole();
}

void TUniDBReader::SetConnection(TDBConnection* connection) {
  DropNextWhole();
  FSpareQuery.reset();
  FKept = false;
  ForgetFirstRows();
  FSampled = false;
  FSampledColumnsSql.clear();
  FSampledColumns.clear();
  FConnection = connection;
  FQuery->SetConnection(connection);
  FQuery->QueryRecCount = true;
  FDBHelper = TDBObjectFactory::NewDBHelper(connection ? connection->ProviderName : std::string());
}

std::unique_ptr<TDBQuery> TUniDBReader::NewQuery() const {
  auto query = std::make_unique<TDBQuery>(FQuery->Connection());
  query->TrimFixedChar = false;
  query->SetFetchRows(FQuery->FetchRows());
  query->SetReadAheadRows(FQuery->ReadAheadRows());
  query->QueryRecCount = FQuery->QueryRecCount;
  return query;
}

void TUniDBReader::RenewQuery() { FQuery = NewQuery(); }

void TUniDBReader::WaitAnswering(TOdbcQuery& query) {
  query.OnWait = [this](TOdbcQuery& waiting) {
    TCoreHooks::CallProcessMessages();
    if (FCancelled) waiting.Cancel();
  };
}

bool TUniDBReader::ScriptError(const std::string& statement, const std::string& message) {
  TLog::Global().Debug("Script Error: " + statement + "\r\n" + message);
  TLog::GetLogger("cmdline").Error("Run sql error: " + statement + "\r\n" + message);
  return false; // the script stops and the error reaches the caller of Open
}

void TUniDBReader::FillFieldNames() {
  if (!FieldNames.Empty() || !FQuery->Active()) return;
  for (int i = 0; i < FQuery->FieldCount(); ++i) FieldNames.Add(FQuery->FieldName(i));
}

void TUniDBReader::CheckStopped() {
  if (FCancelled) throw Exception("The export was stopped while its statement ran");
}

void TUniDBReader::SetInRun(bool running) {
  if (running && !FInRun) ++FRunNumber;
  FInRun = running;
  FCancelled = false;
  if (!running) DropNextWhole();
  // A table's sample is kept for the next sample, or the rows, of the same
  // run only: out of a run each sample reads the table afresh, and nothing
  // holds a statement open on the server meanwhile.
  if (!running && FKept && (FKeptLimited || FKeptWholeTable)) {
    FKept = false;
    ForgetFirstRows();
    FQuery->Close();
  }
  if (!running) FSpareQuery.reset();
}

void TUniDBReader::DropNextWhole() {
  if (FNextWhole) {
    // Cancelled when the server is still at it.
    FNextWhole->Close();
    if (!FSpareQuery) FSpareQuery = std::move(FNextWhole);
    FNextWhole.reset();
  }
  FNextWholeSql.clear();
  CloseParked();
}

void TUniDBReader::CloseParked() {
  if (!FParked) return;
  FParked->Close();
  if (!FSpareQuery) FSpareQuery = std::move(FParked);
  FParked.reset();
}

void TUniDBReader::RunNextWholeAhead() {
  FNextWholeSql = NextWholeSql;
  TLog::Global().Debug("TUniDBReader runs the next item's statement ahead");
  TLog::Global().Debug(FNextWholeSql);
  // The statement of an item taken before is used again, closed: its
  // handle and threads are not made afresh for every table.
  std::unique_ptr<TDBQuery> query = FSpareQuery ? std::move(FSpareQuery) : NewQuery();
  query->Odbc().OnWait = nullptr;
  query->SetForwardOnly(true);
  query->QueryRecCount = true;
  query->SQL = FNextWholeSql;
  // Sent, and not waited for: this item's rows are all in hand and go on
  // being written while the server works on the next statement, however
  // long it takes (a table locked by another session); the next item takes
  // that execution.
  try {
    query->StartOpen();
  } catch (const std::exception& e) {
    // Not sent: the item's own open runs it, and reports its error.
    TLog::Global().Debug(std::string("the statement to run ahead was not sent: ") + e.what());
    FSpareQuery = std::move(query);
    return;
  }
  FNextWhole = std::move(query);
}

bool TUniDBReader::TakeNextWhole() {
  const bool ahead = FNextWhole && Sql == FNextWholeSql && Kind == "Table" && FInRun && !FCancelled;
  if (!ahead) {
    DropNextWhole();
    return false;
  }
  TLog::Global().Debug("TUniDBReader reads the rows of the statement run ahead");
  std::unique_ptr<TDBQuery> taken = std::move(FNextWhole);
  FNextWholeSql.clear();
  // The server may still be at it: the window answers meanwhile, and a Stop
  // ends it. Its error is the item's, as the open of its own would have
  // raised it: the statement is not sent twice.
  WaitAnswering(taken->Odbc());
  try {
    taken->FinishOpen();
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("the statement run ahead failed: ") + e.what());
    CloseParked();
    if (!FSpareQuery) FSpareQuery = std::move(taken);
    throw;
  }
  // The statements this item's rows came from close now that the connection
  // is free. Not destroyed here: letting go of a statement's handle waits for
  // the connection, which the rows read ahead keep busy.
  CloseParked();
  FQuery->Close();
  if (!FSpareQuery) FSpareQuery = std::move(FQuery);
  FQuery = std::move(taken);
  FCountSql = FQuery->SQL;
  FillFieldNames();
  // Rows that all came ahead are their own count: no count statement runs
  // the table again. A table longer than the rows read ahead is counted by
  // one, sent once the read-ahead waits and the connection is free.
  FQuery->Odbc().ReadAheadNow();
  const long rows = FQuery->Odbc().WaitResultRows();
  RecordCount = rows >= 0 ? static_cast<int>(rows) : FCancelled ? -1 : CountOf(*FQuery, FCountSql);
  return true;
}

bool TUniDBReader::ReuseSample(const std::string& statement, bool limited) {
  const bool kept = FKept;
  FKept = false;
  if (!kept || FKeptLimited != limited || statement != FKeptSql || FCancelled) return false;
  if (!limited && Kind != "Query" && !(FKeptWholeTable && Kind == "Table" && FInRun)) return false;
  if (!FQuery->Active()) return false;
  if (FQuery->Odbc().Rewind()) KeepFirstRows(FFirstRowsLimit);
  else if (!ReplayFirstRows()) return false;
  TLog::Global().Debug("TUniDBReader reads the rows of its sample's execution");
  return true;
}

void TUniDBReader::KeepFirstRows(std::size_t limit) {
  FFirstRows.clear();
  FReplayRow = -1;
  FFirstRowsLimit = limit;
  FRowsMoved = FQuery->Active() && !FQuery->Eof() ? 1 : 0;
  KeepCurrentRow();
}

void TUniDBReader::ForgetFirstRows() {
  FFirstRows.clear();
  FFirstRowsLimit = 0;
  FRowsMoved = 0;
  FReplayRow = -1;
}

void TUniDBReader::KeepCurrentRow() {
  if (FFirstRows.size() >= FFirstRowsLimit || static_cast<long>(FFirstRows.size()) != FRowsMoved - 1) return;
  if (!FQuery->Active() || FQuery->Eof()) return;
  std::vector<TKeptCell>& row = FFirstRows.emplace_back(static_cast<std::size_t>(FQuery->FieldCount()));
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int column = static_cast<int>(i);
    const std::string_view text = FQuery->FieldText(column);
    row[i].Text.assign(text.data(), text.size());
    row[i].IsNumber = FQuery->FieldNumber(column, row[i].Number, row[i].Integer);
  }
}

bool TUniDBReader::ReplayFirstRows() {
  if (FFirstRowsLimit == 0 || FRowsMoved == 0 || static_cast<long>(FFirstRows.size()) != FRowsMoved) return false;
  FReplayRow = 0;
  return true;
}

void TUniDBReader::NextOwnRow() {
  FQuery->Next();
  if (!FQuery->Eof()) ++FRowsMoved;
  KeepCurrentRow();
}

int TUniDBReader::CountSampleRows(int limit) {
  try {
    while (!FQuery->Eof() && FRowsMoved <= limit) NextOwnRow();
  } catch (const std::exception&) {
    // A stopped sample ends with the rows it read; its item ends at the
    // caller's check.
    if (!FCancelled) throw;
  }
  const int rows = FQuery->Eof() ? static_cast<int>(FRowsMoved) : -1;
  ReplayFirstRows();
  return rows;
}

void TUniDBReader::Open() {
  TLog::Global().Debug("TUniDBReader.Open");
  TLog::Global().Debug(Sql);
  // Outside a run each open starts afresh; within one a Stop holds.
  if (!FInRun) FCancelled = false;
  FSampled = false;
  FSampledWholeTable = false;
  FSampledColumnsSql.clear();
  FSampledColumns.clear();
  // The user's query runs once for an export: the execution its sample read
  // (which configured the item a moment ago) gives the rows and their count;
  // so does a table's within a run when its sample read it whole.
  if (ReuseSample(Sql, false)) {
    WaitAnswering(FQuery->Odbc());
    FQuery->Odbc().HoldAhead(false);
    FillFieldNames();
    RecordCount = FKeptCount;
    FRecordIndex = 1;
    return;
  }
  ForgetFirstRows();
  if (!TakeNextWhole()) {
    FQuery->Close();
    RenewQuery();
    CheckStopped();
    Execute();
    if (!FCancelled) CountRecords();
  }
  if (FCancelled) {
    // Stopped before the rows were read: nothing of them is written.
    Close();
    throw Exception("The export was stopped while its statement ran");
  }
  FRecordIndex = 1;
}

void TUniDBReader::Execute() {
  WaitAnswering(FQuery->Odbc());
  const std::string lower = UUnicode::LowerCase(Sql);
  // A script that declares a cursor is read through a scrollable one.
  FQuery->SetForwardOnly(lower.find("declare ") == std::string::npos);
  FQuery->QueryRecCount = lower.find(" pivot") == std::string::npos && lower.find(" unpivot") == std::string::npos;
  if (!FConnection) throw Exception("Connection is not set");
  // The user's query may be a script: the result left open is the last
  // statement's, and that one is counted. A table's statement is built from
  // its names: one statement, whatever a name holds.
  const bool script = Kind == "Query";
  const std::vector<std::string> statements =
      script ? TOdbcScript::SplitStatements(Sql) : std::vector<std::string>{};
  FQuery->SQL = statements.empty() ? Sql : statements.back();
  FCountSql = FQuery->SQL;
  if (script) FScript.Execute(FConnection->Odbc(), Sql, &FQuery->Odbc());
  else FScript.ExecuteOne(FConnection->Odbc(), Sql, &FQuery->Odbc());
  FillFieldNames();
}

void TUniDBReader::TrySample(const std::function<void()>& open) {
  // Sent once: a second send of a failed statement would run it twice on the
  // server for the same answer. A run's item ends with the server's reason:
  // without the sample's columns its rows would be read by a statement
  // naming none, and an empty workbook would pass for its export. A stop is
  // told by the caller's check; a page's sample leaves the page without
  // fields.
  try {
    open();
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("TUniDBReader.OpenFirst error: ") + e.what());
    if (FInRun && !FCancelled) throw;
  }
}

void TUniDBReader::OpenWhole(int n) {
  // Opened whole, its execution stays for the next open of the same
  // statement (see Close).
  const bool table = Kind != "Query";
  if (ReuseSample(Sql, false)) {
    TLog::Global().Debug("TUniDBReader.OpenFirst");
    WaitAnswering(FQuery->Odbc());
    FillFieldNames();
    RecordCount = FKeptCount;
    FRecordIndex = 1;
  } else if (table) {
    // As a limited sample: a failure ends the item with the server's reason.
    TLog::Global().Debug("TUniDBReader.OpenFirst");
    TrySample([this] { Open(); });
    CheckStopped();
    KeepFirstRows(static_cast<std::size_t>(std::max(n, 0)));
  } else {
    Open();
    KeepFirstRows(static_cast<std::size_t>(std::max(n, 0)));
  }
  if (table) {
    // The item's catalog statement and count run before its rows are read:
    // the rows wait until its Open.
    FQuery->Odbc().HoldAhead(true);
    KeepSampleColumns(Sql, false);
    FSampledWholeTable = FSampled;
    return;
  }
  FSampled = true;
  FSampledLimited = false;
  FSampledSql = Sql;
}

void TUniDBReader::OpenFirst(int n) {
  FSampledWholeTable = false;
  if (Kind == "Query" || (Kind == "Table" && SampleWhole && FInRun)) {
    OpenWhole(n);
    return;
  }
  FSampled = false;
  FSampledColumnsSql.clear();
  FSampledColumns.clear();
  // The limit goes on a copy: Sql stays the statement of the table, so a
  // second sample does not append a second limit.
  const std::string limited = FDBHelper ? FDBHelper->LimitSql(Sql, n) : Sql;
  TLog::Global().Debug("TUniDBReader.OpenFirst");
  TLog::Global().Debug(limited);
  // The same run sampled these rows a moment ago: its execution answers again.
  if (ReuseSample(limited, true)) {
    WaitAnswering(FQuery->Odbc());
    FCountSql = limited;
    FillFieldNames();
    RecordCount = FKeptCount;
    KeepSampleColumns(limited, true);
    return;
  }
  DropNextWhole();
  FQuery->Close();
  // The sample waits with the window answering, so that a Stop of the run,
  // or a Cancel of the page, reaches it. After a Cancel (the pages close)
  // a page's sample reads nothing more.
  if (SampleStopped()) return;
  WaitAnswering(FQuery->Odbc());
  FQuery->SetForwardOnly(true);
  FQuery->SQL = limited;
  FCountSql = limited;
  TrySample([this] { FQuery->Open(); });
  if (SampleStopped()) return;
  FillFieldNames();
  KeepFirstRows(static_cast<std::size_t>(std::max(n, 0)) + 1);
  // Rows that go one at a time leave the first block silent about the
  // sample's rows: they are walked, at most n of them, instead of counted by
  // a statement that runs the table once more.
  const int walked = FQuery->Active() && FQuery->Odbc().WholeResultRows() < 0 ? CountSampleRows(n) : -1;
  if (walked >= 0) RecordCount = walked;
  else if (!FCancelled) CountRecords();
  if (SampleStopped()) return;
  KeepSampleColumns(limited, true);
}

bool TUniDBReader::SampleStopped() {
  if (!FCancelled) return false;
  // A stopped sample configures nothing: the run's item ends here, and a
  // page's sample leaves the page without fields, as a failed one does.
  if (FInRun) CheckStopped();
  ForgetFirstRows();
  FQuery->Close();
  FieldNames.Clear();
  RecordCount = 0;
  return true;
}

void TUniDBReader::KeepSampleColumns(const std::string& statement, bool limited) {
  if (!FQuery->Active()) return;
  FSampled = true;
  FSampledLimited = limited;
  FSampledSql = statement;
  FSampledColumnsSql = Sql;
  FSampledColumns.clear();
  for (int i = 0; i < FQuery->FieldCount(); ++i) FSampledColumns.emplace_back(FQuery->FieldName(i), FQuery->FieldType(i));
}

void TUniDBReader::Close() {
  // A query's sample stays open: the run that follows reads its rows from
  // the start again, when the sample stayed on the block its execution
  // fetched, instead of running the user's statement once more (a statement
  // may be slow, or have effects such as a sequence it draws from); its
  // columns are told from it in any case. Any other open ends it.
  // A table's sample is kept only for the next sample of the run under way.
  const bool sampled = FSampled && (!FSampledLimited || FInRun);
  FSampled = false;
  if (sampled) {
    FKept = !FCancelled && FQuery->Active();
    FKeptSql = FSampledSql;
    FKeptLimited = FSampledLimited;
    FKeptWholeTable = FSampledWholeTable;
    FKeptCount = RecordCount;
  } else if (FCancelled) {
    FKept = false;
  }
  if (!FKept) {
    ForgetFirstRows();
    if (FNextWhole && FNextWhole->OpenStarted()) {
      // The connection serves the statement run ahead alone: this item's
      // statement, its rows all fetched, closes once that has been taken
      // (or given up), and this item ends without waiting for it.
      std::unique_ptr<TDBQuery> fresh = NewQuery();
      CloseParked();
      FParked = std::move(FQuery);
      FQuery = std::move(fresh);
    } else {
      FQuery->Close();
    }
  }
  FieldNames.Clear();
  RecordCount = 0;
}

bool TUniDBReader::KeptColumns(const std::string& sql, std::vector<std::pair<std::string, TFieldType>>& columns) {
  if (!FKept || FKeptLimited || Kind != "Query" || sql != FKeptSql || !FQuery->Active()) return false;
  columns.clear();
  for (int i = 0; i < FQuery->FieldCount(); ++i) columns.emplace_back(FQuery->FieldName(i), FQuery->FieldType(i));
  return true;
}

bool TUniDBReader::KeepsWholeSample(const std::string& sql) const {
  return FKept && FKeptWholeTable && !FKeptLimited && FInRun && sql == FKeptSql && FQuery->Active();
}

bool TUniDBReader::SampledColumns(const std::string& sql, std::vector<std::pair<std::string, TFieldType>>& columns) {
  if (FSampledColumnsSql.empty() || sql != FSampledColumnsSql) return false;
  columns = FSampledColumns;
  return true;
}

void TUniDBReader::GotoIndex(int n) {
  TLog::Global().Debug("TUniDBReader.GotoIndex, param index: " + std::to_string(n) + ", self index: " +
                       std::to_string(FRecordIndex) + ", RecNo: " + std::to_string(FQuery->RecNo()));
  if (n == 1 && FRecordIndex != 1) {
    if (!FQuery) throw Exception("Query is nil");
    if (!FQuery->Active()) throw Exception("Query is not active");
    if (FQuery->Eof()) throw Exception("Query is end");
  }
  while (FRecordIndex < n) Next();
}

bool TUniDBReader::HasNext() { return FReplayRow >= 0 || (FQuery->Active() && !FQuery->Eof()); }

bool TUniDBReader::NumberValue(int i, double& AValue, bool& AInteger) {
  if (i < 0) return false;
  if (FReplayRow < 0) return FQuery->FieldNumber(i, AValue, AInteger);
  const std::vector<TKeptCell>& row = FFirstRows[static_cast<std::size_t>(FReplayRow)];
  if (static_cast<std::size_t>(i) >= row.size() || !row[static_cast<std::size_t>(i)].IsNumber) return false;
  AValue = row[static_cast<std::size_t>(i)].Number;
  AInteger = row[static_cast<std::size_t>(i)].Integer;
  return true;
}

void TUniDBReader::Next() {
  ++FRecordIndex;
  if (FReplayRow >= 0 && static_cast<std::size_t>(++FReplayRow) < FFirstRows.size()) return;
  // Past the kept rows the execution's own go on: its current row is the
  // last one kept, unless the sample went past its end.
  const bool own = FReplayRow < 0 || !FQuery->Eof();
  FReplayRow = -1;
  try {
    if (own) NextOwnRow();
  } catch (const std::exception&) {
    // A stopped run ends with the rows it read; the query is at its end.
    if (!FCancelled) throw;
  }
  // The server has sent this item's last row: the next item's statement
  // is sent now, and the server works on it while this item's rows are still
  // written, instead of after this item has ended.
  if (!NextWholeSql.empty() && NextWholeSql != FNextWholeSql && FInRun && !FCancelled && !FSampled &&
      FQuery->Odbc().AllRowsFetched())
    RunNextWholeAhead();
}

std::string TUniDBReader::GetColumnName(int i) {
  if (FQuery->Active() && i >= 0 && i < FQuery->FieldCount()) return FQuery->FieldName(i);
  return FieldNames[i];
}

const std::string& TUniDBReader::GetFieldText(int i) {
  if (i < 0) return EmptyValue;
  if (FValues.size() <= static_cast<std::size_t>(i)) FValues.resize(static_cast<std::size_t>(i) + 1);
  std::string& value = FValues[static_cast<std::size_t>(i)];
  if (FReplayRow >= 0) {
    const std::vector<TKeptCell>& row = FFirstRows[static_cast<std::size_t>(FReplayRow)];
    if (static_cast<std::size_t>(i) >= row.size()) return EmptyValue;
    value = row[static_cast<std::size_t>(i)].Text;
  } else {
    const std::string_view text = FQuery->FieldText(i);
    value.assign(text.data(), text.size());
  }
  if (StandardDateTimeText && !value.empty() && FQuery->FieldType(i) == TFieldType::ftTimeStamp) {
    // The fixed text writes a timestamp's fraction as a plain integer.
    const std::size_t dot = value.find('.');
    if (dot == std::string::npos) {
      value += ".0";
    } else {
      std::size_t first = dot + 1;
      while (first + 1 < value.size() && value[first] == '0') ++first;
      value.erase(dot + 1, first - dot - 1);
    }
  }
  return value;
}

int TUniDBReader::CountOf(TDBQuery& query, const std::string& sql) {
  if (FDBHelper && FDBHelper->SupportsQueryRecCount(FConnection, sql)) {
    try {
      return query.RecordCount();
    } catch (const std::exception& e) {
      // Counted by a statement of its own below.
      TLog::Global().Debug(std::string("record count of the query failed: ") + e.what());
      if (FCancelled) return -1;
    }
  }
  TDBQuery count(FConnection);
  count.Odbc().OnWait = query.Odbc().OnWait;
  count.SQL = "select count(1) from (" + sql + "\n) a";
  int rows = -1;
  try {
    count.Open();
    rows = count.Eof() ? -1 : StrToInt(count.FieldText(0));
  } catch (const std::exception& e) {
    TLog::Global().Debug("count query error: " + count.SQL + "\r\n" + e.what());
  }
  count.Close();
  return rows;
}
