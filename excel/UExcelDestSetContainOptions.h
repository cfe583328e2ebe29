#pragma once
// Many tables into workbooks: one workbook per table in a folder ("1 Table 1
// File") or one workbook with a sheet per table (any other store type).
#include <memory>
#include <string>
#include <vector>

#include "UDestSetOptions.h"

class TExcelRunBook;

class TExcelDestSetContainOptions : public TDestSetContainOptions {
public:
  TExcelDestSetContainOptions();
  ~TExcelDestSetContainOptions() override;
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) override;
  std::string GetDestPath() override;
  // "xls", "xlsx", or empty for an unknown file type.
  std::string GetFileExt() const { return FileExtOf(FileType); }
  static std::string FileExtOf(const std::string& fileType);
  bool IsOneFilePerTable() const { return StoreType == "1 Table 1 File"; }
  // The folder the workbooks go to when none is given: "export_tables" of
  // the documents folder.
  static std::string DefaultFolder();
  // The name the page gives a workbook typed without a folder: in folder
  // (DefaultFolder() when empty), not in the program's working folder; a
  // name with a folder stays as it is.
  static std::string FileInFolder(const std::string& file, const std::string& folder);
  // The one workbook of all tables as the run writes it: DestFile with the
  // file type's extension. A name saved without a folder is taken as every
  // file name of a session is, from the working folder.
  std::string GetDestWorkbook() const;
  // A run starts: sheet and file names and the backup of the shared workbook start anew.
  // A run that was never ended gets its workbook written first.
  void BeginRun();
  // Writes the workbook that the items of the run filled (one workbook for
  // all tables); raises when that fails.
  void EndRun(const std::function<void(const std::string&)>& notice, bool itemsFailed) override;

  std::string DestFolder;
  std::string DestFile;
  std::string Encoding;
  std::string FileType;
  std::string StoreType;
  int RecordLimit = 0;

private:
  // The tables of this run, and the sheets (one workbook for all tables) or
  // the file names (a workbook per table) given to them.
  std::vector<std::string> FRunTables;
  std::vector<std::string> FRunSheets;
  std::vector<std::string> FRunFiles;
  // The workbook of the run (one workbook for all tables), from the first
  // item's ConfigItemDest to EndRun.
  std::shared_ptr<TExcelRunBook> FRunBook;
};
