#include "UDB2Reader.h"

#include "ULog.h"

void TDB2Reader::SetConnection(TDBConnection* connection) {
  TUniDBReader::SetConnection(connection);
  FCounter.SetConnection(connection);
  if (FCounter.IsVersion6()) FQuery->QueryRecCount = false;
}

int TDB2Reader::CountOf(TDBQuery& query, const std::string& sql) {
  FCounter.Odbc().OnWait = query.Odbc().OnWait;
  if (FCounter.IsVersion6()) return FCounter.CountRecords(sql);
  try {
    return query.RecordCount();
  } catch (const std::exception& e) {
    // The counter's statement tries once more; why this one failed stays in
    // the log, where the counter's own failure goes too.
    TLog::Global().Info(std::string("record count of the query failed: ") + e.what());
    // A count the user stopped stays stopped: another statement would run
    // the whole query on the server once more.
    if (FCancelled) return -1;
    return FCounter.CountRecords(sql);
  }
}
