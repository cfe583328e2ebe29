#include "OdbcConnection.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "OdbcCall.h"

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

namespace {
// The server a connection text names ("HOSTNAME=db1;PORT=50000;..." gives
// "db1:50000"), or its data source; empty when it names neither.
std::string ServerOf(const std::string& text) {
  std::string host, port, dsn;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t eq = text.find('=', p);
    if (eq == std::string::npos) break;
    std::string key = text.substr(p, eq - p);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string value;
    p = eq + 1;
    if (p < text.size() && text[p] == '{') {
      for (++p; p < text.size(); ++p) {
        if (text[p] == '}') {
          if (p + 1 < text.size() && text[p + 1] == '}') ++p;
          else break;
        }
        value += text[p];
      }
      p = text.find(';', p);
    } else {
      const std::size_t end = text.find(';', p);
      value = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
      p = end;
    }
    p = p == std::string::npos ? text.size() : p + 1;
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    if (key == "HOSTNAME" || key == "SERVER" || key == "HOST") host = value;
    else if (key == "PORT") port = value;
    else if (key == "DSN") dsn = value;
  }
  if (host.empty()) return dsn;
  return port.empty() ? host : host + ":" + port;
}
} // namespace

std::string TOdbcConnection::NoAnswerText(const std::string& server) {
  return (server.empty() ? std::string("The database server") : "The database server " + server) +
         " does not answer: its statement was given up.";
}

void TOdbcConnection::CheckAnswering() {
  if (FLink && FLink->Stuck()) throw EOdbcError(NoAnswerText(), "HYT00");
}

