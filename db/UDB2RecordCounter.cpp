#include "UDB2RecordCounter.h"

#include "UFormatSettings.h"
#include "ULog.h"

void TDB2RecordCounter::ReadVersion() {
  TDBConnection* connection = FQuery.Connection();
  VersionText = connection ? connection->KeptVersionNumber() : std::string();
  if (!VersionText.empty()) return;
  try {
    FQuery.SQL = "select VERSIONNUMBER from sysibm.sysversions";
    FQuery.Open();
    if (FQuery.Active() && !FQuery.Eof()) VersionText = std::string(FQuery.FieldText(0));
  } catch (const std::exception&) {
  }
  FQuery.Close();
  if (connection && !VersionText.empty()) connection->KeepVersionNumber(VersionText);
}

bool TDB2RecordCounter::IsVersion6() {
  // What the connection keeps is asked each time: after a reconnect it is
  // gone, and the server (perhaps another one) is asked again.
  if (TDBConnection* connection = FQuery.Connection()) VersionText = connection->KeptVersionNumber();
  if (VersionText.empty()) ReadVersion();
  return !VersionText.empty() && VersionText[0] == '6';
}

int TDB2RecordCounter::CountRecords(const std::string& sql) {
  int count = -1;
  try {
    FQuery.SQL = "select count(1) from (" + sql + "\n)";
    FQuery.Open();
    if (FQuery.Active() && !FQuery.Eof()) count = StrToInt(FQuery.FieldText(0));
  } catch (const std::exception& e) {
    // The run goes on without a total; the server's reason stays in the log.
    TLog::Global().Info("count query error: " + FQuery.SQL + "\r\n" + e.what());
    count = -1;
  }
  FQuery.Close();
  return count;
}
