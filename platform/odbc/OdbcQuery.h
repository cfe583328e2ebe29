#pragma once
// One statement on a connection: executed with optional text parameters and,
// when it returns rows, read forward through a cursor in blocks of rows.
// Values are handed out as text rendered without any locale: integers and
// floating-point numbers in their shortest exact form, decimals as the driver
// writes them, dates "yyyy-mm-dd", times "hh:nn:ss", timestamps
// "yyyy-mm-dd hh:nn:ss" plus as many fraction digits as the column has, and
// binary values as upper-case hexadecimal. Large objects are read in chunks;
// the result set is never held beyond the current block and a few after it.
//
// While the caller works through one block of rows, the next blocks are
// fetched on a thread of the query's own (the read-ahead) into a small ring of
// buffer sets, so the round trips to the server overlap with whatever the
// caller does with the rows. Once the thread runs, only it touches the
// statement until it ends; Close, a new Execute and the destructor end a
// fetch in flight. An error of a fetch ahead is raised by the Next that
// reaches that block, as a fetch made there would raise it. A Next that
// raises (a failed fetch, a read-ahead thread that could not start) leaves
// the query at its end.
//
// A caller that must stay answering while the server works (a window whose
// Stop should work during a long statement) sets OnWait: the statement's
// execution and the fetches made for the caller then run on a thread of their
// own, and the caller's thread calls OnWait every few milliseconds until they
// end; Cancel, called from there, asks the server to end the statement. A
// connection that disconnects or goes meanwhile (a logoff from OnWait)
// cancels the call; the call then raises EOdbcCancelled, saying the
// connection was closed, with the server's message after it.
//
// No wait for the driver outlasts a cancel by more than a few seconds. Each
// call to the driver is a TOdbcCall, which owns its thread and keeps the
// statement it works on: a call that has not left the driver by then (a
// server or network that no longer answers, a driver that cannot cancel a
// fetch under way) is given up. The query lets go of its statement, which
// the call's thread frees, with the buffers bound to it, if the call ever
// returns; the connection serves nothing meanwhile. A caller that waited
// for the call gets an error naming the server that does not answer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "OdbcCall.h"
#include "OdbcConnection.h"

// Type codes of IBM's CLI that the ODBC headers do not define.
constexpr short kSqlGraphic = -95, kSqlVarGraphic = -96, kSqlLongVarGraphic = -97, kSqlBlob = -98, kSqlClob = -99,
                kSqlDbClob = -350, kSqlXml = -370;

struct TOdbcColumn {
  std::string Name;
  short SqlType = 0;         // the driver's SQL type code (SQL_VARCHAR, SQL_DECIMAL, IBM's SQL_CLOB, ...)
  std::uint64_t Size = 0;    // column size in characters or digits as described
  short DecimalDigits = 0;   // scale, or fraction digits of a timestamp
  bool Nullable = true;
  bool Long = false;         // read with SQLGetData in chunks, row by row
  // Where the column's values come from, when the query asked the driver
  // (SetDescribeBase) and the driver could tell; empty otherwise (an
  // expression, or a driver that does not know).
  std::string BaseSchema;
  std::string BaseTable;
  std::string BaseColumn;
};

class TOdbcQuery final : private TOdbcConnection::TClient {
public:
  explicit TOdbcQuery(TOdbcConnection* connection = nullptr);
  ~TOdbcQuery();
  TOdbcQuery(const TOdbcQuery&) = delete;
  TOdbcQuery& operator=(const TOdbcQuery&) = delete;

