/*
 * Stands in for a set of ODBC functions by defining functions of the same names, each of which
 * forwards to the next definition the dynamic linker finds. SQLAllocHandle registers a statement
 * with its connection, guard objects count the calls running on each handle, and SQLFreeHandle and
 * SQLDisconnect consult those counts before they pass a call on. What is noticed on the way
 * gathers in shared lists and counters, which a test empties through the Take functions. One mutex
 * guards this state, apart from the atomic fetch delay.
 */
#include "OdbcCallWatch.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace {
// Never held while the real function runs: calls must be able to overlap for the counts to show
// it, and a call blocked in the driver would otherwise stall the others here.
std::mutex Lock;
// Calls under way per statement handle, and each statement's connection.
std::map<void*, int> Inside;
std::map<void*, void*> ConnectionOf;
std::vector<std::string> Faults;
std::vector<std::string> Statements;
int IdleCancels = 0;
// Calls under way on each connection itself, and the calls begun beside another.
std::map<void*, int> InsideConnection;
int Overlaps = 0;
// Atomic because SQLFetch reads it without taking Lock, on whichever thread fetches.
std::atomic<int> LastFetchMs{0};

// Whether a call runs on the connection other than on stmt (Lock held).
bool OtherCallOn(void* dbc, void* stmt) {
  // With statements A and B on connection D and one call running on A, asking for B gives true and
  // asking for A gives false. A null stmt leaves out no statement, which is what a call on the
  // connection itself needs.
  for (const auto& [s, calls] : Inside) {
    if (calls == 0 || s == stmt) continue;
    const auto of = ConnectionOf.find(s);
    if (of != ConnectionOf.end() && of->second == dbc) return true;
  }
  const auto it = InsideConnection.find(dbc);
  return it != InsideConnection.end() && it->second > 0;
}

void KeepStatement(const SQLCHAR* text, SQLINTEGER length) {
  if (!text) return;
  const char* chars = reinterpret_cast<const char*>(text);
  std::lock_guard<std::mutex> lock(Lock);
  // A test that never takes them does not grow without end.
  if (Statements.size() >= 100000) return;
  // SQL_NTS marks a null-terminated text; otherwise the length decides, as the text need not end
  // in a null.
  Statements.push_back(length == SQL_NTS ? std::string(chars) : std::string(chars, static_cast<std::size_t>(length)));
}

