#pragma once
// A connection through the ODBC driver manager. Which driver serves it is
// named by the connection string; nothing here knows a particular database.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OdbcCall.h"
#include "OdbcError.h"

namespace UOdbc {
class TLink;
class TStmt;
}

class TOdbcConnection {
public:
  // A statement made on the connection (a query, a prepared statement) as
  // the connection knows it, attached for as long as it is bound to the
  // connection. A disconnect ends the calls under way on every client,
  // waits for them within its bound, gives up those that have not ended,
  // and then has each client let go of its handle; a connection that goes
  // has each forget it.
  class TClient {
  public:
    // Lets no call on the statement start any more and cancels those inside
    // the driver; answers the calls under way, for the connection to wait for.
    virtual std::vector<std::shared_ptr<TOdbcCall>> EndCalls() { return {}; }
    // Leaves the calls that have not ended to their threads, which free the
    // statement when they return.
    virtual void GiveUpCalls() {}
    // Lets go of the statement: the connection disconnects. From OnWait,
    // the call the client waits for then fails saying the connection was
    // closed.
    virtual void HandleLost() = 0;
    // The connection goes: the statement is let go and the connection forgotten.
    virtual void ConnectionGone() = 0;
    // An execution begun on the statement and not yet taken: until it has
    // left the driver it has the connection to itself. nullptr when none.
    virtual std::shared_ptr<TOdbcCall> StartedCall() const { return nullptr; }

  protected:
    TClient() = default;
    ~TClient() = default;
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;
    // What the connection does for the statements made on it (see its
    // Attach, Detach, Link, AwaitStarted and RunCall).
    void AttachTo(TOdbcConnection* connection) {
      if (connection) connection->Attach(this);
    }
    void DetachFrom(TOdbcConnection* connection) {
      if (connection) connection->Detach(this);
    }
    static const std::shared_ptr<UOdbc::TLink>& LinkOf(const TOdbcConnection& connection) { return connection.Link(); }
    bool AwaitOthersStarted(TOdbcConnection& connection, bool execution = false,
                            const TOdbcCall::TAwait* own = nullptr) const {
      return connection.AwaitStarted(this, execution, own);
    }
    static void RunCallOn(TOdbcConnection& connection, const std::shared_ptr<UOdbc::TStmt>& stmt,
                          const std::function<void(TOdbcCall&)>& body,
                          std::shared_ptr<TOdbcCall::TRunner>* runner = nullptr) {
      connection.RunCall(stmt, body, false, runner);
    }
  };

  TOdbcConnection();
  ~TOdbcConnection();
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  // Connects with "KEY=value;..." text; an open connection is closed first.
  // The logon is a call of its own that waits through the wait policy: a
  // stop ends it (EOdbcCancelled), and no logon happens after it, whenever
  // the server answers.
  void Connect(const std::string& connectionString);
  // Cancels every statement the server runs for the connection and waits
  // until each call has left the driver, a few seconds at most: a call that
  // has not by then is given up (its thread frees its statement, and the
  // connection, if it ever returns), so that the connection is closed
  // whatever the server does. The results still open are closed, and a
  // transaction rolled back, with the same bound.
  void Disconnect();
  bool Connected() const { return FConnected; }
  // Counts the connections made: what a caller learnt from the server under
  // one number may not hold under the next (a logoff and a logon, perhaps to
  // another server).
  unsigned long ConnectNumber() const { return FConnectNumber; }

  // The server's product name and version as the driver reported them at the
  // logon (read once there: asked later, the driver would answer only once a
  // call of the connection under way has left it); empty when not connected.
  std::string DBMSName() const { return FConnected ? FDBMSName : std::string(); }
  std::string ServerVersion() const { return FConnected ? FServerVersion : std::string(); }

