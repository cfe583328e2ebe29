#include "OdbcQuery.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "UUnicode.h"

static_assert(sizeof(SQLULEN) == sizeof(unsigned long), "rows-fetched counter");
static_assert(sizeof(SQLLEN) == sizeof(long), "length indicators");

namespace {
// Past this a character or binary column is read in chunks (DB2's longest VARCHAR).
constexpr std::uint64_t kMaxBoundSize = 32672;
constexpr std::size_t kChunk = 64 * 1024;
// Bytes the read-ahead may hold beyond the caller's block, in at most
// kMaxSets sets (one set ahead is always allowed): the rows asked for stay
// small for wide rows.
constexpr std::size_t kAheadBytes = 16 * 1024 * 1024;
constexpr int kMaxSets = 256;
// How often a caller that waits for the server is handed to OnWait.
constexpr std::chrono::milliseconds kWaitStep{20};

std::atomic<TOdbcQuery::TThreadStart> ThreadStart{nullptr};

bool IsCharType(short t) {
  return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR || t == kSqlGraphic ||
         t == kSqlVarGraphic;
}
bool IsBinaryType(short t) { return t == SQL_BINARY || t == SQL_VARBINARY; }
bool IsLongType(short t) {
  return t == SQL_LONGVARCHAR || t == SQL_WLONGVARCHAR || t == SQL_LONGVARBINARY || t == kSqlLongVarGraphic ||
         t == kSqlBlob || t == kSqlClob || t == kSqlDbClob || t == kSqlXml;
}
bool IsBinaryLong(short t) { return t == SQL_LONGVARBINARY || t == kSqlBlob; }

void AppendHex(std::string& out, const unsigned char* p, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  for (std::size_t k = 0; k < n; ++k) {
    out.push_back(digits[p[k] >> 4]);
    out.push_back(digits[p[k] & 15]);
  }
}

char* Put2(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

char* PutDate(char* p, int year, unsigned month, unsigned day) {
  if (year < 0) {
    *p++ = '-';
    year = -year;
  }
  const auto y = static_cast<unsigned>(year);
  p = Put2(p, y / 100);
  p = Put2(p, y % 100);
  *p++ = '-';
  p = Put2(p, month);
  *p++ = '-';
  return Put2(p, day);
}

char* PutTime(char* p, unsigned h, unsigned m, unsigned s) {
  p = Put2(p, h);
  *p++ = ':';
  p = Put2(p, m);
  *p++ = ':';
  return Put2(p, s);
}
} // namespace

void TOdbcQuery::SetThreadStart(TThreadStart start) { ThreadStart = start; }
void TOdbcQuery::SetCallEnded(TCallEnded ended) { TOdbcCall::SetCallEnded(ended); }

void TOdbcQuery::CancelRunningStatements() { TOdbcCall::CancelAllInDriver(); }

TOdbcQuery::TOdbcQuery(TOdbcConnection* connection) : FConnection(nullptr) { SetConnection(connection); }

TOdbcQuery::~TOdbcQuery() {
  HandleLost();
  if (FRunner) FRunner->Quit();
  DetachFrom(FConnection);
}

void TOdbcQuery::SetConnection(TOdbcConnection* connection) {
  if (connection == FConnection) return;
  HandleLost();
  DetachFrom(FConnection);
  FConnection = connection;
  AttachTo(FConnection);
}

void TOdbcQuery::HandleLost() {
  EndCalls();
  if (FStarted) FStartedLost = true;
  if (FInWait > 0) {
    // Let go from OnWait while this thread waits for the statement: the frame
    // that waits closes the query and raises why (RaiseLost).
    FCancelled = true;
    FLost = true;
  } else {
    Close();
  }
  LetGoOfStatement();
}

std::vector<std::shared_ptr<TOdbcCall>> TOdbcQuery::EndCalls() {
  if (FAhead) {
    // A read-ahead asleep on a full ring ends at once.
    {
      std::lock_guard<std::mutex> lock(FAhead->Lock);
      FAhead->Quit = true;
    }
    FAhead->Changed.notify_all();
  }
  for (TOdbcCall* call : {FCall.get(), FStarted.get(), FAhead ? FAhead->Call.get() : nullptr})
    if (call) call->End();
  return Calls();
}

std::vector<std::shared_ptr<TOdbcCall>> TOdbcQuery::Calls() const {
  std::vector<std::shared_ptr<TOdbcCall>> calls;
  for (const std::shared_ptr<TOdbcCall>* call : {&FCall, &FStarted})
    if (*call) calls.push_back(*call);
  if (FAhead && FAhead->Call) calls.push_back(FAhead->Call);
  return calls;
}

void TOdbcQuery::GiveUpCalls() {
  for (TOdbcCall* call : {FCall.get(), FStarted.get(), FAhead ? FAhead->Call.get() : nullptr})
    if (call) call->Abandon();
}

void TOdbcQuery::LetGoOfStatement() {
  if (!FHandle) return;
  bool kept = false;
  for (const TOdbcCall* call : {FCall.get(), FStarted.get(), FAhead ? FAhead->Call.get() : nullptr})
    kept = kept || (call && !call->Ended());
  if (kept) {
    // The driver may still write into what is bound to the statement: it
    // stays with the statement, whose call frees it.
    UOdbc::Keep(*FHandle, std::move(FBuffers));
    UOdbc::Keep(*FHandle, std::move(FFetched));
    UOdbc::Keep(*FHandle, std::move(FParams));
    UOdbc::Keep(*FHandle, std::move(FParamIndicators));
    FBuffers.clear();
    FFetched.assign(1, 0);
    FParams.clear();
    FParamIndicators.clear();
  }
  FHandle.reset();
  FStmt = nullptr;
}

void TOdbcQuery::RaiseLost(std::exception_ptr cause) {
  if (FInWait == 0) Close();
  std::string text = "The statement was cancelled: its connection was closed.";
  // The server's word on the cancel, when the call had reached it.
  try {
    if (cause) std::rethrow_exception(cause);
  } catch (const EOdbcCancelled&) {
  } catch (const std::exception& e) {
    text += "\n";
    text += e.what();
  } catch (...) {
  }
  throw EOdbcCancelled(text);
}

void TOdbcQuery::RaiseGivenUp() {
  GiveUpCalls();
  LetGoOfStatement();
  if (FInWait == 0) Close();
  throw EOdbcError(FConnection ? FConnection->NoAnswerText() : TOdbcConnection::NoAnswerText(std::string()), "HYT00");
}

void TOdbcQuery::ConnectionGone() {
  HandleLost();
  FConnection = nullptr;
}

void TOdbcQuery::SetFetchRows(int rows) { FFetchRows = rows < 1 ? 1 : rows > 65535 ? 65535 : rows; }

void TOdbcQuery::AllocStatement() {
  if (!FConnection || !FConnection->Connected()) throw EOdbcError("Connection is not open", "08003");
  if (FHandle) return;
  FConnection->CheckAnswering();
  // Allocated inside the one-call gate: a driver allocates a statement under
  // its connection's lock, which another statement's call holds until the
  // server answers. Freed with the slot when nobody takes it (given up).
  struct TMade {
    void* Handle = nullptr;
    std::shared_ptr<UOdbc::TLink> Link;
    ~TMade() {
      if (Handle) Link->FreeStatement(Handle);
    }
  };
  const std::shared_ptr<UOdbc::TLink> link = LinkOf(*FConnection);
  const auto made = std::make_shared<TMade>();
  made->Link = link;
  RunWaiting([made](TOdbcCall& call) {
    void* const dbc = call.Link().Dbc;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    UOdbc::Check(call.InDriver([dbc, &stmt] { return SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt); }),
                 SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    made->Handle = stmt;
  }, true);
  if (!FConnection || LinkOf(*FConnection) != link || !made->Handle)
    throw EOdbcError("Connection is not open", "08003");
  FHandle = std::make_shared<UOdbc::TStmt>(link, std::exchange(made->Handle, nullptr));
  FStmt = FHandle->Handle;
}

void TOdbcQuery::CloseCursor() {
  const TOdbcCall::TBody body = [](TOdbcCall& call) {
    void* const stmt = call.Handle();
    call.InDriver([stmt] {
      SQLFreeStmt(stmt, SQL_CLOSE);
      SQLFreeStmt(stmt, SQL_UNBIND);
      return SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    });
  };
  std::shared_ptr<TOdbcCall> call = RunOnRunner(body);
  if (!call) {
    // No thread to spare: closed here, as a caller without OnWait executes.
    if (TOdbcCall::RunHere(FHandle, body)->TakeError()) LetGoOfStatement();
    return;
  }
  // Not cancelled: a driver takes a cancel of a statement that is not
  // executing for a close of its own beside this one. Nor stopped: a query
  // cancelled before still closes its result.
  call->NeverCancel();
  FCall = call;
  TOdbcCall::TAwait how;
  how.EndNow = true;
  how.Waiting = [this] { CallConnectionOnWait(); };
  // A raise from the connection's OnWait ends nothing sooner: the close
  // goes on within its bound.
  std::exception_ptr raised;
  const bool closed = TOdbcCall::Await({call}, how, &raised);
  FCall.reset();
  // Not closed (the server did not answer, or another call kept the gate):
  // the statement goes with its result, freed by whoever holds it last.
  if (!closed || call->TakeError()) LetGoOfStatement();
}

void TOdbcQuery::Close() {
  // Closed from OnWait while this query waits for the server: the statement
  // is cancelled, and the call under way ends with its error.
  if (FInWait > 0) {
    Cancel();
    return;
  }
  // An execution started and not taken is given up.
  AwaitStarted(true);
  FStarted.reset();
  // A fetch in flight finishes before the statement closes under it.
  StopAhead();
  FCall.reset();
  if (FHandle && (FHandle->Link->Stuck() || FHandle->Link->Ending())) {
    // The connection serves nothing while a call given up on it is inside
    // the driver: the statement goes with its result.
    LetGoOfStatement();
  } else if (FStmt) {
    const bool alone = !FConnection || AwaitOthersStarted(*FConnection);
    if (alone && FHandle && !FHandle->Link->Busy()) {
      CloseCursor();
    } else {
      // Another statement's call is inside the driver (a fetch ahead that
      // may not come back soon): nothing waits for it, the statement goes
      // with its result and is freed once that call has left.
      LetGoOfStatement();
    }
  }
  FActive = false;
  FEof = true;
  FColumns.clear();
  KeepSpareSets();
  FBuffers.clear();
  FRowsFetched = 0;
  FFetched.assign(1, 0);
  FSets = 1;
  FSet = 0;
  FAheadDone = false;
  FAllFetched = false;
  FFetchedRows = 0;
  FHoldAhead = false;
  FFirstBlock = false;
  FWholeRows = -1;
  FBoundSet = -1;
  FRowInBlock = 0;
  FRecNo = 0;
}

void TOdbcQuery::Cancel() {
  FCancelled = true;
  for (TOdbcCall* call : {FCall.get(), FStarted.get(), FAhead ? FAhead->Call.get() : nullptr})
    if (call) call->Cancel();
}

void TOdbcQuery::CallOnWait() {
  ++FInWait;
  struct TLeave {
    int& Depth;
    ~TLeave() { --Depth; }
  } leave{FInWait};
  OnWait(*this);
}

void TOdbcQuery::CallConnectionOnWait() {
  if (!FConnection || !FConnection->OnWait || FInWait > 0) return;
  ++FInWait;
  struct TLeave {
    int& Depth;
    ~TLeave() { --Depth; }
  } leave{FInWait};
  FConnection->OnWait();
}

bool TOdbcQuery::AwaitCall(const std::shared_ptr<TOdbcCall>& call, bool cancel, bool callOnWait, bool silent) {
  TOdbcCall::TAwait how;
  how.EndNow = cancel;
  how.Silent = silent;
  how.Stop = [this] { return FCancelled || (FConnection && FConnection->StopWanted()); };
  how.Waiting = [this, callOnWait] {
    if (callOnWait && OnWait) CallOnWait();
    else CallConnectionOnWait();
  };
  std::exception_ptr raised;
  const bool ended = TOdbcCall::Await({call}, how, &raised);
  if (raised) {
    FCancelled = true;
    if (!ended) {
      GiveUpCalls();
      LetGoOfStatement();
    }
    std::rethrow_exception(raised);
  }
  return ended;
}

std::shared_ptr<TOdbcCall> TOdbcQuery::RunOnRunner(const std::function<void(TOdbcCall&)>& body, bool onConnection) {
  const std::shared_ptr<UOdbc::TStmt> stmt = onConnection ? nullptr : FHandle;
  const std::shared_ptr<UOdbc::TLink> link = onConnection && FConnection ? LinkOf(*FConnection) : nullptr;
  if (FRunner) {
    if (std::shared_ptr<TOdbcCall> call = FRunner->Run(stmt, body, link)) return call;
    // Still in a call given up: that thread ends with it.
    FRunner->Quit();
  }
  FRunner = TOdbcCall::TRunner::Start();
  return FRunner ? FRunner->Run(stmt, body, link) : nullptr;
}

void TOdbcQuery::RunWaiting(const std::function<void(TOdbcCall&)>& body, bool onConnection) {
  const auto here = [&] {
    // Waiting for another call to leave the driver, the caller keeps
    // answering through the connection's OnWait, and a disconnect from
    // there ends the wait.
    const std::exception_ptr error =
        TOdbcCall::RunHere(onConnection ? nullptr : FHandle, body,
                           [this] {
                             CallConnectionOnWait();
                             if (FLost) throw EOdbcCancelled();
                           },
                           onConnection && FConnection ? LinkOf(*FConnection) : nullptr)
            ->TakeError();
    if (FLost) RaiseLost(error);
    if (error) std::rethrow_exception(error);
  };
  // Never on the caller's thread while a thread can be had: a server that
  // does not answer holds a call inside the driver, and only a caller that
  // waits beside it can stop it.
  FCall = RunOnRunner(body, onConnection);
  if (!FCall) {
    // No thread to spare: the caller waits as it would without OnWait.
    here();
    return;
  }
  const std::shared_ptr<TOdbcCall> call = FCall;
  const bool ended = AwaitCall(call, false, true);
  if (FLost) RaiseLost(ended ? call->TakeError() : nullptr);
  if (!ended) RaiseGivenUp();
  FCall.reset();
  if (const std::exception_ptr error = call->TakeError()) std::rethrow_exception(error);
}

namespace {
// The server's state for a statement sent inside a transaction a failed
// statement aborted.
const std::string kSqlStateAbortedTransaction = "25P02";

// The body of a call that executes a statement directly; the diagnostics are
// read inside the call, on the statement it keeps.
// With driverTransaction, the statement that finds its connection's
// transaction aborted ends that transaction and goes once more: a driver that
// keeps a transaction of its own in autocommit mode, for the cursors it
// holds, may leave it aborted when one of its statements is cancelled
// (psqlODBC does not roll back to the statement's savepoint then), and every
// statement after fails until it ends. Its cursors can read nothing more, so
// nothing is lost when it ends; the server ignored the statement, which runs
// again. Never in a transaction the program or the user began: that is the
// user's to end, and the statement fails as it is.
std::function<void(TOdbcCall&)> ExecDirectBody(std::string sql, bool driverTransaction) {
  return [sql = std::move(sql), driverTransaction](TOdbcCall& call) {
    const auto exec = [&call](const std::string& statement) {
      SQLCHAR* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement.c_str()));
      UOdbc::Check(call.InDriver([&] {
        return SQLExecDirect(call.Handle(), text, static_cast<SQLINTEGER>(statement.size()));
      }), SQL_HANDLE_STMT, call.Handle(), "SQLExecute");
    };
    try {
      exec(sql);
    } catch (const EOdbcError& e) {
      if (!driverTransaction || e.SqlState != kSqlStateAbortedTransaction) throw;
      exec("rollback");
      exec(sql);
    }
  };
}
} // namespace

