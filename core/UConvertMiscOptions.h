#pragma once
#include "UDataConvertModel.h"

class TConvertMiscOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // A file without "ErrorsToAllow" allows 50 errors.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;

  int ErrorsToAllow = 0; // 0 or below: no limit
  std::string LogFile;
};
