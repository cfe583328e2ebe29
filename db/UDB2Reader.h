#pragma once
#include "UDB2RecordCounter.h"
#include "UUniDBReader.h"

// The DB2 reader: a version-6 server is counted by a count statement.
class TDB2Reader : public TUniDBReader {
public:
  // Also probes the server's version, so the query of a version-6 server
  // does not count by itself.
  void SetConnection(TDBConnection* connection) override;
  TDB2RecordCounter& Counter() { return FCounter; }

protected:
  int CountOf(TDBQuery& query, const std::string& sql) override;

private:
  TDB2RecordCounter FCounter;
};
