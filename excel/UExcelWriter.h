#pragma once
// The engine's record destination for workbooks: where the header row goes,
// when a sheet is full and a continuation sheet begins, how values become
// typed cells. The sheet work itself is left to a subclass over a workbook.
#include <functional>
#include <string>
#include <vector>

#include "UFieldType.h"
#include "UFileWriter.h"

class TExcelWriter : public TFileWriter {
public:
  void BeforeWork() override;
  void AfterWork() override;
  void SetValue(int i, const std::string& text) override;
  bool SetNumber(int i, double value, bool integer) override;
  void Write() override;
  void DiscardRecord() override;

  // The configured name cut to 28 characters, so that continuation names fit.
  void SetSheetName(const std::string& name);
  void SetRecordsPerSheet(int n) { FRecordsPerSheet = n; }
  void SetSaveType(const std::string& saveType) { FSaveType = saveType; }
  // Before the run, when the destination exists: the previous file is to be
  // kept under the backup name (the name with ".bak" appended, BackupName);
  // with replaceExisting the run then makes a new workbook in place of the
  // file, else it updates the workbook. The file itself stays at its name
  // until the run's workbook replaces it, and the backup is made only then:
  // a run that replaces nothing leaves an older backup as it was. A backup
  // that cannot be made fails the save, before the destination is touched.
  // Told here, before the rows: another user's file that is no workbook is
  // refused (its backup would be a copy); a backup's name that cannot be
  // replaced leaves the save without a backup, which the run's first notice
  // says.
  void BackupFile(bool replaceExisting);
  // Runs write, which replaces fileName; with a backupName the file it
  // replaces is kept there as it does (UFileIO::TBackupOnReplace), and
  // backupName is cleared where none was made. A failed write raises
  // failure(its error), the backup's own error where the backup failed.
  static void WriteKeepingBackup(const std::string& fileName, std::string& backupName, const std::function<void()>& write,
                                 const std::function<std::string(const std::string&)>& failure);

  const std::string& CurrentSheetName() const { return FCurrentSheetName; }
  int RecordsPerSheet() const { return FRecordsPerSheet; }
  bool IsNewFile() const { return FNewFile; }

protected:
  virtual void PrepareAppend() = 0;
  virtual void DeleteSheet() = 0;
  virtual void AddSheet() = 0;
  virtual void DeleteAllSheets() {}
  virtual void SelectSheet() = 0;
  virtual void WriteCell(int col, const std::string& text) = 0;
  // The value as a number (see SetNumber); false when the text should go.
  virtual bool WriteNumber(int col, double value, bool integer) {
    (void)col;
    (void)value;
    (void)integer;
    return false;
  }
  virtual void FinishRow() = 0;
  // Removes the cells the current record put into its row (the row counter's).
  virtual void DiscardRow() = 0;
  virtual void OpenWorkbook() = 0;
  virtual void SaveWorkbook() = 0;
  // The rows a sheet of the workbook as opened can hold; 0 before opening.
  virtual int MaxRows() = 0;
  // Whether the workbook as opened is held in XLS form.
  virtual bool IsXlsForm() = 0;
  // Frees the workbook without writing it (a run that failed).
  virtual void CloseWorkbook() = 0;
  // The sheet the records went to is done with: the run moves on to the
  // next sheet, or its records have ended.
  virtual void FinishSheet() {}

  void NextSheet();
  // Opens the next sheet when the one before is full.
  void StartValue();
  // The field type of column i, or ftUnknown when none is known.
  TFieldType ColumnType(int i) const { return i < static_cast<int>(FColumnTypes.size()) ? FColumnTypes[static_cast<std::size_t>(i)] : TFieldType::ftUnknown; }

  std::string FBaseSheetName;
  std::string FCurrentSheetName;
  int FSheetCounter = 1;
  int FRecordsPerSheet = 0;
  std::string FSaveType;
  bool FNewFile = false;    // a new workbook: no file, or one replaced whole
  bool FReplaceFile = false; // the existing file is replaced, not updated
  bool FNeedNewSheet = false;
  bool FAppending = false; // an existing workbook, records added after its rows
  bool FFieldTypesKnown = false;
  int FRowCounter = 0;
  std::string FBackupNotice; // why the save goes without a backup

private:
  std::vector<TFieldType> FColumnTypes; // per source column position
};

namespace UExcelWriterUtil {
// Whether the text of a BIGINT or DECIMAL value has more significant digits
// than a double holds exactly (15).
bool HasTooManyDigits(const std::string& text);
} // namespace UExcelWriterUtil
