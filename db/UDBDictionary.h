#pragma once
// Metadata of the connected database: schemas, tables, views, column types,
// table descriptions and unique keys, plus a few statement texts.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UDBHelper.h"
#include "UObject.h"
#include "UStringList.h"

class TDBConnection;

// A table description shared with the table creator. Flags are "-1" (true)
// and "0" (false).
class TTableInfo : public TObject {
public:
  std::string Schema;
  std::string Table;
  TStringList FieldNames;
  TStringList FieldTypes;     // name=type text
  TStringList NotNulls;       // name=flag
  TStringList PrimaryKeys;    // name=flag
  TStringList AutoIncrements; // name=flag
  TStringList DefaultValues;  // name=default text
  TStringList IndexColumns;   // index name=columns joined by ","
  TStringList IndexTypes;     // index name=UNIQUE or NON_UNIQUE
};

// One field being written by the table creator.
class TFieldInfo : public TObject {
public:
  std::string Name;
  std::string FieldType;
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoIncrement = false;
  std::string DefaultValue;
};

// The flag texts of TTableInfo, and their reading back (false by default).
std::string FlagText(bool value);
bool FlagValue(const std::string& text);

class TDBDictionary : public TObject {
public:
  ~TDBDictionary() override;

  virtual void FillIndexes(const std::string& schema, const std::string& table, TTableInfo& info);
  virtual void GetConstraints(const std::string& schema, const std::string& table, TTableInfo& info);
  virtual std::string QuoteName(const std::string& name) { return name; }
  // The operations below without a body here belong to the kind's class;
  // calling them on a plain dictionary is an abstract-method error.
  virtual std::string GetDescription();
  virtual std::vector<std::string> GetSchemas();
  virtual std::string GetDefaultSchema();
  virtual std::vector<std::string> GetTables(const std::string& schema);
  virtual std::vector<std::string> GetViews(const std::string& schema);
  // Entries "column=type text".
  virtual std::vector<std::string> GetDBFieldTypes(const std::string& schema, const std::string& table);
  // The same entries for several tables of a schema, by exact table name, in
  // one catalog statement; a table the catalog does not know has no entry.
  std::map<std::string, std::vector<std::string>> GetDBFieldTypesOf(const std::string& schema,
                                                                    const std::vector<std::string>& tables);
  virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table);
  // Columns that alone make up a unique index, in index order.
  virtual std::vector<std::string> GetUniqueKeyFields(const std::string& schema, const std::string& table);
  // The columns of each unique index, in index order.
  std::vector<std::vector<std::string>> GetUniqueKeys(const std::string& schema, const std::string& table);
  virtual std::string GetDropTableSql(const std::string& schema, const std::string& table);

  // Binds the dictionary and makes the dialect of the connection's kind.
  virtual void SetConnection(TDBConnection* connection);
  TDBConnection* Connection() const { return FConnection; }
  TDBHelper* DBHelper() const { return FDBHelper.get(); }
  std::string GetProviderName() const;
  bool SupportsSchema() const;
  std::string GetDatabaseName() const;
  std::string GetQualifiedName(const std::string& schema, const std::string& table);
  std::string GetSelectSql(const std::string& schema, const std::string& table);
  bool SupportsQueryRecCount(const std::string& sql);
  void FillColumns(const std::string& schema, const std::string& table, TTableInfo& info);

  // The schema and table the database tree has chosen (empty when none).
  const std::string& GetPresetSchema() const { return FPresetSchema; }
  void SetPresetSchema(const std::string& schema) { FPresetSchema = schema; }
  const std::string& GetCurrentTable() const { return FCurrentTable; }
  void SetCurrentTable(const std::string& table) { FCurrentTable = table; }

protected:
  TDBConnection* FConnection = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;

  // The table's index types into `types` (index name=UNIQUE or NON_UNIQUE),
  // and its index columns as (index name, column) in index order.
  std::vector<std::pair<std::string, std::string>> ReadIndexes(const std::string& schema, const std::string& table,
                                                               TStringList& types);

private:
  std::string FPresetSchema;
  std::string FCurrentTable;
};
