#include "OdbcConnection.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "OdbcQuery.h"
#include "OdbcStatement.h"

#include <sql.h>
#include <sqlext.h>


namespace {
// One environment for the process: the driver manager loads each driver once.
SQLHENV Environment() {
  static SQLHENV env = [] {
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
      throw EOdbcError("Cannot allocate the ODBC environment", "");
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return h;
  }();
  return env;
}

// Drivers prefix their texts with their components ("[unixODBC][Driver]...");
// users want the server's own words.
std::string StripComponentPrefixes(std::string text) {
  std::size_t p = 0;
  while (p < text.size() && text[p] == '[') {
    const std::size_t close = text.find(']', p);
    if (close == std::string::npos) break;
    p = close + 1;
  }
  while (p < text.size() && text[p] == ' ') ++p;
  return text.substr(p);
}
} // namespace

namespace UOdbc {
std::string Diagnostics(short handleType, void* handle, std::string* sqlState) {
  std::string all;
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(handleType, handle, rec, state, &native, nullptr, 0, &length);
    if (!SQL_SUCCEEDED(rc)) break;
    std::string message(static_cast<std::size_t>(length) + 1, '\0');
    rc = SQLGetDiagRec(handleType, handle, rec, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                       static_cast<SQLSMALLINT>(message.size()), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    message.resize(std::min<std::size_t>(static_cast<std::size_t>(length), message.size() - 1));
    if (sqlState && rec == 1) *sqlState = reinterpret_cast<const char*>(state);
    if (!all.empty()) all += "\n";
    all += StripComponentPrefixes(message);
  }
  return all;
}

void Check(short rc, short handleType, void* handle, const char* what) {
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
  std::string state;
  std::string message = rc == SQL_INVALID_HANDLE ? std::string() : Diagnostics(handleType, handle, &state);
  if (message.empty()) message = std::string(what) + " failed";
  throw EOdbcError(message, state);
}

std::string ConnectionStringValue(const std::string& value) {
  const bool plain = value.find_first_of(";{}=") == std::string::npos &&
                     (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}
} // namespace UOdbc

TOdbcConnection::TOdbcConnection() = default;

TOdbcConnection::~TOdbcConnection() {
  Disconnect();
  for (TOdbcQuery* q : std::vector<TOdbcQuery*>(FQueries)) q->ConnectionGone();
  for (TOdbcStatement* s : std::vector<TOdbcStatement*>(FStatements)) s->ConnectionGone();
}

void TOdbcConnection::Attach(TOdbcQuery* query) {
  if (std::find(FQueries.begin(), FQueries.end(), query) == FQueries.end()) FQueries.push_back(query);
}

void TOdbcConnection::Detach(TOdbcQuery* query) {
  FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), query), FQueries.end());
}

void TOdbcConnection::Attach(TOdbcStatement* statement) {
  if (std::find(FStatements.begin(), FStatements.end(), statement) == FStatements.end())
    FStatements.push_back(statement);
}

void TOdbcConnection::Detach(TOdbcStatement* statement) {
  FStatements.erase(std::remove(FStatements.begin(), FStatements.end(), statement), FStatements.end());
}

void TOdbcConnection::Connect(const std::string& connectionString) {
  Disconnect();
  SQLHDBC dbc = SQL_NULL_HDBC;
  UOdbc::Check(SQLAllocHandle(SQL_HANDLE_DBC, Environment(), &dbc), SQL_HANDLE_ENV, Environment(), "SQLAllocHandle");
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc =
      SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                       SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    std::string state;
    std::string message = UOdbc::Diagnostics(SQL_HANDLE_DBC, dbc, &state);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    throw EOdbcError(message.empty() ? "SQLDriverConnect failed" : message, state);
  }
  FDbc = dbc;
  FConnected = true;
  FInTransaction = false;
  ++FConnectNumber;
}

void TOdbcConnection::Disconnect() {
  if (!FDbc) return;
  // A query's statement may be running on a thread of its own (a logoff while
  // the caller waits in OnWait, rows read ahead): the query cancels it and
  // waits for that thread to leave it, so nothing is freed under a running
  // call. Every running statement is cancelled before any other is closed: a
  // driver that serves the connection one call at a time holds the close of
  // one statement until another's call has ended, which only its cancel
  // hastens.
  for (;;) {
    bool running = false;
    for (TOdbcQuery* q : FQueries) running = q->CancelCalls() || running;
    if (!running) break;
    // A cancel that reached the driver before its call began is lost: sent again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (TOdbcQuery* q : FQueries) q->HandleLost();
  for (TOdbcStatement* s : FStatements) s->HandleLost();
  if (FInTransaction) {
    SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
    FInTransaction = false;
  }
  SQLDisconnect(FDbc);
  SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
  FDbc = nullptr;
  FConnected = false;
}

void TOdbcConnection::AwaitStarted(const TOdbcQuery* except) {
  for (TOdbcQuery* q : FQueries)
    if (q != except) q->AwaitStarted(false);
}

std::string TOdbcConnection::GetInfoText(unsigned short infoType) {
  if (!FConnected) return {};
  char buffer[512] = {0};
  SQLSMALLINT length = 0;
  UOdbc::Check(SQLGetInfo(FDbc, infoType, buffer, sizeof buffer, &length), SQL_HANDLE_DBC, FDbc, "SQLGetInfo");
  return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

std::string TOdbcConnection::DBMSName() { return GetInfoText(SQL_DBMS_NAME); }
std::string TOdbcConnection::ServerVersion() { return GetInfoText(SQL_DBMS_VER); }

void TOdbcConnection::StartTransaction() {
  if (!FConnected) throw EOdbcError("Connection is not open", "08003");
  AwaitStarted(nullptr);
  UOdbc::Check(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
               SQL_HANDLE_DBC, FDbc, "SQLSetConnectAttr");
  FInTransaction = true;
}

void TOdbcConnection::EndTransaction(short completionType) {
  if (!FConnected) throw EOdbcError("Connection is not open", "08003");
  AwaitStarted(nullptr);
  UOdbc::Check(SQLEndTran(SQL_HANDLE_DBC, FDbc, completionType), SQL_HANDLE_DBC, FDbc, "SQLEndTran");
  FInTransaction = false;
  UOdbc::Check(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
               SQL_HANDLE_DBC, FDbc, "SQLSetConnectAttr");
}

void TOdbcConnection::Commit() { EndTransaction(SQL_COMMIT); }
void TOdbcConnection::Rollback() { EndTransaction(SQL_ROLLBACK); }