  void SetConnection(TOdbcConnection* connection);
  TOdbcConnection* Connection() const { return FConnection; }
  // Rows per round trip (1..65535); takes effect at the next Execute.
  void SetFetchRows(int rows);
  int FetchRows() const { return FFetchRows; }
  // A scrollable (static) cursor when false; rows are still read forward.
  void SetForwardOnly(bool forwardOnly) { FForwardOnly = forwardOnly; }
  bool ForwardOnly() const { return FForwardOnly; }
  // Whether later blocks are fetched ahead on a thread (on by default; takes
  // effect at the next Execute). Only results bound in blocks are read ahead:
  // a result with a large object goes row by row with SQLGetData, on the
  // caller's thread.
  void SetReadAhead(bool on) { FReadAheadOn = on; }
  // Whether Execute asks the driver for each column's base schema, table and
  // column (off by default: some drivers answer it with catalog queries of
  // their own, a cost only a caller that writes rows back should pay).
  void SetDescribeBase(bool on) { FDescribeBase = on; }
  bool DescribeBase() const { return FDescribeBase; }
  bool ReadAhead() const { return FReadAheadOn; }
  // Holds the read-ahead back until released: a caller that looks at the
  // first rows (a sample) and then runs other statements on the connection
  // before walking the rows keeps the server for those statements alone.
  // The first move after the release starts it.
  void HoldAhead(bool on) { FHoldAhead = on; }
  // Starts the read-ahead now instead of at the first move: for a caller
  // that runs no statement of its own before it walks the rows.
  void ReadAheadNow();
  // Whether the result's last block has been fetched without an error, by
  // the read-ahead or by a move: the server is done with it, though the
  // caller may still have rows of it to walk.
  bool AllRowsFetched() const { return FAllFetched || (FAhead && FAhead->AllFetched.load(std::memory_order_acquire)); }
  // Waits, calling OnWait, until the read-ahead has fetched the rest of the
  // result, filled its ring or met an error; the rows of the whole result
  // when they were all fetched, -1 otherwise. The caller's position stays.
  long WaitResultRows();
  // Rows the read-ahead may hold beyond the caller's block (one block at
  // least, and at most 16 MB of buffers); takes effect at the next Execute.
  // The default suits a grid that shows a screen at a time; a caller that
  // reads every row wants many more (see HighWater).
  static constexpr int DefaultAheadRows = 1000;
  void SetReadAheadRows(int rows) { FAheadRows = rows; }
  int ReadAheadRows() const { return FAheadRows; }
  // How read-ahead threads are started: as std::thread, unless a test puts a
  // function here that fails as a system out of threads does
  // (std::system_error). nullptr restores std::thread.
  using TThreadStart = std::thread (*)(std::function<void()> body);
  static void SetThreadStart(TThreadStart start);
  // Called on the thread of a call on a statement (an execution, a fetch)
  // once the call has left the driver, before the query's caller hears of
  // its end: a test holds a call there. nullptr: nothing is called.
  using TCallEnded = void (*)();
  static void SetCallEnded(TCallEnded ended);

  // Called with this query on the caller's thread while it waits for the
  // server: an execution, a fetch, rows read ahead. Empty: the caller just
  // waits. One function may serve several queries (a statement and its count).
  std::function<void(TOdbcQuery&)> OnWait;
  // Asks the server to end the statement under way (SQLCancel): the
  // execution or fetch the caller waits for in OnWait, or a fetch of rows
  // ahead. That call then fails with the server's message; a query cancelled
  // while it waits for rows ahead raises EOdbcCancelled from its Next. Also
  // the rows still to come are given up: until the next Execute, a Next that
  // would wait for the server raises EOdbcCancelled. Called on the caller's
  // thread (from OnWait). The driver hears of it only while a call on the
  // statement is inside it: a call that has ended, though its caller has not
  // heard of it yet, and the statements after it are left alone; a call that
  // has not reached the driver yet is cancelled by the next Cancel.
  void Cancel();
  bool Cancelled() const { return FCancelled; }
  // Cancels every statement of the process that the server works on now (an
  // execution or a fetch under way, on any thread), as a process does that
  // ends at once on a stop signal: the server does not go on with work
  // nobody will read. Safe from any thread.
  static void CancelRunningStatements();

  // Positional "?" parameters, bound as text; std::nullopt is NULL.
  void ClearParams() { FParams.clear(); }
  void AddParam(std::optional<std::string> value) { FParams.push_back(std::move(value)); }

