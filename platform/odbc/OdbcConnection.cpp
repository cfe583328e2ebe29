#include "OdbcConnection.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "OdbcCall.h"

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
  for (TClient* client : std::vector<TClient*>(FClients)) client->ConnectionGone();
}

void TOdbcConnection::Attach(TClient* client) {
  if (std::find(FClients.begin(), FClients.end(), client) == FClients.end()) FClients.push_back(client);
}

void TOdbcConnection::Detach(TClient* client) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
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

namespace {
// A text the driver reports about its connection; empty when it cannot tell.
std::string InfoText(void* dbc, unsigned short infoType) {
  char buffer[512] = {0};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(dbc, infoType, buffer, sizeof buffer, &length)) || length < 0) return {};
  return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

// What the logon's call brings back; the call may outlive its caller (given
// up), so it writes here, never into the connection.
struct TLogon {
  std::string Error;
  std::string State;
  bool Connected = false;
  std::string DBMSName;
  std::string ServerVersion;
};
} // namespace

void TOdbcConnection::Connect(const std::string& connectionString) {
  Disconnect();
  SQLHDBC dbc = SQL_NULL_HDBC;
  UOdbc::Check(SQLAllocHandle(SQL_HANDLE_DBC, Environment(), &dbc), SQL_HANDLE_ENV, Environment(), "SQLAllocHandle");
  // A host that does not answer at all is given up after this, by the driver.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(LoginTimeoutSeconds)), 0);
  const std::string server = ServerOf(connectionString);
  // The handle is freed by the link's last owner: this frame, or the call
  // given up once the driver returns (disconnecting what it connected).
  auto link = std::make_shared<UOdbc::TLink>(dbc, server);
  auto logon = std::make_shared<TLogon>();
  const TOdbcCall::TBody body = [logon, text = connectionString](TOdbcCall& call) {
    void* const dbc = call.Link().Dbc;
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = call.InDriver([&] {
      return SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                              out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    });
    if (!SQL_SUCCEEDED(rc)) {
      logon->Error = UOdbc::Diagnostics(SQL_HANDLE_DBC, dbc, &logon->State);
      return;
    }
    logon->Connected = true;
    call.InDriver([&] {
      logon->DBMSName = InfoText(dbc, SQL_DBMS_NAME);
      logon->ServerVersion = InfoText(dbc, SQL_DBMS_VER);
      return SQL_SUCCESS;
    });
  };
  std::shared_ptr<TOdbcCall> call = TOdbcCall::Start(nullptr, body, nullptr, nullptr, link);
  // No thread to spare: the caller waits as it would without one.
  if (!call) call = TOdbcCall::RunHere(nullptr, body, nullptr, link);
  std::exception_ptr raised;
  const bool ended = TOdbcCall::Await({call}, PolicyAwait(false), &raised);
  if (raised) std::rethrow_exception(raised);
  // Stopped: no logon happens, though the server may have let it in by now.
  if (!ended || call->EndAsked()) throw EOdbcCancelled("The logon was cancelled.");
  if (const std::exception_ptr error = call->TakeError()) std::rethrow_exception(error);
  if (!logon->Connected) {
    std::string message = logon->Error.empty() ? std::string("SQLDriverConnect failed") : logon->Error;
    // A server that did not answer in time is named: the driver's words may not.
    if (logon->State == "HYT00" && !server.empty() && message.find(server) == std::string::npos &&
        message.find(server.substr(0, server.find(':'))) == std::string::npos)
      message = "The database server " + server + " did not answer the logon within " +
                std::to_string(LoginTimeoutSeconds) + " seconds.\n" + message;
    throw EOdbcError(message, logon->State);
  }
  FServer = server;
  FDBMSName = logon->DBMSName;
  FServerVersion = logon->ServerVersion;
  FLink = std::move(link);
  FConnected = true;
  FInTransaction = false;
  FUserTransaction = false;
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
  std::vector<std::shared_ptr<TOdbcCall>> calls;
  for (TClient* client : std::vector<TClient*>(FClients))
    for (std::shared_ptr<TOdbcCall>& call : client->EndCalls()) calls.push_back(std::move(call));
  for (const std::shared_ptr<TOdbcCall>& call : FCalls) {
    call->End();
    calls.push_back(call);
  }
  TOdbcCall::TAwait how = PolicyAwait(true);
  // The connection goes whatever the window does meanwhile.
  how.Stop = nullptr;
  std::exception_ptr raised;
  if (!TOdbcCall::Await(calls, how, &raised))
    for (TClient* client : std::vector<TClient*>(FClients)) client->GiveUpCalls();
  // The results still open close at the server, each with the bound: once
  // one close is given up the connection serves nothing, and the rest go
  // with their statements.
  for (TClient* client : std::vector<TClient*>(FClients)) client->HandleLost();
  if (FInTransaction && !FLink->Stuck() && !FLink->Ending()) {
    try {
      RunCall(nullptr, [](TOdbcCall& call) {
        void* const dbc = call.Link().Dbc;
        UOdbc::Check(call.InDriver([dbc] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); }), SQL_HANDLE_DBC,
                     dbc, "SQLEndTran");
      }, true);
    } catch (const std::exception&) {
      // The server rolls back a transaction whose connection ends.
    }
  }
  FInTransaction = false;
  // The last owner disconnects: this one, or a call given up when it returns.
  FLink.reset();
  FConnected = false;
}

