#include "UDB2RecordCounter.h"

#include "UFormatSettings.h"
#include "ULog.h"

void TDB2RecordCounter::ReadVersion() {
  VersionText.clear();
  try {
    FQuery.SQL = "select VERSIONNUMBER from sysibm.sysversions";
    FQuery.Open();
    if (FQuery.Active() && !FQuery.Eof()) VersionText = std::string(FQuery.FieldText(0));
  } catch (const std::exception&) {
  }
  FQuery.Close();
}

bool TDB2RecordCounter::IsVersion6() {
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
