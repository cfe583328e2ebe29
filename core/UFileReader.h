#pragma once
#include <string>
#include <vector>

#include "UDataReader.h"

// A reader over a file; it can add the file's name as an extra last column and
// names the bad-row file after the source file.
class TFileReader : public TDataReader {
public:
  int GetColumnCount() override;
  std::string GetColumnName(int i) override;
  const std::string& GetValue(int i) override;
  std::string GetDescription() override { return "From File: " + FileName; }
  std::string GetBadFileName() override;
  // The value of a file column in the current record.
  virtual const std::string& GetFileValue(int i) = 0;

  bool AddFileNameColumn = false;
  bool FileNameWithoutExt = false;
  std::string FileName;
  std::vector<std::string> ColumnNames;

private:
  bool IsFileNameColumn(int i) const {
    return AddFileNameColumn && i == static_cast<int>(ColumnNames.size());
  }
  std::string FFileNameValue;
};
