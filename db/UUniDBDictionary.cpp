/*
 * Lists a schema's tables or views by walking one metadata result narrowed by catalog, schema and
 * type, and creates queries on the dictionary's own connection.
 */
#include "UUniDBDictionary.h"

#include "UDBConnection.h"
#include "UDBMetaData.h"

std::string TUniDBDictionary::GetDescription() { return UDBUtil::GetConnectionText(*FConnection); }

std::unique_ptr<TDBQuery> TUniDBDictionary::NewQuery() { return std::make_unique<TDBQuery>(FConnection); }

std::vector<std::string> TUniDBDictionary::GetTableNames(const std::string& schema, const std::string& tableType) {
  std::vector<std::string> names;
  TDBMetaData md(FConnection);
  md.MetaDataKind = "Tables";
  md.SetRestriction("TABLE_CATALOG", GetDatabaseName());
  md.SetRestriction("TABLE_SCHEMA", QuoteName(schema));
  md.SetRestriction("TABLE_TYPE", tableType);
  md.Open();
  // Names keep the order the metadata gives them, with no sorting here; a result without rows
  // returns an empty list.
  for (; !md.Eof(); md.Next()) names.push_back(md.FieldByName("TABLE_NAME"));
  return names;
}