  // Runs the statement. True when it returned a result set, which is then
  // open and on its first row (or at its end when it has none).
  bool Execute(const std::string& sql);
  // Execute of a statement without parameters in two steps: StartExecute
  // sends it from the query's own thread and returns at once, so that the
  // caller goes on with work that needs no call on the connection (rows of
  // another statement already fetched); FinishExecute waits for the server,
  // calling OnWait, and ends as Execute does, raising the server's error.
  // Meanwhile the connection serves that execution alone: its other queries'
  // executions and closes, and its transaction calls, first wait until the
  // call has left the driver. A Close (or the connection going) before
  // FinishExecute cancels the statement and waits for the call to end.
  void StartExecute(const std::string& sql);
  bool ExecuteStarted() const { return FStarted != nullptr; }
  bool FinishExecute();
  // Rows inserted, updated or deleted by the last statement; -1 when unknown.
  long RowsAffected() const { return FRowsAffected; }
  void Close();

  bool Active() const { return FActive; }
  bool Eof() const { return FEof; }
  void Next();
  // Whether Rewind can go back to the first row: the rows moved over so far
  // all lie in the block the execution fetched, which no fetch has replaced
  // (the read-ahead never writes into the caller's block).
  bool CanRewind() const;
  // Back to the first row without running the statement again; false (and
  // nothing changed) when CanRewind is false.
  bool Rewind();
  // 1-based number of the current row; 0 when none.
  long RecNo() const { return FRecNo; }
  // The rows of the whole result when the block the execution fetched held
  // them all (the driver gave fewer rows than it was asked for, which it does
  // only at the end of a result, or none): they need no count of their own.
  // -1 when the result goes on past that block, and while no result is open.
  long WholeResultRows() const { return FActive ? FWholeRows : -1; }

  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  const TOdbcColumn& Column(int i) const { return FColumns.at(static_cast<std::size_t>(i)); }
  // Position of a column by name, ignoring ASCII letter case; -1 when absent.
  int ColumnIndex(std::string_view name) const;
  // The most characters Text gives for a value of a column of this kind
  // (numbers, dates and times); 0 where the type sets no bound (texts, binaries).
  static std::size_t MaxTextLength(const TOdbcColumn& column);

