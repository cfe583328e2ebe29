#pragma once
// The workbook settings of one destination: sheet, save type, records per
// sheet, whether an existing file is replaced; saved in the session file.
#include <memory>
#include <string>

#include "UDestOptions.h"

class TDirectExcelWriter;
class TExcelRunBook;

class TExcelExportOptions : public TFileExportOptions {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void Assign(TFileExportOptions& other) override;
  void CreateDataWriter() override;
  void ConfigDataWriter() override;
  std::string GetDescription() override { return "Sheet: " + SheetName; }
  std::string WrittenFileName(const std::string& destFile) override;
  // An XLS workbook's record loop pauses at every sheet break while the full
  // sheet goes to its spool (TDirectExcelWriter::FinishSheet): its source
  // reads far enough ahead to go on through the pause.
  int ReadAheadRows(const std::string& writtenFile) override;
  static constexpr int XlsReadAheadRows = 24576;

  TDirectExcelWriter* ExcelWriter() const;

  // The form of a workbook whose name chooses none: the one-workbook page's
  // default extension.
  static constexpr const char* DefaultFileExt = "xls";

  std::string SheetName;
  std::string SaveType;
  int RecordLimit = 65536;
  bool ReplaceExistFile = false;
  // Set by the many-tables destination for the later items of a run into one
  // workbook: the backup the first item asked for keeps the user's original.
  bool SkipBackup = false;
  // Set by the many-tables destination for the items of a run into one
  // workbook: the workbook they share in memory, written when the run ends.
  std::shared_ptr<TExcelRunBook> RunBook;
};