void TOdbcQuery::StartExecute(const std::string& sql) {
  if (FInWait > 0) throw EOdbcError("The query is still waiting for its statement", "HY010");
  if (!FParams.empty()) throw EOdbcError("A statement with parameters is executed at once", "HY010");
  BeginExecute();
  FDescribed = std::make_shared<TDescribed>();
  if (FConnection) FConnection->NoteStatement(sql);
  std::function<void(TOdbcCall&)> body =
      Described(ExecDirectBody(sql, FConnection && FConnection->DriverTransactionOnly()), FDescribed, FDescribeBase);
  FStarted = RunOnRunner(body);
  // No thread to spare: made at once, its end kept for the take.
  if (!FStarted) FStarted = TOdbcCall::RunHere(FHandle, body);
}

bool TOdbcQuery::FinishExecute() {
  if (!FStarted) {
    const bool lost = FStartedLost;
    FStartedLost = false;
    if (lost) throw EOdbcCancelled("The statement was cancelled: its connection was closed.");
    throw EOdbcError("No statement was started", "HY010");
  }
  // The execution is still the connection's only call while it is waited
  // for here: it stays started until it has ended.
  const std::shared_ptr<TOdbcCall> call = FStarted;
  const bool ended = AwaitCall(call, false, true);
  if (FLost) {
    FStarted.reset();
    RaiseLost(ended ? call->TakeError() : nullptr);
  }
  if (!ended) RaiseGivenUp();
  FStarted.reset();
  if (const std::exception_ptr error = call->TakeError()) std::rethrow_exception(error);
  return EndExecute();
}

