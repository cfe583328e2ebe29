#include "UDBDictionary.h"

#include "UDBConnection.h"
#include "UDBMetaData.h"
#include "UDBObjectFactory.h"
#include "UFormatSettings.h"
#include "ULog.h"
#include "UUnicode.h"

std::string FlagText(bool value) { return value ? "-1" : "0"; }

bool FlagValue(const std::string& text) {
  if (UUnicode::AsciiSameText(text, "true")) return true;
  int64_t v = 0;
  return TryStrToInt(text, v) && v != 0;
}

TDBDictionary::~TDBDictionary() = default;

void TDBDictionary::SetConnection(TDBConnection* connection) {
  FConnection = connection;
  FDBHelper = TDBObjectFactory::NewDBHelper(connection->ProviderName);
}

std::string TDBDictionary::GetProviderName() const { return FConnection ? FConnection->ProviderName : ""; }

bool TDBDictionary::SupportsSchema() const {
  const std::string p = UUnicode::LowerCase(GetProviderName());
  return p != "access" && p != "sqlite" && p != "dbf";
}

std::string TDBDictionary::GetDatabaseName() const { return FConnection ? FConnection->Database : ""; }

std::string TDBDictionary::GetQualifiedName(const std::string& schema, const std::string& table) {
  return FDBHelper->GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetSelectSql(const std::string& schema, const std::string& table) {
  return "select * from " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetDropTableSql(const std::string& schema, const std::string& table) {
  return "drop table " + GetQualifiedName(schema, table);
}

bool TDBDictionary::SupportsQueryRecCount(const std::string& sql) {
  return FDBHelper->SupportsQueryRecCount(FConnection, sql);
}

std::string TDBDictionary::GetDescription() { AbstractError(); }
std::vector<std::string> TDBDictionary::GetSchemas() { AbstractError(); }
std::string TDBDictionary::GetDefaultSchema() { AbstractError(); }
std::vector<std::string> TDBDictionary::GetTables(const std::string&) { AbstractError(); }
std::vector<std::string> TDBDictionary::GetViews(const std::string&) { AbstractError(); }

void TDBDictionary::GetConstraints(const std::string&, const std::string&, TTableInfo&) {}

namespace {
std::string TypeText(const std::string& dataType, const std::string& length, const std::string& precision,
                     const std::string& scale, bool describing) {
  const std::string t = UUnicode::LowerCase(dataType);
  if (t == "decimal" || t == "numeric") return t + "(" + precision + "," + scale + ")";
  if (describing) {
    if (t == "varchar" || t == "nvarchar" || t == "varchar2" || t == "nvarchar2" || t == "vargraphic" ||
        t == "varbinary")
      return t + "(" + (length == "-1" ? std::string("MAX") : length) + ")";
    if (t == "char" || t == "nchar") return t + "(" + length + ")";
    return t;
  }
  if (t == "varchar" || t == "nvarchar" || t == "char" || t == "nchar" || t == "vargraphic" || t == "varbinary")
    return t + "(" + length + ")";
  return t;
}
} // namespace

namespace {
// "column=type text", the entry of the Columns row the metadata is on.
std::string FieldTypeEntry(TDBMetaData& md) {
  return md.FieldByName("COLUMN_NAME") + "=" +
         TypeText(md.FieldByName("DATA_TYPE"), md.FieldByName("DATA_LENGTH"), md.FieldByName("DATA_PRECISION"),
                  md.FieldByName("DATA_SCALE"), false);
}
} // namespace

std::vector<std::string> TDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
  TLog::Global().Info("TDBDictionary.GetDBFieldTypes: " + QuoteName(schema) + "." + QuoteName(table));
  std::vector<std::string> list;
  TDBMetaData md(FConnection);
  md.MetaDataKind = "Columns";
  md.SetRestriction("TABLE_SCHEMA", QuoteName(schema));
  md.SetRestriction("TABLE_NAME", QuoteName(table));
  md.Open();
  for (; !md.Eof(); md.Next()) list.push_back(FieldTypeEntry(md));
  return list;
}

std::map<std::string, std::vector<std::string>> TDBDictionary::GetDBFieldTypesOf(const std::string& schema,
                                                                                 const std::vector<std::string>& tables) {
  TLog::Global().Info("TDBDictionary.GetDBFieldTypesOf: " + QuoteName(schema) + ", " + std::to_string(tables.size()) +
                      " tables");
  std::map<std::string, std::vector<std::string>> types;
  if (tables.empty()) return types;
  TDBMetaData md(FConnection);
  md.MetaDataKind = "Columns";
  md.SetRestriction("TABLE_SCHEMA", QuoteName(schema));
  md.TableNames = tables;
  md.Open();
  for (; !md.Eof(); md.Next()) types[md.FieldByName("TABLE_NAME")].push_back(FieldTypeEntry(md));
  return types;
}

void TDBDictionary::FillColumns(const std::string& schema, const std::string& table, TTableInfo& info) {
  TDBMetaData md(FConnection);
  md.MetaDataKind = "Columns";
  md.SetRestriction("TABLE_SCHEMA", QuoteName(schema));
  md.SetRestriction("TABLE_NAME", QuoteName(table));
  md.Open();
  for (; !md.Eof(); md.Next()) {
    const std::string name = md.FieldByName("COLUMN_NAME");
    info.FieldNames.Add(name);
    info.FieldTypes.SetValue(name, TypeText(md.FieldByName("DATA_TYPE"), md.FieldByName("DATA_LENGTH"),
                                            md.FieldByName("DATA_PRECISION"), md.FieldByName("DATA_SCALE"), true));
    info.NotNulls.SetValue(name, FlagText(md.FieldByName("NULLABLE") == "0"));
    info.DefaultValues.SetValue(name, md.FieldByName("DEFAULT_VALUE"));
  }
}

std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
  TLog::Global().Info("TDBDictionary.GetTableInfo: " + QuoteName(schema) + "." + QuoteName(table));
  auto info = std::make_unique<TTableInfo>();
  info->Schema = schema;
  info->Table = table;
  FillColumns(schema, table, *info);
  FillIndexes(schema, table, *info);
  GetConstraints(schema, table, *info);
  return info;
}