bool TOdbcConnection::AwaitStarted(const TClient* waiter, bool execution, const TOdbcCall::TAwait* own) {
  using TClock = std::chrono::steady_clock;
  std::vector<std::shared_ptr<TOdbcCall>> started;
  for (const TClient* client : FClients) {
    if (client == waiter) continue;
    std::shared_ptr<TOdbcCall> call = client->StartedCall();
    if (call && !call->Ended()) started.push_back(std::move(call));
  }
  if (started.empty()) return true;
  // An execution waits calling its OnWait; a Stop seen there ends the wait:
  // the statement waited for is cancelled too, and given up when it does
  // not end in time. Any other waiter has no Stop of its own: it needs the
  // connection, and the statement waited for is cancelled once it has had
  // the connection a while longer.
  const bool answering = execution && own;
  // The owner stopped the wait: an execution does not go on to the server.
  bool stopped = false;
  TOdbcCall::TAwait how;
  if (answering) {
    how.Waiting = own->Waiting;
    how.Stop = [this, own] { return (own->Stop && own->Stop()) || StopWanted(); };
  } else {
    how.Waiting = [this] {
      if (OnWait) OnWait();
    };
    const TClock::time_point until = TClock::now() + TOdbcCall::GiveUpAfter;
    how.Stop = [this, until, &stopped] {
      stopped = stopped || StopWanted();
      return stopped || TClock::now() >= until;
    };
  }
  std::exception_ptr raised;
  const bool ended = TOdbcCall::Await(started, how, &raised);
  if (raised) std::rethrow_exception(raised);
  if (answering && own->Stop && own->Stop()) throw EOdbcCancelled();
  if (stopped && execution) throw EOdbcCancelled();
  return ended;
}

