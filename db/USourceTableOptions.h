#pragma once
#include "UDataConvertModel.h"

// The chosen table of a one-table source.
class TSourceTableOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "SourceTable", older files "Table".
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;

  std::string Table;
  std::string Schema;
  bool ShowViews = false;
};
