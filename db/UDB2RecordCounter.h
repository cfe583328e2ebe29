#pragma once
#include <string>

#include "UDBQuery.h"

// Counts the records of a DB2 statement, and knows whether the server is a
// version-6 one, whose cursors cannot be asked for their count.
class TDB2RecordCounter : public TObject {
public:
  void SetConnection(TDBConnection* connection) { FQuery.SetConnection(connection); }
  // VersionText := VERSIONNUMBER of sysibm.sysversions; errors leave it empty.
  // The connection keeps what its server answered: the statement runs once
  // per connection, for all the counters and readers made on it.
  void ReadVersion();
  // Reads the version while it is unknown, so a failed read is retried; a
  // version read before a reconnect is read again.
  bool IsVersion6();
  // "select count(1) from (" + sql + LF + ")"; -1 (unknown) on any error, never 0,
  // which would export nothing and report success. The error is logged with
  // the server's message.
  int CountRecords(const std::string& sql);

  std::string VersionText;
  // The count statement's query (the run's counts wait as its rows do).
  TOdbcQuery& Odbc() { return FQuery.Odbc(); }

private:
  TDBQuery FQuery;
};
