#pragma once
#include "UDBHelper.h"

// DB2's dialect: double-quoted names, MERGE for upserts, TIMESTAMP_FORMAT,
// FETCH FIRST for row limits.
class TDB2DBHelper : public TDBHelper {
public:
  // Always between double quotes, every double quote inside doubled: a name
  // holding quotes, ";" or blanks stays one identifier.
  std::string QuoteName(const std::string& name) override;
  std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyField,
                           const std::vector<std::string>& fieldNames,
                           const std::vector<std::string>& valueExprs) override;
  bool NeedStringToDateFunction() override { return true; }
  std::string GetStringToDateFunction(TFieldType fieldType) override {
    (void)fieldType;
    return "TIMESTAMP_FORMAT";
  }
  // A check DB2 and the stand-in both answer.
  std::string GetKeepAliveSql() override { return "values (1)"; }
  // The limit goes after the statement, on a line of its own when the
  // statement's last line is a "--" comment.
  std::string LimitSql(const std::string& sql, int n) override;
  // DB2 asks for ON ROLLBACK RETAIN CURSORS; a server that says it is
  // PostgreSQL (the stand-in for DB2 in the tests and the demo) refuses that
  // clause and gets the plain statement.
  std::string GetSavepointSql(TDBConnection* connection, const std::string& name) override;
  // False for a version-6 server, whose count must come from a count statement.
  bool SupportsQueryRecCount(TDBConnection* connection, const std::string& sql) override;
};