void TOdbcQuery::AwaitStarted(bool cancel) {
  if (!FStarted || FStarted->Ended()) return;
  if (cancel) FStarted->Cancel();
  if (!AwaitCall(FStarted, cancel, false)) LetGoOfStatement();
}

void TOdbcQuery::BeginExecute() {
  Close();
  FCancelled = false;
  FLost = false;
  FStartedLost = false;
  if (FConnection) {
    // A caller that waits in OnWait can stop the wait there.
    TOdbcCall::TAwait own;
    own.Waiting = [this] { CallOnWait(); };
    own.Stop = [this] { return FCancelled; };
    AwaitOthersStarted(*FConnection, true, OnWait ? &own : nullptr);
  }
  // A prepared statement keeps its cursor attributes: start afresh.
  if (FPrepared) LetGoOfStatement();
  FPrepared = false;
  AllocStatement();
  FRowsAffected = -1;
  const SQLULEN cursor = FForwardOnly ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_STATIC;
  UOdbc::Check(SQLSetStmtAttr(FStmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor), 0), SQL_HANDLE_STMT,
               FStmt, "SQLSetStmtAttr");
  SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
}

bool TOdbcQuery::Execute(const std::string& sql) {
  if (FInWait > 0) throw EOdbcError("The query is still waiting for its statement", "HY010");
  BeginExecute();
  FDescribed = std::make_shared<TDescribed>();
  if (FParams.empty()) {
    if (FConnection) FConnection->NoteStatement(sql);
    RunWaiting(Described(ExecDirectBody(sql, FConnection && FConnection->DriverTransactionOnly()), FDescribed, FDescribeBase));
  } else {
    FPrepared = true;
    // The parameters are bound before the statement is prepared, so that
    // the prepare, which may ask the server, runs in the call with the
    // execution.
    FParamIndicators.assign(FParams.size(), 0);
    for (std::size_t k = 0; k < FParams.size(); ++k) {
      std::optional<std::string>& p = FParams[k];
      const SQLULEN size = p && !p->empty() ? p->size() : 1;
      FParamIndicators[k] = p ? static_cast<SQLLEN>(p->size()) : SQL_NULL_DATA;
      UOdbc::Check(SQLBindParameter(FStmt, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                    SQL_VARCHAR, size, 0, p ? p->data() : nullptr,
                                    p ? static_cast<SQLLEN>(p->size()) : 0, &FParamIndicators[k]),
                   SQL_HANDLE_STMT, FStmt, "SQLBindParameter");
    }
    RunWaiting(Described([sql](TOdbcCall& call) {
      SQLCHAR* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str()));
      UOdbc::Check(call.InDriver([&] { return SQLPrepare(call.Handle(), text, static_cast<SQLINTEGER>(sql.size())); }),
                   SQL_HANDLE_STMT, call.Handle(), "SQLPrepare");
      UOdbc::Check(call.InDriver([&] { return SQLExecute(call.Handle()); }), SQL_HANDLE_STMT, call.Handle(),
                   "SQLExecute");
    }, FDescribed, FDescribeBase));
  }

  return EndExecute();
}

