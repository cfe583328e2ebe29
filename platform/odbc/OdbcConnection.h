#pragma once
// A connection through the ODBC driver manager. Which driver serves it is
// named by the connection string; nothing here knows a particular database.
#include <mutex>
#include <string>
#include <vector>

#include "UException.h"

// An error reported by the driver or the server; the text is the driver's
// diagnostic message without the bracketed component prefixes.
class EOdbcError : public Exception {
public:
  EOdbcError(const std::string& message, const std::string& sqlState) : Exception(message), SqlState(sqlState) {}
  std::string SqlState;
};

class TOdbcQuery;
class TOdbcStatement;

class TOdbcConnection {
public:
  TOdbcConnection();
  ~TOdbcConnection();
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  // Connects with "KEY=value;..." text; an open connection is closed first.
  void Connect(const std::string& connectionString);
  void Disconnect();
  bool Connected() const { return FConnected; }
  // Counts the connections made: what a caller learnt from the server under
  // one number may not hold under the next (a logoff and a logon, perhaps to
  // another server).
  unsigned long ConnectNumber() const { return FConnectNumber; }

  // The server's product name and version as the driver reports them; empty
  // when not connected.
  std::string DBMSName();
  std::string ServerVersion();

  // Manual-commit mode until Commit or Rollback ends the transaction.
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }

  void* Handle() const { return FDbc; }

private:
  friend class TOdbcQuery;
  friend class TOdbcStatement;
  // Statements die with their connection: the queries and prepared
  // statements still bound to it drop their handles when it disconnects and
  // forget it when it goes.
  void Attach(TOdbcQuery* query);
  void Detach(TOdbcQuery* query);
  void Attach(TOdbcStatement* statement);
  void Detach(TOdbcStatement* statement);
  std::vector<TOdbcQuery*> FQueries;
  std::vector<TOdbcStatement*> FStatements;
  // Held while a statement of the connection is cancelled, and taken by
  // every execution and fetch before it goes to the driver: a driver that
  // cancels whatever its connection runs, once the statement it was asked
  // to cancel has ended, never meets a statement begun after the cancel.
  std::mutex FCancelLock;

  // Waits until no execution begun by StartExecute on a query other than
  // except is inside the driver: the connection serves one call at a time.
  void AwaitStarted(const TOdbcQuery* except);
  std::string GetInfoText(unsigned short infoType);
  void EndTransaction(short completionType);

  void* FDbc = nullptr;
  bool FConnected = false;
  bool FInTransaction = false;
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