  bool IsNull(int i);
  // The current row's value as text; empty for NULL. Valid until the next
  // call that moves or reads another column of the same index.
  std::string_view Text(int i);
  // The current row's value as the number Text(i) writes, for a column fetched
  // as a binary number: an integer of at most 15 digits (AInteger true) or a
  // finite double, whose shortest text Text(i) is. False for NULL and for
  // every other value, which only the text gives.
  bool Number(int i, double& AValue, bool& AInteger);

private:
  using TClock = std::chrono::steady_clock;
  // What the connection asks of its statements (see TOdbcConnection::TClient).
  // The calls under way on the statement are an execution, a fetch for the
  // caller and the read-ahead; HandleLost closes the result first (the
  // connection disconnects), or, from OnWait, has the call waited for fail
  // saying the connection was closed.
  std::vector<std::shared_ptr<TOdbcCall>> EndCalls() override;
  void GiveUpCalls() override;
  void HandleLost() override;
  void ConnectionGone() override;
  std::shared_ptr<TOdbcCall> StartedCall() const override { return FStarted; }
  std::vector<std::shared_ptr<TOdbcCall>> Calls() const;
  // Lets go of the statement's handle; a call given up keeps it, with the
  // memory bound to it, until it returns.
  void LetGoOfStatement();
  [[noreturn]] void RaiseLost(std::exception_ptr cause);
  struct TBuffer {
    short CType = 0;          // the C type the column is fetched as
    std::size_t Width = 0;    // bytes per row in Data
    // Sets of buffers: the caller reads one block while later ones are
    // fetched. Each holds rowset * Width bytes, or (set 0 of a long column)
    // the chunk buffer.
    std::vector<std::vector<char>> Data;
    std::vector<std::vector<long>> Ind; // length indicators, one per row
    std::string Text;         // rendered value, or the whole long value
  };
  // Where the read-ahead's fetches put a set's rows: what its thread needs of
  // the query, so that it never touches the query itself (a read-ahead given
  // up goes on without it).
  struct TSetBinding {
    std::vector<void*> Data;
    std::vector<long*> Ind;
    unsigned long* Fetched = nullptr;
  };
  // The read-ahead (a call of its own) and the ring it fills: the caller's
  // block is set Head, the Ready sets after it are fetched and waiting.
  struct TAhead {
    std::shared_ptr<TOdbcCall> Call;
    std::mutex Lock;
    std::condition_variable Changed;
    int Head = 0;
    int Ready = 0;
    bool Ended = false;        // no more rows, or Error
    bool Quit = false;
    bool CallerWaits = false;  // each side sleeping on Changed, to be woken
    bool ReaderWaits = false;
    int CallerWake = 1;        // ready sets a sleeping caller waits for
    std::exception_ptr Error;  // the error of the fetch after the ready sets
    long Rows = 0;             // rows this thread fetched
    std::atomic<bool> AllFetched{false};
    // Fixed when the thread starts.
    int Sets = 1;
    int Rowset = 1;
    int LowWater = 0;
    std::vector<short> CTypes;
    std::vector<long> Widths;
    std::vector<TSetBinding> Bindings;
  };
  void AllocStatement();
  // What an execution's call learns of its result, inside the call: the
  // driver may ask the server for the description (a catalog query for the
  // base columns), which only a call can wait for. Written by the call,
  // which may outlive its caller when it is given up.
  struct TDescribed {
    long Affected = -1;
    std::vector<TOdbcColumn> Columns;
  };
  // The execution's body followed by the description of its result.
  static std::function<void(TOdbcCall&)> Described(std::function<void(TOdbcCall&)> execution,
                                                   std::shared_ptr<TDescribed> described, bool base);
  static void Describe(TOdbcCall& call, bool base, TDescribed& described);
  static std::string ColumnAttribute(void* stmt, int column, unsigned short field);
  void Bind();
  void FetchBlock();
  void BindSet(int set);
  void StartAhead();
  // The buffer sets of the result being closed are kept for the read-ahead
  // of the next one: a query that runs statement after statement (the tables
  // of a run) does not allocate and fault in its ring each time; a result
  // not read ahead leaves them be. Kept in the order StartAhead takes them,
  // so results of one shape reuse each buffer as it was.
  void KeepSpareSets();
  template <typename T> static void TakeSpare(std::vector<std::vector<T>>& spares, std::vector<T>& into, std::size_t size);
  // Ends the read-ahead; answers the error of its last fetch. A fetch still
  // in flight is waited for within the bound, or with giveUpNow (the caller
  // stopped waiting for it) given up at once.
  std::exception_ptr StopAhead(bool giveUpNow = false);
  static void AheadLoop(TOdbcCall& call, TAhead& a);
  // The caller sleeps under a.Lock (held by lock) until `until`, calling
  // OnWait every few milliseconds when it is set, until a cancel.
  template <typename Until> void WaitForAhead(TAhead& a, std::unique_lock<std::mutex>& lock, Until until);
  // Waiting sets at which a sleeping read-ahead thread is woken again.
  int LowWater() const;
  // Waiting sets at which a caller that keeps running dry is woken at most.
  int HighWater() const;
  // Reads the values of the row a fetch in long mode brought, each long one
  // in chunks; a call's body, on what the statement keeps when it is given up.
  static void ReadLongRow(TOdbcCall& call, TBuffer* buffers, const std::vector<bool>& longs);
  // Runs a call on the statement (or, with onConnection, on the connection
  // itself); with OnWait, on a thread of its own while the caller waits in
  // OnWait (raising what the call raised); without, on the caller's thread,
  // calling the connection's OnWait while it waits for another call to
  // leave the driver.
  void RunWaiting(const std::function<void(TOdbcCall&)>& body, bool onConnection = false);
  // Begins a call on the query's runner thread, started at the first call
  // (and anew when the last is still in a call given up); nullptr when no
  // thread could start.
  std::shared_ptr<TOdbcCall> RunOnRunner(const std::function<void(TOdbcCall&)>& body, bool onConnection = false);
  // Waits for one of this query's calls to end, calling OnWait when
  // callOnWait is set (else the connection's). Once the query is cancelled,
  // or cancel is set, the call is cancelled again every little while and
  // given up when it has not left the driver a few seconds after the first
  // cancel (see TOdbcCall::Await; silent as there). False when it was given up.
  bool AwaitCall(const std::shared_ptr<TOdbcCall>& call, bool cancel, bool callOnWait, bool silent = true);
  // The connection's OnWait, for a wait that has none of its own: a
  // disconnect from there marks the query lost, as from OnWait.
  void CallConnectionOnWait();
  // Closes the statement's cursor as a call of its own, given up when the
  // server does not answer in time: the statement then goes with it.
  void CloseCursor();
  // The call StartExecute began has ended; with cancel it is cancelled, and
  // given up when it does not end in time.
  void AwaitStarted(bool cancel);
  // Raises that the server does not answer, the statement given up.
  [[noreturn]] void RaiseGivenUp();
  // Execute's steps before and after its call to the driver.
  void BeginExecute();
  bool EndExecute();
  void CallOnWait();
  std::string_view Render(int i, const char* data, long indicator);
  TBuffer& Buf(int i) { return FBuffers[static_cast<std::size_t>(i)]; }
  // The current row's place in its buffer set (a long row is read alone).
  std::size_t CurrentRow() const { return FLongMode ? 0 : FRowInBlock; }

