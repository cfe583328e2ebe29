#pragma once
// A database connection as the database layer sees it: the provider (kind),
// the logon fields and the open state, over an ODBC connection. Which ODBC
// driver serves it is configuration (see GetOdbcDriver); the logon knows only
// DB2's fields, which one small table turns into the driver's keywords.
#include <string>

#include "OdbcConnection.h"
#include "UObject.h"
#include "UStringList.h"

class TDBConnection : public TObject {
public:
  TDBConnection();
  ~TDBConnection() override;

  // Connects from ConnectString when it is set, else from the fields.
  virtual void Open();
  virtual void Close();
  virtual bool Connected() const { return FOdbc.Connected(); }
  // Connected, but the driver knows the server connection is gone (the server
  // ended it, or the network), or a statement given up on it is still inside
  // the driver: only a new logon serves again. Never waits on the server.
  bool Lost();
  // An error of a lost connection as the user reads it: the server named,
  // the driver's words after it. An error that names the server already
  // (a statement given up on a server that does not answer) stays as it is.
  std::string LostText(const std::string& cause) const;
  // The server's version text; empty while closed.
  std::string ServerVersion();
  // The version number the server's catalog gave on this connection (DB2's
  // VERSIONNUMBER), kept so that every reader and count made on it does not
  // ask again; empty before it was kept, once the connection closed and after
  // it connected anew.
  std::string KeptVersionNumber() const;
  void KeepVersionNumber(const std::string& text);

  void StartTransaction() { FOdbc.StartTransaction(); }
  void Commit() { FOdbc.Commit(); }
  void Rollback() { FOdbc.Rollback(); }
  bool InTransaction() const { return FOdbc.InTransaction(); }

  TOdbcConnection& Odbc() { return FOdbc; }

  // The driver named by STROVIX_ODBC_DRIVER, else by the key "Driver" of the
  // section "ODBC" in config.ini, else the DB2 CLI driver library in the
  // "CLIDriverFolder" that the DB2 logon keeps, else "IBM DB2 ODBC DRIVER".
  static std::string GetOdbcDriver();
  // IBM's ODBC/CLI driver library in a CLI driver folder (its lib, lib64 or
  // the folder itself); empty when it is not there.
  static std::string FindCliDriverLibrary(std::string folder);
  // Whether a driver is psqlODBC (the PostgreSQL stand-in) rather than IBM's.
  static bool IsPostgreSQLDriver(const std::string& driver);
  // The connection text for a driver from the fields, with the given rows
  // per fetch for drivers that take it in the connection.
  std::string BuildConnectionString(const std::string& driver, int fetchRows) const;

  std::string ProviderName;
  std::string UserName;
  std::string Password;
  std::string Server; // host name of a TCP/IP connection
  int Port = 0;
  std::string Database;
  bool LoginPrompt = false;
  // A complete ODBC connection text that replaces the fields when set.
  std::string ConnectString;
  // Provider-specific options as "name=value" ("UseUnicode"). The ODBC layer
  // always exchanges UTF-8 text, so they are kept for the logon to read back
  // and do not change the connection text.
  TStringList SpecificOptions;

private:
  TOdbcConnection FOdbc;
  std::string FVersionNumber;
  unsigned long FVersionConnect = 0; // the connection FVersionNumber came from
};

namespace UDBUtil {
// User "@", server ":", port ":" and database, each only when set, without a
// trailing ":".
std::string GetConnectionText(const TDBConnection& connection);
// Closes and reopens a connection whose provider is exactly "DBF".
void ReopenIfDBF(TDBConnection& connection);
} // namespace UDBUtil
