#pragma once
// A source whose column names and sample rows a shot sets itself: the pages
// show a table's data without a database.
#include <memory>
#include <string>

#include "USourceOptions.h"

class TShotSourceOptions : public TSourceOptions {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool IsEqual(TDataConvertModel&) override { return true; }
  void Refresh() override {}
  std::unique_ptr<TDataReader> CreateOriginReader() override { return nullptr; }
  void ConfigDataReader() override {}
  std::string GetSourceName() override { return ItemName; }
  std::string GetShortName() override { return ItemName; }
  void SetSourceItem(const std::string& item) override { ItemName = item; }
  void SetOption(const std::string&, const std::string&) override {}
  std::string GetOption(const std::string&) override { return std::string(); }
};
