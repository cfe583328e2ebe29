#include "UDB2Reader.h"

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
  } catch (const std::exception&) {
    RecordCount = FCounter.CountRecords(CountSql());
  }
}
