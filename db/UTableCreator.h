#pragma once
// Turns a table description into CREATE TABLE and CREATE INDEX statements in
// a kind's dialect and runs them; also the type lists, name rules and name
// checks the create-table tool builds its grids and checks from. The table,
// field, index and index column names are the user's typed names (an already
// quoted identifier stays as written); the schema is one of the database's.
#include <memory>
#include <string>

#include "UDBDictionary.h"
#include "UDBHelper.h"
#include "UObject.h"
#include "USqlExecutor.h"
#include "UStringList.h"

class TTableCreator : public TObject {
public:
  TTableCreator();
  ~TTableCreator() override;
  // Fills the lists through the kind's virtual operations: a kind's creator
  // calls it at the end of its constructor, once its overrides are in place.
  void AfterConstruction();

  virtual void BeforeExecute() {}
  virtual void AfterExecute() {}
  virtual std::unique_ptr<TDBHelper> CreateDBHelper() = 0;
  virtual std::string GetQualifiedTableName();
  virtual std::string GetFieldTypeText(const std::string& type) { return type; }
  virtual std::string GetDefaultClause() = 0;
  virtual std::string GetAutoIncrementClause() = 0;
  virtual std::string GetTableOptionsText() { return ""; }
  virtual bool KeepIndexName() { return true; }
  virtual void InitDataTypes() = 0;
  virtual void InitLobTypes() = 0;
  virtual void SetSqlExecutor(TSqlExecutor* executor) { FSqlExecutor = executor; }
  virtual int GetMaxTableNameLength() { return 255; }
  // Also the limit of index and key-constraint names.
  virtual int GetMaxFieldNameLength() { return 255; }
  virtual std::string NormalizeName(const std::string& name) { return name; }
  virtual bool SupportsAutoIncrement() { return false; }
  virtual bool SupportsDefaultValue() { return true; }
  virtual bool SupportsNotNull() { return true; }
  virtual bool SupportsIndexes() { return true; }

  void SetTableInfo(TTableInfo* info) { FTableInfo = info; }
  TTableInfo* TableInfo() const { return FTableInfo; }
  // BuildSql, then RunSql.
  bool Execute();
  // MarkKeyFields, BuildCreateTableSql, BuildIndexSql.
  void BuildSql();
  // CREATE TABLE, then (when it succeeded) every index statement; a refused
  // statement raises with the server's message.
  bool RunSql();
  // The statements of the last build, each followed by CR LF.
  std::string GetSqlText() const;

  std::string CleanTableName(const std::string& name);
  std::string CleanFieldName(const std::string& name);
  // A message, empty when the name is acceptable.
  std::string CheckTableName(const std::string& name);
  std::string CheckFieldName(const std::string& name);
  std::string CheckIndexName(const std::string& name);
  // A typed data type against the kind's types: a listed type's name (letter
  // case and spacing aside) with, where the listed type has a size, a size of
  // its own in digits (at most as many numbers); a large object may carry a
  // size with K, M or G. The type is created as typed, so a text the server would read
  // otherwise is refused here. A message, empty when the type is acceptable.
  std::string CheckFieldType(const std::string& type) const;
  void MakeUniqueFieldNames(TStringList& list);

  void MarkKeyFields();
  void BuildCreateTableSql();
  void BuildIndexSql();

  const std::string& CreateTableSql() const { return FCreateTableSql; }
  const TStringList& IndexSqls() const { return FIndexSqls; }
  const TStringList& UniqueFieldNames() const { return FUniqueFieldNames; }
  const TStringList& DataTypes() const { return FDataTypes; }
  const TStringList& FieldTypeModes() const { return FFieldTypeModes; }
  const TStringList& LobTypes() const { return FLobTypes; }
  // Whether a chosen type is a large-object type (letter case ignored).
  bool IsLobType(const std::string& type) const { return FLobTypes.IndexOf(type) >= 0; }
  const std::string& DefaultFieldType() const { return FDefaultFieldType; }
  TDBHelper* DBHelper() const { return FDBHelper.get(); }
  TSqlExecutor* SqlExecutor() const { return FSqlExecutor; }

protected:
  void LoadFieldInfo(int i);
  bool HasKeyColumn(const std::string& columns);
  std::string GetIndexName(const std::string& name);
  // The table's name without the quotes of a typed quoted identifier, for
  // the names derived from it.
  std::string TableNameText() const;
  std::string CleanDottedName(const std::string& name);
  std::string CheckName(const std::string& what, const std::string& name, int maxLength);

  std::string FCreateTableSql;
  TStringList FIndexSqls;
  TStringList FQuoteChars;
  TStringList FForbiddenChars;
  TStringList FSeparatorChars;
  TStringList FFullWidthChars;
  TTableInfo* FTableInfo = nullptr;
  TFieldInfo FFieldInfo;
  TSqlExecutor* FSqlExecutor = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;
  TStringList FUniqueFieldNames;
  std::string FDefaultFieldType;
  TStringList FDataTypes;
  TStringList FFieldTypeModes;
  TStringList FLobTypes;
};