bool TOdbcQuery::EndExecute() {
  const std::shared_ptr<TDescribed> described = std::move(FDescribed);
  if (!described) throw EOdbcError("No statement was executed", "HY010");
  FRowsAffected = described->Affected;
  if (described->Columns.empty()) return false;
  FColumns = std::move(described->Columns);
  FLongMode = std::any_of(FColumns.begin(), FColumns.end(), [](const TOdbcColumn& c) { return c.Long; });
  try {
    Bind();
    FActive = true;
    FetchBlock();
  } catch (...) {
    Close();
    throw;
  }
  FFirstBlock = true;
  if (!FEof) FRecNo = 1;
  FWholeRows = FEof ? 0 : !FLongMode && FRowsFetched < static_cast<unsigned long>(FRowset) ? static_cast<long>(FRowsFetched) : -1;
  return true;
}

bool TOdbcQuery::CanRewind() const { return FActive && FFirstBlock && !FCancelled && FInWait == 0; }

bool TOdbcQuery::Rewind() {
  if (!CanRewind()) return false;
  FRowInBlock = 0;
  FEof = FRowsFetched == 0;
  FRecNo = FEof ? 0 : 1;
  return true;
}

// A text attribute of a result column; empty when the driver cannot tell.
std::string TOdbcQuery::ColumnAttribute(void* stmt, int column, unsigned short field) {
  std::vector<char> text(512);
  for (;;) {
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(column), field, text.data(),
                                         static_cast<SQLSMALLINT>(text.size()), &length, nullptr);
    if (!SQL_SUCCEEDED(rc) || length < 0) return std::string();
    if (static_cast<std::size_t>(length) < text.size()) return std::string(text.data(), static_cast<std::size_t>(length));
    if (text.size() >= 32768) return std::string();
    text.resize(static_cast<std::size_t>(length) + 1);
  }
}

std::size_t TOdbcQuery::MaxTextLength(const TOdbcColumn& column) {
  switch (column.SqlType) {
    // Bound as 64-bit integers: the type's range decides the digits.
    case SQL_TINYINT: return 4;   // -128
    case SQL_SMALLINT: return 6;  // -32768
    case SQL_INTEGER: return 11;  // -2147483648
    case SQL_BIGINT: return 20;   // -9223372036854775808
    // The shortest text that reads back as the value, exponent included.
    case SQL_REAL: return 14;     // -3.4028235e+38
    case SQL_FLOAT: case SQL_DOUBLE: return 24; // -2.2250738585072014e-308
    // The driver's text: the digits, a sign and a decimal point.
    case SQL_DECIMAL: case SQL_NUMERIC: return column.Size == 0 ? 0 : static_cast<std::size_t>(column.Size) + 2;
    case SQL_TYPE_DATE: case SQL_DATE: return 10;
    case SQL_TYPE_TIME: case SQL_TIME: return 8;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: {
      const int digits = std::min<int>(column.DecimalDigits, 9);
      return 19 + (digits > 0 ? static_cast<std::size_t>(digits) + 1 : 0);
    }
    default: return 0;
  }
}

std::function<void(TOdbcCall&)> TOdbcQuery::Described(std::function<void(TOdbcCall&)> execution,
                                                      std::shared_ptr<TDescribed> described, bool base) {
  return [execution = std::move(execution), described = std::move(described), base](TOdbcCall& call) {
    execution(call);
    Describe(call, base, *described);
  };
}

void TOdbcQuery::Describe(TOdbcCall& call, bool base, TDescribed& described) {
  void* const stmt = call.Handle();
  const char* what = "SQLNumResultCols";
  // The whole description in one pass through the driver, as a long row's values.
  const SQLRETURN rc = call.InDriver([&]() -> short {
    SQLLEN affected = -1;
    if (SQL_SUCCEEDED(SQLRowCount(stmt, &affected))) described.Affected = affected;
    SQLSMALLINT n = 0;
    const SQLRETURN counted = SQLNumResultCols(stmt, &n);
    if (!SQL_SUCCEEDED(counted)) return counted;
    if (n <= 0) {
      SQLFreeStmt(stmt, SQL_CLOSE);
      return SQL_SUCCESS;
    }
    std::vector<TOdbcColumn> columns(static_cast<std::size_t>(n));
    what = "SQLDescribeCol";
    for (SQLSMALLINT i = 0; i < n; ++i) {
      SQLCHAR name[512] = {0};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      const SQLRETURN got = SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(i + 1), name, sizeof name, &nameLength,
                                           &type, &size, &digits, &nullable);
      if (!SQL_SUCCEEDED(got)) return got;
      TOdbcColumn& c = columns[static_cast<std::size_t>(i)];
      c.Name.assign(reinterpret_cast<const char*>(name),
                    std::min<std::size_t>(static_cast<std::size_t>(nameLength), sizeof name - 1));
      c.SqlType = type;
      c.Size = size;
      c.DecimalDigits = digits;
      c.Nullable = nullable != SQL_NO_NULLS;
      c.Long = IsLongType(type) || ((IsCharType(type) || IsBinaryType(type)) && (size == 0 || size > kMaxBoundSize));
      if (base) {
        c.BaseSchema = ColumnAttribute(stmt, i + 1, SQL_DESC_SCHEMA_NAME);
        c.BaseTable = ColumnAttribute(stmt, i + 1, SQL_DESC_BASE_TABLE_NAME);
        c.BaseColumn = ColumnAttribute(stmt, i + 1, SQL_DESC_BASE_COLUMN_NAME);
      }
    }
    described.Columns = std::move(columns);
    return SQL_SUCCESS;
  });
  UOdbc::Check(rc, SQL_HANDLE_STMT, stmt, what);
}

