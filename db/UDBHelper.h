#pragma once
// The SQL dialect of a database kind: everything that differs between
// databases in the text of a statement. Dialect objects carry no state.
#include <string>
#include <string_view>
#include <vector>

#include "UFieldType.h"
#include "UObject.h"

class TDBConnection;

class TDBHelper : public TObject {
public:
  // A name as the catalog holds it, made one identifier of a statement
  // whatever characters it holds. Every statement built from catalog names
  // quotes them through here.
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
  // The statement that sets a savepoint of that name (an ordinary identifier)
  // in the connection's open transaction; ROLLBACK TO SAVEPOINT and RELEASE
  // SAVEPOINT are the same everywhere.
  virtual std::string GetSavepointSql(TDBConnection* connection, const std::string& name) {
    (void)connection;
    return "SAVEPOINT " + name;
  }
  virtual bool HasExtraLobKind1() { return false; }
  virtual bool HasExtraLobKind2() { return false; }

  // The quoted table, as the catalog names it (blanks at its ends kept),
  // preceded by the quoted trimmed schema and "." when the schema is not
  // blank. A name given as one quoted identifier with blanks at its ends
  // (" lead" between quotes) names that table, blanks included.
  std::string GetQualifiedName(const std::string& schema, const std::string& table);
  // The catalog's name for a name given as one quoted identifier with blanks
  // at its ends: the text between the quotes; any other name unchanged.
  static std::string CatalogName(const std::string& name);
  // Each name quoted, joined by "," without blanks.
  std::string GetQuotedNameList(const std::vector<std::string>& names);

  // A name the user typed, where an already quoted identifier may stand: a
  // text that is exactly one well-formed quoted identifier is taken as
  // written; anything else is quoted as a catalog name.
  std::string QuoteTypedName(const std::string& name);
  // A typed name of an object DB2 names with an ordinary identifier (index,
  // constraint): a letter followed by letters, digits and "_" stays bare, so
  // the server upper-cases it as always; anything else as QuoteTypedName.
  std::string QuoteTypedObjectName(const std::string& name);
  // Exactly one double-quoted identifier: enclosing quotes, at least one
  // character between them, and every quote between them doubled.
  static bool IsQuotedIdentifier(std::string_view text);
};

// The error of an operation a kind's dialect must provide and did not.
[[noreturn]] void AbstractError();
