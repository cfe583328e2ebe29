#include "UDB2Reader.h"

#include "ULog.h"

void TDB2Reader::SetConnection(TDBConnection* connection) {
  TUniDBReader::SetConnection(connection);
  FCounter.SetConnection(connection);
  if (FCounter.IsVersion6()) FQuery->QueryRecCount = false;
}

void TDB2Reader::CountRecords() {
  FCounter.Odbc().OnWait = FQuery->Odbc().OnWait;
  if (FCounter.IsVersion6()) {
    RecordCount = FCounter.CountRecords(CountSql());
    return;
  }
  try {
    RecordCount = FQuery->RecordCount();
  } catch (const std::exception& e) {
    // The counter's statement tries once more; why this one failed stays in
    // the log, where the counter's own failure goes too.
    TLog::Global().Info(std::string("record count of the query failed: ") + e.what());
    RecordCount = FCounter.CountRecords(CountSql());
  }
}