void TOdbcQuery::Bind() {
  // Large objects cannot be fetched in blocks through SQLGetData on every
  // driver, so a result with one goes row by row; the driver still brings the
  // rows from the server in blocks of its own fetch size.
  FRowset = FLongMode ? 1 : FFetchRows;
  FBuffers.assign(FColumns.size(), TBuffer());
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    const TOdbcColumn& c = FColumns[i];
    TBuffer& b = FBuffers[i];
    switch (c.SqlType) {
      case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT:
        b.CType = SQL_C_SBIGINT; b.Width = sizeof(SQLBIGINT); break;
      case SQL_REAL:
        b.CType = SQL_C_FLOAT; b.Width = sizeof(SQLREAL); break;
      case SQL_FLOAT: case SQL_DOUBLE:
        b.CType = SQL_C_DOUBLE; b.Width = sizeof(SQLDOUBLE); break;
      case SQL_TYPE_DATE: case SQL_DATE:
        b.CType = SQL_C_TYPE_DATE; b.Width = sizeof(SQL_DATE_STRUCT); break;
      case SQL_TYPE_TIME: case SQL_TIME:
        b.CType = SQL_C_TYPE_TIME; b.Width = sizeof(SQL_TIME_STRUCT); break;
      case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP:
        b.CType = SQL_C_TYPE_TIMESTAMP; b.Width = sizeof(SQL_TIMESTAMP_STRUCT); break;
      default:
        if (IsBinaryType(c.SqlType) || IsBinaryLong(c.SqlType)) {
          b.CType = SQL_C_BINARY;
          b.Width = c.Long ? 0 : static_cast<std::size_t>(c.Size) + 1;
        } else {
          b.CType = SQL_C_CHAR;
          // Sizes count characters; UTF-8 takes up to four bytes each. Numbers
          // need room for sign, point and exponent.
          const std::size_t chars = c.Size == 0 ? 64 : static_cast<std::size_t>(c.Size);
          b.Width = c.Long ? 0 : chars * 4 + 16;
        }
    }
  }
  std::size_t rowBytes = 0;
  for (const TBuffer& b : FBuffers) rowBytes += b.Width + sizeof(long);
  const std::size_t setBytes = static_cast<std::size_t>(FRowset) * rowBytes;
  FSets = 1;
  if (!FLongMode && FReadAheadOn)
    FSets = 1 + std::clamp(std::min(FAheadRows / FRowset, static_cast<int>(kAheadBytes / std::max<std::size_t>(setBytes, 1))),
                           1, kMaxSets - 1);
  FFetched.assign(static_cast<std::size_t>(FSets), 0);
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    TBuffer& b = FBuffers[i];
    // Column-wise binding steps fixed-size values by their own size, so Width
    // stays exact; values are copied out, never read in place. The sets after
    // the first are made when the result is read ahead.
    b.Data.resize(static_cast<std::size_t>(FSets));
    b.Ind.resize(static_cast<std::size_t>(FSets));
    if (FColumns[i].Long) continue;
    b.Data[0].assign(static_cast<std::size_t>(FRowset) * b.Width, 0);
    b.Ind[0].assign(static_cast<std::size_t>(FRowset), 0);
  }
  UOdbc::Check(SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
               SQL_HANDLE_STMT, FStmt, "SQLSetStmtAttr");
  UOdbc::Check(SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FRowset)), 0),
               SQL_HANDLE_STMT, FStmt, "SQLSetStmtAttr");
  if (!FLongMode) BindSet(0);
  else
    UOdbc::Check(SQLSetStmtAttr(FStmt, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched[0], 0), SQL_HANDLE_STMT, FStmt,
                 "SQLSetStmtAttr");
}

void TOdbcQuery::BindSet(int set) {
  const auto k = static_cast<std::size_t>(set);
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    TBuffer& b = FBuffers[i];
    UOdbc::Check(SQLBindCol(FStmt, static_cast<SQLUSMALLINT>(i + 1), b.CType, b.Data[k].data(),
                            static_cast<SQLLEN>(b.Width), b.Ind[k].data()),
                 SQL_HANDLE_STMT, FStmt, "SQLBindCol");
  }
  UOdbc::Check(SQLSetStmtAttr(FStmt, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched[k], 0), SQL_HANDLE_STMT, FStmt,
               "SQLSetStmtAttr");
  FBoundSet = set;
}

namespace {
// One SQLFetch on the call's statement; false at the end of the result.
bool FetchCall(TOdbcCall& call) {
  const SQLRETURN rc = call.InDriver([&call] { return SQLFetch(call.Handle()); });
  if (rc == SQL_NO_DATA) return false;
  UOdbc::Check(rc, SQL_HANDLE_STMT, call.Handle(), "SQLFetch");
  return true;
}
} // namespace

template <typename Until>
void TOdbcQuery::WaitForAhead(TAhead& a, std::unique_lock<std::mutex>& lock, Until until) {
  a.CallerWaits = true;
  // The read-ahead lives on while the caller waits: only this frame ends
  // it. A caller without an OnWait of its own (a grid scrolled after its
  // run) keeps answering through the connection's; a disconnect, a raise
  // from there or the owner's stop ends the wait.
  const bool own = static_cast<bool>(OnWait);
  while (!FCancelled && !FLost && !a.Changed.wait_for(lock, kWaitStep, until)) {
    lock.unlock();
    try {
      if (own) CallOnWait();
      else CallConnectionOnWait();
      if (FConnection && FConnection->StopWanted()) FCancelled = true;
    } catch (...) {
      lock.lock();
      a.CallerWaits = false;
      throw;
    }
    lock.lock();
  }
  a.CallerWaits = false;
}

