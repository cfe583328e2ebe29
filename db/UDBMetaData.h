#pragma once
// The metadata component: one kind of catalog question ("Tables", "Columns",
// "Indexes", "IndexColumns") with named restrictions, answered row by row
// with named result columns. DB2 answers from its SYSCAT catalog views.
//
// A restriction value written between double quotes is the exact name
// (doubled quotes inside stand for one); any other value is used as it is.
// Values are passed to the catalog statement as parameters, never pasted.
//
// Result columns: Tables: TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE ("TABLE",
// "VIEW"); Columns: COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION,
// DATA_SCALE, NULLABLE ("1"/"0"), DEFAULT_VALUE, TABLE_NAME; Indexes: INDEX_NAME,
// UNIQUE ("1"/"0"); IndexColumns: INDEX_NAME, COLUMN_NAME in index order.
#include <string>
#include <utility>
#include <vector>

#include "UDBQuery.h"

class TDBMetaData : public TObject {
public:
  explicit TDBMetaData(TDBConnection* connection) : FQuery(connection) {}

  std::string MetaDataKind;
  // Restrictions by name (TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE).
  void SetRestriction(const std::string& name, const std::string& value);
  // Exact table names, one condition for all of them (TABLE_NAME one of
  // these): one statement answers for many tables, each row naming its own.
  std::vector<std::string> TableNames;

  // Raises "Unknown metadata kind: <kind>" for another kind.
  void Open();
  void Close() { FQuery.Close(); }
  bool Eof() const { return FQuery.Eof(); }
  void Next() { FQuery.Next(); }
  std::string FieldByName(const std::string& name) { return FQuery.AsString(name); }

  // The catalog statement of a kind for the given restrictions, with one "?"
  // per parameter value; public for the tests of the statement texts.
  static std::string BuildSql(const std::string& kind, const std::vector<std::pair<std::string, std::string>>& restrictions,
                              std::vector<std::string>& params, const std::vector<std::string>& tableNames = {});

private:
  std::vector<std::pair<std::string, std::string>> FRestrictions;
  TDBQuery FQuery;
};
