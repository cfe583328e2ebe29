#pragma once
#include <memory>

#include "UDBReader.h"
#include "UDBTableStruct.h"
#include "USourceOptions.h"
#include "USourceQueryOptions.h"

// One SQL query on the source database; its item is named "Data".
class TQuerySourceOptions : public TSourceOptions {
public:
  TQuerySourceOptions();
  ~TQuerySourceOptions() override;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  std::string GetInfo() override;
  std::unique_ptr<TTableStruct> CreateTableStruct() override;
  std::unique_ptr<TDataReader> CreateOriginReader() override;
  // The trimmed SQL without one trailing ";".
  void ConfigDataReader() override;
  void InitTableStruct() override;
  // The SQL, cut to 80 characters and " ..." from 85 characters on.
  std::string GetSourceName() override;
  std::string GetShortName() override { return ItemName; }
  void SetSourceItem(const std::string& name) override { (void)name; }
  void SetOption(const std::string& name, const std::string& value) override {
    (void)name;
    (void)value;
  }
  std::string GetOption(const std::string& name) override {
    (void)name;
    return "";
  }

  std::string GetSql() const { return SqlOptions->Sql; }
  // The statement as it is run.
  std::string GetRunSql() const;

  std::unique_ptr<TSourceQueryOptions> SqlOptions;
  TDBReader* DBReader = nullptr;
  TDBTableStruct* DBTableStruct = nullptr;
};
