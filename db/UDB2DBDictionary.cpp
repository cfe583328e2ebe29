#include "UDB2DBDictionary.h"

#include "UFormatSettings.h"
#include "ULog.h"
#include "UStringUtil.h"

namespace {
// SQLSTATE class 08: the connection is gone or was never there.
bool IsConnectionError(const EOdbcError& e) { return e.SqlState.rfind("08", 0) == 0; }

void LogError(const std::string& where, const std::exception& e) {
  TLog::LogInHandler(TLog::Global(), 3, where + " error: " + e.what());
}

// Runs a one-column catalog statement; an error ends the list where it occurs
// and goes to the log. A lost connection is raised: the caller must not take
// it for a database without schemas.
void ReadNames(TDBQuery& q, const std::string& sql, const char* column, std::vector<std::string>& names) {
  try {
    q.SQL = sql;
    q.Open();
    const int i = q.FieldIndex(column);
    for (; !q.Eof(); q.Next()) names.push_back(UStringUtil::Trim(q.FieldText(i)));
  } catch (const EOdbcError& e) {
    LogError("TDB2DBDictionary.GetSchemas", e);
    q.Close();
    if (IsConnectionError(e)) throw;
    return;
  } catch (const std::exception& e) {
    LogError("TDB2DBDictionary.GetSchemas", e);
  }
  q.Close();
}
} // namespace

std::vector<std::string> TDB2DBDictionary::GetSchemas() {
  std::vector<std::string> names;
  auto q = NewQuery();
  ReadNames(*q, "select name from sysibm.SYSSCHEMATA", "NAME", names);
  if (names.empty()) ReadNames(*q, "select distinct table_schema from systables", "TABLE_SCHEMA", names);
  return names;
}

std::string TDB2DBDictionary::GetDefaultSchema() {
  std::string schema;
  auto q = NewQuery();
  try {
    q->SQL = "select CURRENT schema from sysibm.sysdummy1";
    q->Open();
    if (q->Active() && !q->Eof()) schema = UStringUtil::Trim(q->FieldText(0));
  } catch (const std::exception& e) {
    LogError("TDB2DBDictionary.GetDefaultSchema", e);
    schema.clear();
  }
  return schema;
}

std::string TDB2DBDictionary::GetConstraintsSql(const std::string& schema, const std::string& table) {
  // One line per part, as the statement was always built; the names go in
  // as string literals, so a quote in a name cannot end the literal.
  std::string sql = "SELECT COLNAME, KEYSEQ, GENERATED FROM syscat.COLUMNS WHERE \r\n";
  if (!schema.empty()) sql += "tabschema='" + FDBHelper->QuoteString(TDBHelper::CatalogName(schema)) + "' and \r\n";
  sql += "tabname='" + FDBHelper->QuoteString(TDBHelper::CatalogName(table)) + "' " + "ORDER BY COLNO\r\n";
  return sql;
}

void TDB2DBDictionary::GetConstraints(const std::string& schema, const std::string& table, TTableInfo& info) {
  TLog::Global().Info("TDB2DBDictionary.GetConstraints: " + schema + "." + table);
  auto q = NewQuery();
  q->SQL = GetConstraintsSql(schema, table);
  q->Open();
  const int colName = q->FieldIndex("COLNAME"), keySeq = q->FieldIndex("KEYSEQ"), generated = q->FieldIndex("GENERATED");
  for (; !q->Eof(); q->Next()) {
    const std::string name(q->FieldText(colName));
    const int seq = StrToIntDef(q->FieldText(keySeq), 0);
    info.PrimaryKeys.SetValue(name, FlagText(seq > 0));
    info.AutoIncrements.SetValue(name, FlagText(q->FieldText(generated) == "D"));
  }
}