template <typename F>
F Real(const char* name) {
  // RTLD_NEXT searches the objects after this one, so the function here of the same name is not
  // found again and does not call itself. The cast is unchecked: F must match the ODBC signature
  // exactly. Callers keep the result in a static, so each name is looked up once.
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) {
    std::fprintf(stderr, "OdbcCallWatch: %s not found in the driver manager\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

std::string Pointer(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// A call on a statement, counted while it runs.
class TInside {
public:
  explicit TInside(void* stmt) : FStmt(stmt) {
    std::lock_guard<std::mutex> lock(Lock);
    const auto of = ConnectionOf.find(FStmt);
    // Checked before this call is counted and under the same lock, so of two calls starting
    // together only the later one adds an overlap. A statement that SQLAllocHandle did not
    // register has no known connection and is not checked.
    if (of != ConnectionOf.end() && OtherCallOn(of->second, FStmt)) ++Overlaps;
    ++Inside[FStmt];
  }
  ~TInside() {
    std::lock_guard<std::mutex> lock(Lock);
    // The entry is still there, since SQLFreeHandle refuses to drop a statement whose count is
    // above zero.
    --Inside[FStmt];
  }
  TInside(const TInside&) = delete;
  TInside& operator=(const TInside&) = delete;

private:
  void* FStmt;
};

// A call on a connection itself, counted while it runs.
class TInsideConnection {
public:
  explicit TInsideConnection(void* dbc) : FDbc(dbc) {
    std::lock_guard<std::mutex> lock(Lock);
    if (OtherCallOn(FDbc, nullptr)) ++Overlaps;
    ++InsideConnection[FDbc];
  }
  ~TInsideConnection() {
    std::lock_guard<std::mutex> lock(Lock);
    --InsideConnection[FDbc];
  }
  TInsideConnection(const TInsideConnection&) = delete;
  TInsideConnection& operator=(const TInsideConnection&) = delete;

private:
  void* FDbc;
};

// Whether a statement of the connection has a call under way (Lock held).
bool ConnectionBusy(void* dbc) {
  // Looks at statements only; unlike OtherCallOn, it ignores calls running on the connection
  // itself.
  for (const auto& [stmt, calls] : Inside)
    if (calls > 0 && ConnectionOf[stmt] == dbc) return true;
  return false;
}
} // namespace

std::vector<std::string> OdbcCallWatch::TakeFaults() {
  std::lock_guard<std::mutex> lock(Lock);
  std::vector<std::string> faults;
  // Swapping under the lock means a fault recorded at the same moment lands in this batch or the
  // next, and is neither lost nor given twice.
  faults.swap(Faults);
  return faults;
}

std::vector<std::string> OdbcCallWatch::TakeStatements() {
  std::lock_guard<std::mutex> lock(Lock);
  std::vector<std::string> statements;
  statements.swap(Statements);
  return statements;
}

int OdbcCallWatch::TakeIdleCancels() {
  std::lock_guard<std::mutex> lock(Lock);
  const int cancels = IdleCancels;
  IdleCancels = 0;
  return cancels;
}

int OdbcCallWatch::TakeOverlaps() {
  std::lock_guard<std::mutex> lock(Lock);
  const int overlaps = Overlaps;
  Overlaps = 0;
  return overlaps;
}

void OdbcCallWatch::SlowLastFetches(int milliseconds) { LastFetchMs = milliseconds; }

extern "C" {
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  static const auto real = Real<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*)>("SQLAllocHandle");
  const SQLRETURN rc = real(type, input, output);
  // The handle is valid only after a successful call, so registration comes after it. For a
  // statement, input is the connection it belongs to.
  if (type == SQL_HANDLE_STMT && SQL_SUCCEEDED(rc) && output) {
    std::lock_guard<std::mutex> lock(Lock);
    ConnectionOf[*output] = input;
    Inside[*output] = 0;
  }
  return rc;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  static const auto real = Real<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE)>("SQLFreeHandle");
  {
    std::lock_guard<std::mutex> lock(Lock);
    if (type == SQL_HANDLE_STMT) {
      const auto it = Inside.find(handle);
      if (it != Inside.end() && it->second > 0) {
        Faults.push_back("statement " + Pointer(handle) + " freed while " + std::to_string(it->second) +
                         " call(s) ran on it");
        // The caller is told the free succeeded and carries on, while the handle stays allocated
        // and registered for the call still using it.
        return SQL_SUCCESS;
      }
      // Forgotten before the real free: once freed, the same address may be handed to another
      // thread's SQLAllocHandle, and erasing afterwards would remove the new statement's entries.
      Inside.erase(handle);
      ConnectionOf.erase(handle);
    } else if (type == SQL_HANDLE_DBC && ConnectionBusy(handle)) {
      Faults.push_back("connection " + Pointer(handle) + " freed while a call ran on one of its statements");
      return SQL_SUCCESS;
    }
  }
  return real(type, handle);
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
  static const auto real = Real<SQLRETURN (*)(SQLHDBC)>("SQLDisconnect");
  {
    std::lock_guard<std::mutex> lock(Lock);
    if (ConnectionBusy(dbc)) {
      Faults.push_back("connection " + Pointer(dbc) + " disconnected while a call ran on one of its statements");
      return SQL_SUCCESS;
    }
  }
  return real(dbc);
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT stmt) {
  static const auto real = Real<SQLRETURN (*)(SQLHSTMT)>("SQLCancel");
  {
    std::lock_guard<std::mutex> lock(Lock);
    const auto it = Inside.find(stmt);
    // The cancel is only noted and is still forwarded. It takes no TInside, so it neither counts
    // as an overlap nor makes the statement look busy.
    if (it == Inside.end() || it->second == 0) ++IdleCancels;
  }
  return real(stmt);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  static const auto real = Real<SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLExecDirect");
  // Kept before the call runs, so a statement that fails is listed too.
  KeepStatement(text, length);
  const TInside inside(stmt);
  return real(stmt, text, length);
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  static const auto real = Real<SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLPrepare");
  KeepStatement(text, length);
  const TInside inside(stmt);
  return real(stmt, text, length);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
  static const auto real = Real<SQLRETURN (*)(SQLHSTMT)>("SQLExecute");
  const TInside inside(stmt);
  return real(stmt);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
  static const auto real = Real<SQLRETURN (*)(SQLHSTMT)>("SQLFetch");
  const TInside inside(stmt);
  const SQLRETURN rc = real(stmt);
  // The delay passes while the guard is alive, so the fetch still counts as running. After
  // SlowLastFetches(500), another statement's call begun on the connection within those 500 ms
  // adds an overlap.
  if (rc == SQL_NO_DATA && LastFetchMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(LastFetchMs.load()));
  return rc;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  static const auto real = Real<SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT)>("SQLFreeStmt");
  // The statement stays registered whatever the option; only SQLFreeHandle forgets it.
  const TInside inside(stmt);
  return real(stmt, option);
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  static const auto real = Real<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT)>("SQLEndTran");
  // On an environment handle there is no single connection to count the call against.
  if (type != SQL_HANDLE_DBC) return real(type, handle, completion);
  const TInsideConnection inside(handle);
  return real(type, handle, completion);
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  static const auto real = Real<SQLRETURN (*)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER)>("SQLSetConnectAttr");
  const TInsideConnection inside(dbc);
  return real(dbc, attribute, value, length);
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                             SQLLEN length, SQLLEN* indicator) {
  static const auto real =
      Real<SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)>("SQLGetData");
  const TInside inside(stmt);
  return real(stmt, column, type, value, length, indicator);
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                                SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT room, SQLSMALLINT* length) {
  static const auto real =
      Real<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                         SQLSMALLINT*)>("SQLGetDiagRec");
  // Only a statement handle is a key of Inside, so diagnostics of other handle types pass
  // uncounted.
  if (type != SQL_HANDLE_STMT) return real(type, handle, record, state, native, message, room, length);
  const TInside inside(handle);
  return real(type, handle, record, state, native, message, room, length);
}
} // extern "C"
