#pragma once
// The SQL dialect of a database kind: everything that differs between
// databases in the text of a statement. Dialect objects carry no state.
#include <string>
#include <vector>

#include "UFieldType.h"
#include "UObject.h"

class TDBConnection;

class TDBHelper : public TObject {
public:
  virtual std::string QuoteName(const std::string& name) { return name; }
  // Every single quote doubled; the caller adds the enclosing quotes.
  virtual std::string QuoteString(const std::string& text);
  virtual bool UseTransaction() { return true; }
  virtual int GetCommitCount() { return 1000; }
  virtual std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyField,
                                   const std::vector<std::string>& fieldNames,
                                   const std::vector<std::string>& valueExprs);
  virtual std::string GetParamExpr(const std::string& paramName, const std::string& dbType);
  virtual std::string GetLobParamExpr(const std::string& paramName, const std::string& dbType);
  virtual std::string GetDateLiteralMarker() { return ""; }
  virtual bool NeedStringToDateFunction();
  // Raises "Class: <class> Should implement GetStringToDateFunction" when the
  // dialect needs such a function and does not name one.
  virtual std::string GetStringToDateFunction(TFieldType fieldType);
  virtual std::string GetKeepAliveSql() { return ""; }
  virtual std::string LimitSql(const std::string& sql, int n) {
    (void)n;
    return sql;
  }
  virtual std::string QuoteTableName(const std::string& name) { return QuoteName(name); }
  virtual std::string QuoteFieldName(const std::string& name) { return QuoteName(name); }
  virtual std::string GetBlobTypeName() { return "BLOB"; }
  virtual std::string GetClobTypeName() { return "CLOB"; }
  virtual bool SupportsQueryRecCount(TDBConnection* connection, const std::string& sql) {
    (void)connection;
    (void)sql;
    return true;
  }
  virtual bool HasExtraLobKind1() { return false; }
  virtual bool HasExtraLobKind2() { return false; }

  // Quoted trimmed table, preceded by the quoted trimmed schema and "." when
  // the schema is not blank.
  std::string GetQualifiedName(const std::string& schema, const std::string& table);
  // Each name quoted, joined by "," without blanks.
  std::string GetQuotedNameList(const std::vector<std::string>& names);
};

// The error of an operation a kind's dialect must provide and did not.
[[noreturn]] void AbstractError();
