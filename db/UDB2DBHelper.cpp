/*
 * Supplies the SQL text in which DB2 differs from the base dialect, and decides from the server's
 * version whether a query can report its record count. Most methods only assemble strings; the
 * savepoint and record-count methods also consult the connection.
 */
#include "UDB2DBHelper.h"

#include "OdbcScript.h"
#include "UDB2RecordCounter.h"
#include "UDBConnection.h"
#include "UUnicode.h"

std::string TDB2DBHelper::QuoteName(const std::string& name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string TDB2DBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                       const std::string& keyField, const std::vector<std::string>& fieldNames,
                                       const std::vector<std::string>& valueExprs) {
  // The four lists grow in one pass so their positions agree: the n-th value feeds the n-th merge
  // column. For the fields ID and NAME, assignments becomes
  // tab."ID"=merge."ID",tab."NAME"=merge."NAME".
  std::string columns, mergeColumns, assignments, values;
  for (std::size_t i = 0; i < fieldNames.size(); ++i) {
    const std::string sep = i > 0 ? "," : "";
    const std::string f = QuoteName(fieldNames[i]);
    columns += sep + f;
    mergeColumns += sep + "merge." + f;
    assignments += sep + "tab." + f + "=" + "merge." + f;
    values += sep + (i < valueExprs.size() ? valueExprs[i] : std::string());
  }
  const std::string key = QuoteName(keyField);
  // The new values form a one-row source named merge, compared with the target by the key field: a
  // match updates that row, no match inserts one.
  return "MERGE INTO " + GetQualifiedName(schema, table) + " AS tab" + "\r\n" +
         "USING (VALUES" + "\r\n" +
         "\t(" + values + ")" + "\r\n" +
         ") AS merge (" + columns + ")" + "\r\n" +
         "ON tab." + key + " = merge." + key + "\r\n" +
         "WHEN MATCHED THEN" + "\r\n" + "\t" + "UPDATE SET " + assignments + "\r\n" +
         "WHEN NOT MATCHED THEN" + "\r\n" + "\t" + "INSERT (" + columns + ")" + "\r\n" +
         "\t" + "VALUES (" + mergeColumns + ")";
}

std::string TDB2DBHelper::LimitSql(const std::string& sql, int n) {
  return TOdbcScript::EndLineComment(sql) + " fetch first " + std::to_string(n) + " rows only";
}

std::string TDB2DBHelper::GetSavepointSql(TDBConnection* connection, const std::string& name) {
  // Lower-casing lets the search below find the name in any letter case. A null connection gives
  // an empty name and therefore the DB2 form.
  const std::string server = connection ? UUnicode::LowerCase(connection->Odbc().DBMSName()) : std::string();
  if (server.find("postgres") != std::string::npos) return TDBHelper::GetSavepointSql(connection, name);
  return "SAVEPOINT " + name + " ON ROLLBACK RETAIN CURSORS";
}

bool TDB2DBHelper::SupportsQueryRecCount(TDBConnection* connection, const std::string& sql) {
  (void)sql;
  // The counter serves only to ask for the server version; the statement itself plays no part in
  // the answer.
  TDB2RecordCounter counter;
  counter.SetConnection(connection);
  return !counter.IsVersion6();
}