void TOdbcConnection::RunCall(const std::shared_ptr<UOdbc::TStmt>& stmt,
                              const std::function<void(TOdbcCall&)>& body, bool endNow,
                              std::shared_ptr<TOdbcCall::TRunner>* runner) {
  const std::shared_ptr<UOdbc::TLink> link = stmt ? stmt->Link : FLink;
  if (!link) throw EOdbcError("Connection is not open", "08003");
  std::shared_ptr<TOdbcCall> call;
  if (runner) {
    if (*runner) call = (*runner)->Run(stmt, body, link);
    if (!call) {
      // None yet, or still in a call given up: that thread ends with it.
      if (*runner) (*runner)->Quit();
      *runner = TOdbcCall::TRunner::Start();
      if (*runner) call = (*runner)->Run(stmt, body, link);
    }
  } else {
    call = TOdbcCall::Start(stmt, body, nullptr, nullptr, link);
  }
  if (!call) {
    // No thread to spare: the caller waits as it would without one.
    if (const std::exception_ptr error = TOdbcCall::RunHere(stmt, body, nullptr, link)->TakeError())
      std::rethrow_exception(error);
    return;
  }
  // A close or a rollback is not cancelled: a driver takes a cancel of a
  // statement that is not executing for a close of its own beside it.
  if (endNow) call->NeverCancel();
  FCalls.push_back(call);
  struct TForget {
    std::vector<std::shared_ptr<TOdbcCall>>& Calls;
    const std::shared_ptr<TOdbcCall>& Call;
    ~TForget() { Calls.erase(std::remove(Calls.begin(), Calls.end(), Call), Calls.end()); }
  } forget{FCalls, call};
  std::exception_ptr raised;
  const bool ended = TOdbcCall::Await({call}, PolicyAwait(endNow), &raised);
  if (raised) std::rethrow_exception(raised);
  if (!ended) {
    // Given up by a disconnect from OnWait, or for a server that does not answer.
    if (FLink != link) throw EOdbcCancelled("The statement was cancelled: its connection was closed.");
    throw EOdbcError(UOdbc::NoAnswerText(link->Server), "HYT00");
  }
  if (const std::exception_ptr error = call->TakeError()) {
    if (FLink != link) {
      try {
        std::rethrow_exception(error);
      } catch (const EOdbcCancelled&) {
        throw EOdbcCancelled("The statement was cancelled: its connection was closed.");
      }
    }
    std::rethrow_exception(error);
  }
}

void TOdbcConnection::RunAlone(const std::function<short(void* dbc)>& call) {
  if (!FConnected) throw EOdbcError("Connection is not open", "08003");
  CheckAnswering();
  AwaitStarted(nullptr);
  if (!FConnected) throw EOdbcError("Connection is not open", "08003");
  RunCall(nullptr, [call](TOdbcCall& c) {
    void* const dbc = c.Link().Dbc;
    UOdbc::Check(c.InDriver([&call, dbc] { return call(dbc); }), SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr");
  });
}

void TOdbcConnection::StartTransaction() {
  RunAlone([](void* dbc) {
    return SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  });
  FInTransaction = true;
}

void TOdbcConnection::EndTransaction(short completionType) {
  // Ended by the server though the return to autocommit failed.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  try {
    RunAlone([completionType, ended](void* dbc) {
      const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, completionType);
      if (!SQL_SUCCEEDED(rc)) return rc;
      *ended = true;
      return SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    });
  } catch (...) {
    if (*ended) FInTransaction = false;
    throw;
  }
  FInTransaction = false;
}

void TOdbcConnection::NoteStatement(std::string_view sql) {
  // The first two words, upper case, past white space and comments.
  std::string words[2];
  std::size_t p = 0;
  for (std::string& word : words) {
    for (;;) {
      while (p < sql.size() && std::isspace(static_cast<unsigned char>(sql[p]))) ++p;
      if (sql.substr(p, 2) == "--") {
        p = sql.find('\n', p);
        if (p == std::string_view::npos) return;
      } else if (sql.substr(p, 2) == "/*") {
        p = sql.find("*/", p + 2);
        if (p == std::string_view::npos) return;
        p += 2;
      } else {
        break;
      }
    }
    while (p < sql.size() && std::isalpha(static_cast<unsigned char>(sql[p])))
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[p++])));
  }
  if (words[0] == "BEGIN" || (words[0] == "START" && words[1] == "TRANSACTION")) FUserTransaction = true;
  else if (words[0] == "COMMIT" || words[0] == "END" || words[0] == "ABORT" ||
           (words[0] == "ROLLBACK" && words[1] != "TO"))
    FUserTransaction = false;
}

void TOdbcConnection::Commit() { EndTransaction(SQL_COMMIT); }
void TOdbcConnection::Rollback() { EndTransaction(SQL_ROLLBACK); }

TOdbcCall::TAwait TOdbcConnection::PolicyAwait(bool endNow) {
  TOdbcCall::TAwait how;
  how.EndNow = endNow;
  how.Waiting = [this] {
    if (OnWait) OnWait();
  };
  how.Stop = [this] { return StopWanted(); };
  return how;
}