  // Manual-commit mode until Commit or Rollback ends the transaction. Each
  // runs as a call of its own while the caller waits calling OnWait (see
  // there).
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }
  // Notes a statement the program sent for the user: one that begins a
  // transaction (BEGIN, START TRANSACTION) opens the user's own, which one
  // that ends it (COMMIT, ROLLBACK, END, ABORT) closes. Only a server that
  // takes BEGIN has one: DB2 has none.
  void NoteStatement(std::string_view sql);
  // Whether any transaction open at the server now is the driver's own (for
  // the cursors it holds in autocommit mode): neither the program nor the
  // user began one.
  bool DriverTransactionOnly() const { return !FInTransaction && !FUserTransaction; }

  void* Handle() const;

  // The connection's one wait policy, installed once by whoever owns the
  // connection (a window for its logons; a command-line run needs none, a
  // stop signal ends it). Every caller that waits for the server on this
  // connection waits through it, whatever it waits for: a statement's
  // execution, prepare or describe, a fetch, a commit or a rollback, the
  // logon, a close, another call's turn at the connection. OnWait is called
  // every few milliseconds meanwhile (a window keeps answering there); once
  // OnStop answers true, or OnWait raises, the call waited for is cancelled
  // and given up when it has not ended GiveUpAfter later; the wait raises
  // the server's error, the raise, or that the server does not answer. A
  // Disconnect from OnWait ends the wait likewise. A query with an OnWait of
  // its own (a run the user can stop) waits calling that instead, and stops
  // when either stop comes. Empty: the caller waits until the call ends.
  std::function<void()> OnWait;
  std::function<bool()> OnStop;
  // Whether the owner wants the wait under way ended.
  bool StopWanted() const { return OnStop && OnStop(); }
  // Seconds a logon waits for a server that does not answer before it gives
  // up naming the server.
  static constexpr int LoginTimeoutSeconds = 20;
  // The text of the error raised when a call was given up because the
  // server did not answer, naming the server of the connection.
  std::string NoAnswerText() const { return NoAnswerText(FServer); }
  static std::string NoAnswerText(const std::string& server) { return UOdbc::NoAnswerText(server); }
  // Raises that text when a call given up on the connection is still inside
  // the driver: until it returns, the connection serves nothing else.
  void CheckAnswering();
  // Whether the connection is known to be gone: the driver says so, or a
  // call given up on it is still inside the driver. Asks the driver only
  // when no call is inside it (false while one is): never waits on the
  // server.
  bool Dead();

private:
  // How a call of the connection is waited for under its wait policy; endNow
  // cancels the call at once.
  TOdbcCall::TAwait PolicyAwait(bool endNow);
  // Statements die with their connection: the clients still bound to it
  // drop their handles when it disconnects and forget it when it goes.
  void Attach(TClient* client);
  void Detach(TClient* client);
  std::vector<TClient*> FClients;

  // Waits until no execution begun on a client other than waiter (see
  // StartedCall) is inside the driver: the connection serves one call at a
  // time. The connection's OnWait is called meanwhile; for an execution
  // whose caller can stop it, own's Waiting instead (its OnWait), and a
  // stop its Stop answers (or the owner's) cancels what it waits for; a stop
  // of own's raises EOdbcCancelled. A waiter that cannot be stopped so
  // waits GiveUpAfter: then the started statement is cancelled (and given
  // up when it does not end in time), since something else needs the
  // connection. False when it was given up (a close need not raise).
  bool AwaitStarted(const TClient* waiter, bool execution = false, const TOdbcCall::TAwait* own = nullptr);
  void EndTransaction(short completionType);
  // Makes a call on the connection's handle once no statement's call is
  // inside the driver, calling OnWait meanwhile.
  // call makes the driver calls and answers the return code to check.
  void RunAlone(const std::function<short(void* dbc)>& call);
  // Runs body as a call on stmt (or, without one, on the connection itself)
  // on a thread of its own while the caller waits, calling OnWait (see
  // there); with endNow the call is given up when it has not ended
  // GiveUpAfter from now (a close). Raises what the body raised, or, given
  // up, that the server does not answer. A caller that makes call after
  // call keeps a runner for them in *runner (started at the first).
  void RunCall(const std::shared_ptr<UOdbc::TStmt>& stmt, const std::function<void(TOdbcCall&)>& body,
               bool endNow = false, std::shared_ptr<TOdbcCall::TRunner>* runner = nullptr);
  const std::shared_ptr<UOdbc::TLink>& Link() const { return FLink; }
  // The calls RunCall waits for now: a disconnect ends them too.
  std::vector<std::shared_ptr<TOdbcCall>> FCalls;

  std::shared_ptr<UOdbc::TLink> FLink;
  std::string FServer;      // the server as the connection text names it
  std::string FDBMSName;
  std::string FServerVersion;
  bool FDisconnecting = false;
  bool FConnected = false;
  bool FInTransaction = false;
  bool FUserTransaction = false; // see NoteStatement
  unsigned long FConnectNumber = 0;
};

namespace UOdbc {
// Raises EOdbcError with the diagnostics of the handle when rc is an error.
void Check(short rc, short handleType, void* handle, const char* what);
// The diagnostic records of a handle joined by line feeds.
std::string Diagnostics(short handleType, void* handle, std::string* sqlState = nullptr);
// Writes a value for a connection string, in braces when it needs them.
std::string ConnectionStringValue(const std::string& value);
} // namespace UOdbc