bool TOdbcConnection::Dead() {
  if (!FConnected || !FLink) return false;
  if (FLink->Stuck()) return true;
  // The driver answers this under the lock of its connection, which a call
  // inside it holds until the server answers: a running call says nothing
  // of the connection either way.
  if (!FLink->TryEnterDriver()) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc = SQLGetConnectAttr(FLink->Dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  FLink->LeaveDriver();
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

void* TOdbcConnection::Handle() const { return FLink ? FLink->Dbc : nullptr; }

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
  FServer = ServerOf(connectionString);
  FLink = std::make_shared<UOdbc::TLink>(dbc, FServer);
  FConnected = true;
  FInTransaction = false;
  ++FConnectNumber;
}

void TOdbcConnection::Disconnect() {
  // A second logoff from the events handled while the first waits.
  if (!FLink || FDisconnecting) return;
  FDisconnecting = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FDisconnecting};
  // A query's statement may be running on a thread of its own (a logoff while
  // the caller waits in OnWait, rows read ahead): every running statement is
  // cancelled before any other is closed, since a driver that serves the
  // connection one call at a time holds the close of one statement until
  // another's call has ended, which only its cancel hastens. Nothing is
  // freed under a running call: one that does not leave the driver in time
  // is given up, and its thread frees what it holds when it returns.
  using TClock = std::chrono::steady_clock;
  for (TOdbcQuery* q : std::vector<TOdbcQuery*>(FQueries)) q->EndCalls();
  const TClock::time_point giveUp = TClock::now() + TOdbcCall::GiveUpAfter;
  TClock::time_point cancelAgain = TClock::now() + TOdbcCall::CancelAgain;
  for (;;) {
    bool running = false;
    for (TOdbcQuery* q : std::vector<TOdbcQuery*>(FQueries)) running = q->CallsRunning() || running;
    if (!running) break;
    const TClock::time_point now = TClock::now();
    if (now >= giveUp) {
      for (TOdbcQuery* q : std::vector<TOdbcQuery*>(FQueries)) q->GiveUpCalls();
      break;
    }
    // A cancel that reached the driver before its call began is lost: sent again.
    if (now >= cancelAgain) {
      for (TOdbcQuery* q : std::vector<TOdbcQuery*>(FQueries)) q->EndCalls();
      cancelAgain = now + TOdbcCall::CancelAgain;
    }
    if (OnWait) OnWait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (TOdbcQuery* q : std::vector<TOdbcQuery*>(FQueries)) q->HandleLost();
  for (TOdbcStatement* s : std::vector<TOdbcStatement*>(FStatements)) s->HandleLost();
  if (FInTransaction && !FLink->Stuck()) SQLEndTran(SQL_HANDLE_DBC, FLink->Dbc, SQL_ROLLBACK);
  FInTransaction = false;
  // The last owner disconnects: this one, or a call given up when it returns.
  FLink.reset();
  FConnected = false;
}

void TOdbcConnection::AwaitStarted(TOdbcQuery* waiter, bool execution) {
  using TClock = std::chrono::steady_clock;
  std::vector<std::shared_ptr<TOdbcCall>> started;
  for (TOdbcQuery* q : FQueries)
    if (q != waiter && q->FStarted) started.push_back(q->FStarted);
  // An execution waits calling its OnWait; a Stop seen there ends the wait:
  // the statement waited for is cancelled too, and given up when it does
  // not end in time.
  const bool answering = execution && waiter && waiter->OnWait;
  TClock::time_point giveUp = TClock::time_point::max();
  TClock::time_point cancelAgain = TClock::time_point::min();
  for (const std::shared_ptr<TOdbcCall>& call : started) {
    while (!call->WaitUntil(TClock::now() + std::chrono::milliseconds(20)) && !call->Abandoned()) {
      if (!answering) {
        if (OnWait) OnWait();
        continue;
      }
      waiter->CallOnWait();
      if (!waiter->Cancelled()) continue;
      const TClock::time_point now = TClock::now();
      if (giveUp == TClock::time_point::max()) giveUp = now + TOdbcCall::GiveUpAfter;
      if (now >= giveUp) {
        call->Abandon();
        break;
      }
      if (now >= cancelAgain) {
        call->Cancel();
        cancelAgain = now + TOdbcCall::CancelAgain;
      }
    }
  }
  if (answering && waiter->Cancelled()) throw EOdbcCancelled();
}

std::string TOdbcConnection::GetInfoText(unsigned short infoType) {
  if (!FConnected) return {};
  CheckAnswering();
  char buffer[512] = {0};
  SQLSMALLINT length = 0;
  UOdbc::Check(SQLGetInfo(Handle(), infoType, buffer, sizeof buffer, &length), SQL_HANDLE_DBC, Handle(), "SQLGetInfo");
  return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

std::string TOdbcConnection::DBMSName() { return GetInfoText(SQL_DBMS_NAME); }
std::string TOdbcConnection::ServerVersion() { return GetInfoText(SQL_DBMS_VER); }

void TOdbcConnection::RunAlone(const std::function<void(void* dbc)>& call) {
  if (!FConnected) throw EOdbcError("Connection is not open", "08003");
  CheckAnswering();
  AwaitStarted(nullptr);
  // Alone in the driver (a fetch ahead under way ends first); the link is
  // kept while OnWait, from which the connection may go, is called.
  const std::shared_ptr<UOdbc::TLink> link = FLink;
  const UOdbc::TInDriver alone(*link, OnWait);
  if (!FConnected) throw EOdbcError("Connection is not open", "08003");
  call(link->Dbc);
}

void TOdbcConnection::StartTransaction() {
  RunAlone([](void* dbc) {
    UOdbc::Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                 SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr");
  });
  FInTransaction = true;
}

void TOdbcConnection::EndTransaction(short completionType) {
  RunAlone([this, completionType](void* dbc) {
    UOdbc::Check(SQLEndTran(SQL_HANDLE_DBC, dbc, completionType), SQL_HANDLE_DBC, dbc, "SQLEndTran");
    FInTransaction = false;
    UOdbc::Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
                 SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr");
  });
}

void TOdbcConnection::Commit() { EndTransaction(SQL_COMMIT); }
void TOdbcConnection::Rollback() { EndTransaction(SQL_ROLLBACK); }