void TOdbcQuery::FetchBlock() {
  FFirstBlock = false;
  FRowInBlock = 0;
  FRowsFetched = 0;
  bool more = true;
  if (FAhead) {
    const std::shared_ptr<TAhead> ahead = FAhead;
    TAhead& a = *ahead;
    std::exception_ptr error;
    bool wake = false;
    bool lost = false;
    bool stopped = false;
    {
      std::unique_lock<std::mutex> lock(a.Lock);
      if (a.Ready == 0 && !a.Ended) {
        // A caller that keeps running dry is the faster side: it sleeps for
        // more blocks each time, up to three quarters of the ring, so that
        // neither thread pays a wake-up for every round trip. Each wake-up
        // puts the caller on a processor while the reader and the database
        // server hand round trips to each other: woken for every few hundred
        // rows, it delayed them by a third of the read. Its first wait, and
        // the first after it fell behind, is for one block: a caller that
        // wants a few rows more gets them after one round trip.
        const int enough = a.CallerWake;
        WaitForAhead(a, lock, [&a, enough] { return a.Ready >= enough || a.Ended; });
        a.CallerWake = std::min(enough * 2, HighWater());
      }
      if (FLost) {
        more = false;
        lost = true;
      } else if (FCancelled && a.Ready == 0 && !a.Ended) {
        more = false;
        stopped = true;
        error = std::make_exception_ptr(EOdbcCancelled());
      } else if (a.Ready > 0) {
        a.Head = (a.Head + 1) % FSets;
        --a.Ready;
        FSet = a.Head;
        wake = a.ReaderWaits && a.Ready <= LowWater();
      } else {
        more = false;
        // Taken, not copied: once the caller holds the error, the reader's
        // side (which may be let go last on its own thread) holds no part.
        error = std::exchange(a.Error, nullptr);
      }
    }
    if (wake) a.Changed.notify_all();
    if (!more) {
      // Read to its end, or to an error: the thread is done.
      const std::exception_ptr last = StopAhead(stopped);
      FAheadDone = true;
      if (lost) RaiseLost(last);
      if (error) std::rethrow_exception(error);
    }
  } else {
    if (FCancelled) throw EOdbcCancelled();
    const auto set = static_cast<std::size_t>(FSet);
    if (!FLongMode && FBoundSet != FSet) BindSet(FSet);
    FFetched[set] = 0;
    // Written by the call, which may outlive this frame when it is given up.
    const auto fetched = std::make_shared<bool>(false);
    if (!FLongMode) {
      RunWaiting([fetched](TOdbcCall& call) { *fetched = FetchCall(call); });
    } else {
      // The row's values are read in the call that fetched it: a large
      // object comes from the server chunk by chunk.
      std::vector<bool> longs;
      for (const TOdbcColumn& c : FColumns) longs.push_back(c.Long);
      TBuffer* const buffers = FBuffers.data();
      const unsigned long* const rows = &FFetched[set];
      RunWaiting([fetched, longs, buffers, rows](TOdbcCall& call) {
        *fetched = FetchCall(call);
        if (*fetched && *rows > 0) ReadLongRow(call, buffers, longs);
      });
    }
    more = *fetched;
    if (more) FFetchedRows += static_cast<long>(FFetched[set]);
  }
  if (!more) {
    FEof = true;
    FAllFetched = true;
    return;
  }
  FRowsFetched = FFetched[static_cast<std::size_t>(FSet)];
  FEof = FRowsFetched == 0;
  // A block cursor's short block is its last.
  if (FEof || (!FLongMode && FRowsFetched < static_cast<unsigned long>(FRowset))) FAllFetched = true;
}

void TOdbcQuery::StartAhead() {
  // A block shorter than the rowset was the last one: nothing to read ahead.
  if (FSets < 2 || FRowsFetched < static_cast<unsigned long>(FRowset)) return;
  // Only the rows a fetch put into a set are read: what a reused buffer
  // held before does not matter.
  for (TBuffer& b : FBuffers) {
    for (int k = 1; k < FSets; ++k) {
      const auto set = static_cast<std::size_t>(k);
      TakeSpare(FSpareData, b.Data[set], b.Data[0].size());
      TakeSpare(FSpareInd, b.Ind[set], b.Ind[0].size());
    }
  }
  FSpareData.clear();
  FSpareInd.clear();
  auto ahead = std::make_shared<TAhead>();
  TAhead& a = *ahead;
  a.Head = FSet;
  a.Sets = FSets;
  a.Rowset = FRowset;
  a.LowWater = LowWater();
  for (const TBuffer& b : FBuffers) {
    a.CTypes.push_back(b.CType);
    a.Widths.push_back(static_cast<long>(b.Width));
  }
  a.Bindings.resize(static_cast<std::size_t>(FSets));
  for (int k = 0; k < FSets; ++k) {
    const auto set = static_cast<std::size_t>(k);
    TSetBinding& s = a.Bindings[set];
    for (TBuffer& b : FBuffers) {
      s.Data.push_back(b.Data[set].data());
      s.Ind.push_back(b.Ind[set].data());
    }
    s.Fetched = &FFetched[set];
  }
  // The set the columns are bound to now is the caller's, which the
  // read-ahead never fetches into: it binds the set of its next fetch.
  FBoundSet = -1;
  // The query reads ahead once the thread runs: a thread that could not start
  // leaves no ring that a fetch would wait on.
  std::string why;
  ahead->Call = TOdbcCall::Start(FHandle, [ahead](TOdbcCall& call) { AheadLoop(call, *ahead); }, ThreadStart, &why);
  if (!ahead->Call) throw EOdbcError("Can not start the thread that reads the query's rows ahead: " + why, "HY000");
  // A fetch ahead is not cancelled: the stand-in's driver closes the cursor
  // of a statement that is not executing at once, beside the fetch, which
  // leaves the connection's transaction broken; DB2 ends the block soon
  // enough. The read-ahead ends after its fetch, or is given up.
  ahead->Call->NeverCancel();
  FAhead = std::move(ahead);
}

long TOdbcQuery::WaitResultRows() {
  if (FAhead) {
    const std::shared_ptr<TAhead> ahead = FAhead;
    TAhead& a = *ahead;
    std::unique_lock<std::mutex> lock(a.Lock);
    // Woken only once the ring is full or the rows have ended.
    struct TWake {
      int& Wake;
      const int Was;
      ~TWake() { Wake = Was; }
    } wake{a.CallerWake, a.CallerWake};
    a.CallerWake = FSets - 1;
    WaitForAhead(a, lock, [&a, this] { return a.Ended || a.Ready >= FSets - 1; });
    return FAllFetched || a.AllFetched ? FFetchedRows + a.Rows : -1;
  }
  return FAllFetched ? FFetchedRows : -1;
}