  TOdbcConnection* FConnection;
  std::shared_ptr<UOdbc::TStmt> FHandle;
  void* FStmt = nullptr;    // FHandle's handle
  int FFetchRows = 50;
  bool FForwardOnly = true;
  bool FPrepared = false;
  std::vector<std::optional<std::string>> FParams;
  std::vector<long> FParamIndicators;
  std::vector<TOdbcColumn> FColumns;
  std::vector<TBuffer> FBuffers;
  std::vector<std::vector<char>> FSpareData; // see KeepSpareSets
  std::vector<std::vector<long>> FSpareInd;
  bool FActive = false;
  bool FEof = true;
  bool FLongMode = false;   // any long column: one row per fetch, every value by SQLGetData
  int FRowset = 1;          // rows per fetch in the current result
  bool FReadAheadOn = true;
  bool FHoldAhead = false;
  bool FDescribeBase = false;
  std::shared_ptr<TDescribed> FDescribed; // the execution's, until EndExecute
  int FAheadRows = DefaultAheadRows;
  int FSets = 1;            // buffer sets of the current result
  int FSet = 0;             // the buffer set holding the current block
  std::vector<unsigned long> FFetched; // rows the driver put into each set
  unsigned long FRowsFetched = 0;      // rows in the current block
  int FBoundSet = -1;                  // the set the columns are bound to now
  std::shared_ptr<TAhead> FAhead;      // the read-ahead while it runs
  bool FAheadDone = false;             // this result was read ahead to its end
  bool FAllFetched = false;            // see AllRowsFetched
  long FFetchedRows = 0;               // rows of the result fetched, but those of a running read-ahead
  unsigned long FRowInBlock = 0;
  long FRecNo = 0;
  long FRowsAffected = -1;
  bool FFirstBlock = false;            // the current block is the one Execute fetched
  long FWholeRows = -1;                // see WholeResultRows
  std::shared_ptr<TOdbcCall> FCall;    // the call the caller waits for now
  std::shared_ptr<TOdbcCall::TRunner> FRunner;
  bool FCancelled = false;
  // An execution StartExecute began, not yet taken by FinishExecute.
  std::shared_ptr<TOdbcCall> FStarted;
  bool FStartedLost = false;     // ... whose connection went meanwhile
  bool FLost = false;       // the statement was let go while this query waited in OnWait
  int FInWait = 0;          // OnWait calls under way (a Close from there only cancels)
};

