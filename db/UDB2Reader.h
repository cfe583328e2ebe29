#pragma once
#include "UDB2RecordCounter.h"
#include "UUniDBReader.h"

// The DB2 reader: a version-6 server is counted by a count statement.
class TDB2Reader : public TUniDBReader {
public:
  void CountRecords() override;
  // Also probes the server's version, so the query of a version-6 server
  // does not count by itself.
  void SetConnection(TDBConnection* connection) override;
  TDB2RecordCounter& Counter() { return FCounter; }

private:
  TDB2RecordCounter FCounter;
};
