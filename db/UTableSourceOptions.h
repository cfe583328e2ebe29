#pragma once
#include <map>
#include <memory>

#include "UDBHelper.h"
#include "UDBReader.h"
#include "UDBTableStruct.h"
#include "USourceOptions.h"
#include "USourceSchemaOptions.h"
#include "USourceTableOptions.h"

// One table of the source database. Its SELECT names the chosen columns, so
// the run reads through the origin reader itself, never a column subset.
class TTableSourceOptions : public TSourceOptions {
public:
  TTableSourceOptions();
  ~TTableSourceOptions() override;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void Refresh() override;
  // Schema and columns; the table is the item.
  bool IsEqualBesidesItem(TSourceOptions& other) override;
  std::string GetInfo() override;
  std::unique_ptr<TTableStruct> CreateTableStruct() override;
  TDataReader* DataReader() override { return &OriginReader(); }
  std::unique_ptr<TDataReader> CreateOriginReader() override;
  void ConfigDataReader() override;
  void PrepareSampleReader() override;
  void InitTableStruct() override;
  std::vector<std::string> GetSelectedColumns() override;
  void CheckSelectedColumns() override;
  std::string GetSourceName() override;
  std::string GetShortName() override;
  void SetSourceItem(const std::string& name) override { SetTable(name); }
  void SetOption(const std::string& name, const std::string& value) override {
    (void)name;
    (void)value;
  }
  std::string GetOption(const std::string& name) override {
    (void)name;
    return "";
  }
  // "select " + the quoted chosen columns + " from " + the qualified table.
  virtual std::string GetSelectSql();

  std::string GetSchema() const { return SchemaOptions->Schema; }
  void SetSchema(const std::string& schema);
  std::string GetTable() const { return TableOptions->Table; }
  void SetTable(const std::string& table);

  // The tables of a table set's items in their order, and where the items
  // after this one start (the set's choice sets them as it applies an item;
  // the list is the choice's own): within a run the column types of a table
  // and of the tables after it are read by one catalog statement, and the
  // next table's statement runs ahead (TDBReader::NextWholeSql).
  const std::vector<std::string>* SetTables = nullptr;
  std::size_t NextSetTable = 0;

  TDBReader* DBReader = nullptr;
  TDBTableStruct* DBTableStruct = nullptr;
  std::unique_ptr<TDBHelper> DBHelper;
  std::unique_ptr<TSourceSchemaOptions> SchemaOptions;
  std::unique_ptr<TSourceTableOptions> TableOptions;
  bool LegacyColumnList = false;

private:
  void LoadLegacySelectedFields(const std::string& fileName, const std::string& section);
  void ConfigReader(const std::string& sql);
  // "select * from " + the qualified table (this item's by default): the
  // sample's statement.
  std::string SampleSql(const std::string& table = std::string());
  // Every column of the table chosen, in the table's order.
  bool TakesEveryColumnInOrder();
  // Every column was chosen, in order, of the table as its last sample had it.
  bool FTookEveryColumn = false;
  // The table's column types read ahead within the run (see FollowingTables);
  // false when there are none and the catalog is asked for the table alone.
  bool RunColumnTypes(std::vector<std::string>& types);
  std::map<std::string, std::vector<std::string>> FRunColumnTypes;
  std::string FRunColumnTypesSchema;
  int FRunColumnTypesRun = 0;
  bool FLegacyNames = false; // the selected names came from an old key, without indices
};