std::vector<std::pair<std::string, std::string>> TDBDictionary::ReadIndexes(const std::string& schema,
                                                                            const std::string& table,
                                                                            TStringList& types) {
  {
    TDBMetaData md(FConnection);
    md.MetaDataKind = "Indexes";
    md.SetRestriction("TABLE_SCHEMA", QuoteName(schema));
    md.SetRestriction("TABLE_NAME", QuoteName(table));
    md.Open();
    for (; !md.Eof(); md.Next())
      types.SetValue(md.FieldByName("INDEX_NAME"), FlagValue(md.FieldByName("UNIQUE")) ? "UNIQUE" : "NON_UNIQUE");
  }
  std::vector<std::pair<std::string, std::string>> columns;
  TDBMetaData md(FConnection);
  md.MetaDataKind = "IndexColumns";
  md.SetRestriction("TABLE_SCHEMA", QuoteName(schema));
  md.SetRestriction("TABLE_NAME", QuoteName(table));
  md.Open();
  for (; !md.Eof(); md.Next()) columns.emplace_back(md.FieldByName("INDEX_NAME"), md.FieldByName("COLUMN_NAME"));
  return columns;
}

void TDBDictionary::FillIndexes(const std::string& schema, const std::string& table, TTableInfo& info) {
  // An index's columns are kept joined by ",", as the table creator and its
  // dialog take them.
  for (const auto& [index, column] : ReadIndexes(schema, table, info.IndexTypes)) {
    if (info.IndexColumns.IndexOfName(index) < 0) info.IndexColumns.Add(index + "=" + column);
    else info.IndexColumns.SetValue(index, info.IndexColumns.Value(index) + "," + column);
  }
}

std::vector<std::vector<std::string>> TDBDictionary::GetUniqueKeys(const std::string& schema, const std::string& table) {
  // Each key a list of its own: a column whose name holds "," stays one column.
  TStringList types;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> keys;
  for (const auto& [index, column] : ReadIndexes(schema, table, types)) {
    if (types.Value(index) != "UNIQUE") continue;
    if (names.empty() || names.back() != index) {
      names.push_back(index);
      keys.emplace_back();
    }
    keys.back().push_back(column);
  }
  return keys;
}

std::vector<std::string> TDBDictionary::GetUniqueKeyFields(const std::string& schema, const std::string& table) {
  std::vector<std::string> fields;
  for (const std::vector<std::string>& key : GetUniqueKeys(schema, table))
    if (key.size() == 1) fields.push_back(key.front());
  return fields;
}
