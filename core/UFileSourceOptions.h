#pragma once
#include <string>

#include "USourceOptions.h"

// Source options of a file, optionally downloaded from a URL before a run.
class TFileSourceOptions : public TSourceOptions {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void ConfigDataReader() override;
  void CheckSelectedColumns() override {}
  void DetectFieldTypes() override;
  std::string GetSourceName() override { return SourceUrl.empty() ? SourceFile : SourceUrl; }
  std::string GetShortName() override;
  void SetSourceItem(const std::string& name) override { SetSourceFile(name); }
  void SetOption(const std::string& name, const std::string& value) override;
  std::string GetOption(const std::string& name) override;
  bool IsFileSource() const override { return true; }

  virtual std::string GetSourceFile() { return SourceFile; }
  virtual void SetSourceFile(const std::string& name);
  void DownloadSourceFile();

  std::string SourceFile;
  std::string SourceUrl;
  bool AddFileNameColumn = false;
  bool FileNameWithoutExt = false;
};
