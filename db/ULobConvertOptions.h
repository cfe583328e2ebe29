#pragma once
#include "UDataConvertModel.h"

// The LOB page's choice of exporting CLOB and BLOB columns.
class TLobConvertOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  virtual void Assign(const TLobConvertOptions& other);

  bool ExportClob = true;
  bool ExportBlob = false;
};
