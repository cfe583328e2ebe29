#pragma once
#include "UDataConvertModel.h"

// Which records a run reads: all, or a window ("part", in any case).
class TConvertRowsSelectOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  bool IsPart() const;

  std::string LoadRowsType;
  int LoadRows = 0;
  int SkipRows = 0;
};