void TOdbcQuery::ReadAheadNow() {
  if (FActive && !FEof && !FAhead && !FAheadDone && !FHoldAhead && !FAllFetched) StartAhead();
}

void TOdbcQuery::KeepSpareSets() {
  // A result that was not read ahead leaves the spares of the one before.
  const bool ahead = std::any_of(FBuffers.begin(), FBuffers.end(), [](const TBuffer& b) {
    return b.Data.size() > 1 && b.Data[1].capacity() > 0;
  });
  if (!ahead) return;
  FSpareData.clear();
  FSpareInd.clear();
  for (auto b = FBuffers.rbegin(); b != FBuffers.rend(); ++b) {
    for (std::size_t k = b->Data.size(); k-- > 1;) {
      if (b->Data[k].capacity() > 0) FSpareData.push_back(std::move(b->Data[k]));
      if (k < b->Ind.size() && b->Ind[k].capacity() > 0) FSpareInd.push_back(std::move(b->Ind[k]));
    }
  }
}

template <typename T>
void TOdbcQuery::TakeSpare(std::vector<std::vector<T>>& spares, std::vector<T>& into, std::size_t size) {
  if (spares.empty()) {
    into.assign(size, T());
    return;
  }
  into = std::move(spares.back());
  spares.pop_back();
  into.resize(size);
}

int TOdbcQuery::LowWater() const { return (FSets - 1) / 2; }

int TOdbcQuery::HighWater() const { return std::max(1, (FSets - 1) * 3 / 4); }

void TOdbcQuery::AheadLoop(TOdbcCall& call, TAhead& a) {
  void* const stmt = call.Handle();
  std::unique_lock<std::mutex> lock(a.Lock);
  int bound = -1;
  for (;;) {
    // The caller's set stays untouched: at most Sets - 1 sets wait. A full
    // ring sleeps until the caller has taken half of it, so that the two
    // threads do not wake each other for every block.
    if (!a.Quit && (a.Ended || a.Ready >= a.Sets - 1)) {
      if (!a.Ended) a.CallerWake = 1;
      a.ReaderWaits = true;
      a.Changed.wait(lock, [&a] { return a.Quit || (!a.Ended && a.Ready <= a.LowWater); });
      a.ReaderWaits = false;
    }
    if (a.Quit) return;
    const int set = (a.Head + 1 + a.Ready) % a.Sets;
    const TSetBinding& s = a.Bindings[static_cast<std::size_t>(set)];
    lock.unlock();
    bool more = false;
    unsigned long rows = 0;
    std::exception_ptr error;
    try {
      if (bound != set) {
        for (std::size_t i = 0; i < s.Data.size(); ++i)
          UOdbc::Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), a.CTypes[i], s.Data[i], a.Widths[i],
                                  s.Ind[i]),
                       SQL_HANDLE_STMT, stmt, "SQLBindCol");
        UOdbc::Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, s.Fetched, 0), SQL_HANDLE_STMT, stmt,
                     "SQLSetStmtAttr");
        bound = set;
      }
      *s.Fetched = 0;
      more = FetchCall(call);
      rows = *s.Fetched;
      if (more && rows == 0) more = false;
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (more) {
      ++a.Ready;
      a.Rows += static_cast<long>(rows);
    }
    // A block cursor's short block is its last: no fetch follows it, so
    // that once the caller sees the rows all fetched no call of this thread
    // is left in the driver.
    if (!more || rows < static_cast<unsigned long>(a.Rowset)) {
      a.Ended = true;
      if (!error) a.AllFetched = true;
      // Moved: this thread keeps no copy to let go after the caller's.
      a.Error = std::move(error);
    }
    // Woken outside the lock, the caller does not block on it at once.
    if (a.CallerWaits && (a.Ended || a.Ready >= a.CallerWake)) {
      lock.unlock();
      a.Changed.notify_all();
      lock.lock();
    }
  }
}

std::exception_ptr TOdbcQuery::StopAhead(bool giveUpNow) {
  if (!FAhead) return nullptr;
  TAhead& a = *FAhead;
  {
    std::lock_guard<std::mutex> lock(a.Lock);
    a.Quit = true;
  }
  a.Changed.notify_all();
  // A fetch in flight brings rows nobody reads: it is given up when it does
  // not end soon. Given up, the fetch leaves the connection to the next
  // statement once it returns; the server is not known to be silent.
  if (!a.Call->Ended()) {
    a.Call->End();
    if (giveUpNow) {
      // A fetch ahead cannot be cancelled, and a server that does not answer
      // would keep the user who stopped the read waiting out the bound for
      // rows already refused: its thread frees the statement if the driver
      // ever returns.
      a.Call->Abandon(false);
      if (a.Call->Abandoned()) LetGoOfStatement();
    } else if (!AwaitCall(a.Call, true, false, false)) {
      LetGoOfStatement();
    }
  }
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(a.Lock);
    FFetchedRows += a.Rows;
    if (a.AllFetched) FAllFetched = true;
    error = std::exchange(a.Error, nullptr);
  }
  FAhead.reset();
  return error;
}

void TOdbcQuery::ReadLongRow(TOdbcCall& call, TBuffer* buffers, const std::vector<bool>& longs) {
  void* const stmt = call.Handle();
  // The whole row in one pass through the driver: the gate's locks are paid
  // once a row, not once a value or chunk. The first failure ends it.
  const SQLRETURN rc = call.InDriver([&]() -> short {
    for (std::size_t i = 0; i < longs.size(); ++i) {
      TBuffer& b = buffers[i];
      const auto col = static_cast<SQLUSMALLINT>(i + 1);
      if (!longs[i]) {
        const SQLRETURN got =
            SQLGetData(stmt, col, b.CType, b.Data[0].data(), static_cast<SQLLEN>(b.Width), b.Ind[0].data());
        if (!SQL_SUCCEEDED(got) && got != SQL_NO_DATA) return got;
        continue;
      }
      // A large object in chunks, appended to the column's text.
      const bool binary = b.CType == SQL_C_BINARY;
      std::string& s = b.Text;
      s.clear();
      b.Ind[0].assign(1, 0);
      std::vector<char>& chunk = b.Data[0];
      if (chunk.size() < kChunk) chunk.resize(kChunk);
      for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN part = SQLGetData(stmt, col, b.CType, chunk.data(), static_cast<SQLLEN>(chunk.size()), &ind);
        if (part == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(part)) return part;
        if (ind == SQL_NULL_DATA) {
          b.Ind[0][0] = SQL_NULL_DATA;
          break;
        }
        // Character chunks end in a terminator; a truncated chunk is full.
        const std::size_t room = binary ? chunk.size() : chunk.size() - 1;
        std::size_t got = room;
        if (part == SQL_SUCCESS) {
          if (ind >= 0 && static_cast<std::size_t>(ind) <= room) got = static_cast<std::size_t>(ind);
          else if (!binary) got = strnlen(chunk.data(), room);
        }
        if (binary) AppendHex(s, reinterpret_cast<const unsigned char*>(chunk.data()), got);
        else s.append(chunk.data(), got);
        if (part == SQL_SUCCESS) break;
      }
    }
    return SQL_SUCCESS;
  });
  UOdbc::Check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
}

void TOdbcQuery::Next() {
  if (!FActive || FEof) return;
  try {
    if (++FRowInBlock >= FRowsFetched) FetchBlock();
    if (FEof) return;
    ++FRecNo;
    // Read ahead from the first move on, not at Execute: by then the caller
    // has made what other statements it runs before walking the rows (a count).
    if (!FAhead && !FAheadDone && !FHoldAhead) StartAhead();
  } catch (...) {
    // A move that fails ends the rows: the buffers still hold an earlier
    // block, whose values must not pass for the next row's.
    FEof = true;
    throw;
  }
}

int TOdbcQuery::ColumnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    if (UUnicode::AsciiSameText(FColumns[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

bool TOdbcQuery::IsNull(int i) {
  if (!FActive || FEof) return true;
  TBuffer& b = Buf(i);
  const std::size_t row = CurrentRow();
  return b.Ind[static_cast<std::size_t>(FSet)].at(row) == SQL_NULL_DATA;
}

std::string_view TOdbcQuery::Text(int i) {
  if (!FActive || FEof) return {};
  TBuffer& b = Buf(i);
  if (FColumns[static_cast<std::size_t>(i)].Long) return b.Ind[0][0] == SQL_NULL_DATA ? std::string_view() : b.Text;
  const std::size_t row = CurrentRow();
  const auto k = static_cast<std::size_t>(FSet);
  return Render(i, b.Data[k].data() + row * b.Width, b.Ind[k][row]);
}

bool TOdbcQuery::Number(int i, double& AValue, bool& AInteger) {
  if (!FActive || FEof) return false;
  TBuffer& b = Buf(i);
  if (b.CType != SQL_C_SBIGINT && b.CType != SQL_C_DOUBLE) return false;
  const std::size_t row = CurrentRow();
  const auto k = static_cast<std::size_t>(FSet);
  if (b.Ind[k][row] == SQL_NULL_DATA) return false;
  const char* data = b.Data[k].data() + row * b.Width;
  if (b.CType == SQL_C_SBIGINT) {
    SQLBIGINT v;
    std::memcpy(&v, data, sizeof v);
    // Past 15 digits the text decides (a double would not hold every digit).
    constexpr SQLBIGINT kLimit = 1000000000000000;
    if (v <= -kLimit || v >= kLimit) return false;
    AValue = static_cast<double>(v);
    AInteger = true;
    return true;
  }
  SQLDOUBLE v;
  std::memcpy(&v, data, sizeof v);
  if (!std::isfinite(v)) return false;
  AValue = v;
  AInteger = false;
  return true;
}

std::string_view TOdbcQuery::Render(int i, const char* data, long indicator) {
  if (indicator == SQL_NULL_DATA) return {};
  TBuffer& b = Buf(i);
  std::string& out = b.Text;
  char tmp[64];
  char* p = tmp;
  switch (b.CType) {
    case SQL_C_CHAR: {
      std::size_t n = indicator == SQL_NO_TOTAL || indicator < 0 ? std::strlen(data) : static_cast<std::size_t>(indicator);
      if (n > b.Width - 1) n = std::strlen(data);
      return std::string_view(data, n);
    }
    case SQL_C_BINARY: {
      std::size_t n = indicator < 0 ? 0 : static_cast<std::size_t>(indicator);
      if (n > b.Width) n = b.Width;
      out.clear();
      AppendHex(out, reinterpret_cast<const unsigned char*>(data), n);
      return out;
    }
    case SQL_C_SBIGINT: {
      SQLBIGINT v;
      std::memcpy(&v, data, sizeof v);
      p = std::to_chars(tmp, tmp + sizeof tmp, static_cast<long long>(v)).ptr;
      break;
    }
    case SQL_C_DOUBLE: {
      SQLDOUBLE v;
      std::memcpy(&v, data, sizeof v);
      p = std::to_chars(tmp, tmp + sizeof tmp, static_cast<double>(v)).ptr;
      break;
    }
    case SQL_C_FLOAT: {
      SQLREAL v;
      std::memcpy(&v, data, sizeof v);
      p = std::to_chars(tmp, tmp + sizeof tmp, static_cast<float>(v)).ptr;
      break;
    }
    case SQL_C_TYPE_DATE: {
      SQL_DATE_STRUCT d;
      std::memcpy(&d, data, sizeof d);
      p = PutDate(tmp, d.year, d.month, d.day);
      break;
    }
    case SQL_C_TYPE_TIME: {
      SQL_TIME_STRUCT t;
      std::memcpy(&t, data, sizeof t);
      p = PutTime(tmp, t.hour, t.minute, t.second);
      break;
    }
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT ts;
      std::memcpy(&ts, data, sizeof ts);
      p = PutDate(tmp, ts.year, ts.month, ts.day);
      *p++ = ' ';
      p = PutTime(p, ts.hour, ts.minute, ts.second);
      // As many fraction digits as the column keeps (six for DB2's default
      // TIMESTAMP); the structure holds nanoseconds.
      int digits = FColumns[static_cast<std::size_t>(i)].DecimalDigits;
      if (digits > 9) digits = 9;
      if (digits > 0) {
        unsigned long f = ts.fraction;
        for (int k = digits; k < 9; ++k) f /= 10;
        *p++ = '.';
        for (int k = digits - 1; k >= 0; --k) {
          p[k] = static_cast<char>('0' + f % 10);
          f /= 10;
        }
        p += digits;
      }
      break;
    }
    default:
      return {};
  }
  out.assign(tmp, p);
  return out;
}
