#include "UExcelWriter.h"

#include <optional>
#include <utility>

#include "UDBUtil.h"
#include "UException.h"
#include "UExcelUtil.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "UUnicode.h"
#include "XLSBook.h"

namespace {
constexpr int SheetNameBaseLength = 28;
} // namespace

void TExcelWriter::SetSheetName(const std::string& name) {
  FBaseSheetName = UExcelUtil::CutName(name, SheetNameBaseLength);
  FCurrentSheetName = FBaseSheetName;
  FSheetCounter = 1;
}

void TExcelWriter::BackupFile(bool replaceExisting) {
  // A workbook is never written in place: the previous one stays at its name
  // until the new one is complete and renamed over it, and becomes its
  // backup's second name then (UFileIO::TBackupOnReplace), whatever the run
  // does with it.
  BackupName = UFileIO::BackupNameOf(ActualFileName);
  FReplaceFile = replaceExisting;
  FBackupNotice.clear();
  bool byCopy = false;
  const int error = UFileIO::CheckBackup(ActualFileName, byCopy);
  // Another user's file is kept by a copy, which costs what the file holds:
  // only a workbook, as its own records tell, so that a file that claims
  // gigabytes is refused before it costs them.
  if (byCopy) TXLSBook::RefuseNonWorkbook(ActualFileName);
  // What holds the backup's name and cannot be replaced would fail the save
  // after the last row. Another user's file in a shared folder, which we
  // cannot remove either, must not stop every save of our workbook: it is
  // saved without a backup, and the run says so. Anything else there (a
  // folder) is ours to clear: the item stops before its first row.
  if (error && error != EPERM)
    throw Exception("Can not back up \"" + ActualFileName + "\" to \"" + BackupName + "\": " + UFileIO::ErrorText(error));
  if (error) {
    FBackupNotice = "\"" + ActualFileName + "\" is saved without a backup: \"" + BackupName +
                    "\" can not be replaced (" + UFileIO::ErrorText(error) + ").";
    BackupName.clear();
  }
}

void TExcelWriter::WriteKeepingBackup(const std::string& fileName, std::string& backupName,
                                      const std::function<void()>& write,
                                      const std::function<std::string(const std::string&)>& failure) {
  std::optional<UFileIO::TBackupOnReplace> backup;
  if (!backupName.empty()) backup.emplace(fileName);
  try {
    write();
  } catch (const std::exception& e) {
    backupName.clear();
    if (!backup || !backup->Backup().Error) throw Exception(failure(e.what()));
    const UFileIO::TBackup& b = backup->Backup();
    throw Exception(failure("Can not back up \"" + b.Target + "\" to \"" + b.Name + "\": " + UFileIO::ErrorText(b.Error)));
  }
  if (backup && !backup->Backup().Made) backupName.clear();
}

void TExcelWriter::BeforeWork() {
  if (!FBackupNotice.empty()) Notify(std::exchange(FBackupNotice, std::string()));
  // No sheet named: the table's name, as the page proposes it.
  if (FBaseSheetName.empty()) SetSheetName(UExcelUtil::SafeSheetName(TableName));
  ForceFileDir();
  if (UExcelUtil::IsXlsbFile(ActualFileName))
    throw Exception("Can not write \"" + ActualFileName +
                    "\": Excel binary workbooks (.xlsb) are not supported, please use .xlsx or .xls.");
  // The field types by column position, so the per-cell lookup is an index.
  FColumnTypes.clear();
  for (const std::string& column : SourceColumns) {
    auto it = FieldTypes.find(column);
    FColumnTypes.push_back(it == FieldTypes.end() ? TFieldType::ftUnknown : it->second);
  }
  FFieldTypesKnown = !FieldTypes.empty();
  FNewFile = FReplaceFile || !UFileUtil::FileExists(ActualFileName);
  FAppending = false;
  OpenWorkbook();
  try {
    // The form actually held decides the limits: an existing file keeps its
    // own form whatever its name says.
    if (IsXlsForm() && static_cast<int>(FieldNames.size()) > UExcelUtil::XlsMaxFields)
      throw Exception("Field count is more then Xls file max column count 255, please try Xlsx (Excel 2007) format.");
    const int maxRows = MaxRows();
    if (FRecordsPerSheet <= 0 || FRecordsPerSheet > maxRows) FRecordsPerSheet = maxRows;
    // A one-row sheet would hold only its header and never a record.
    if (FRecordsPerSheet < 2) FRecordsPerSheet = 2;
    if (FNewFile) {
      DeleteAllSheets();
      AddSheet();
    } else if (UUnicode::AsciiLowerCase(FSaveType) == "replace") {
      DeleteSheet();
      AddSheet();
    } else {
      FAppending = true;
      PrepareAppend();
    }
    FNeedNewSheet = false;
    SelectSheet();
    // An appended sheet that is already full continues on the next sheet.
    if (FRowCounter >= FRecordsPerSheet) FNeedNewSheet = true;
  } catch (...) {
    CloseWorkbook();
    throw;
  }
}

void TExcelWriter::AfterWork() {
  FinishSheet();
  SaveWorkbook();
}

void TExcelWriter::SetValue(int i, const std::string& text) {
  StartValue();
  WriteCell(i, text);
}

bool TExcelWriter::SetNumber(int i, double value, bool integer) {
  StartValue();
  return WriteNumber(i, value, integer);
}

void TExcelWriter::StartValue() {
  // The first value of a record after a full sheet opens the next one.
  if (!FNeedNewSheet) return;
  NextSheet();
  FNeedNewSheet = false;
}

void TExcelWriter::Write() {
  FinishRow();
  ++FRowCounter;
  if (FRowCounter >= FRecordsPerSheet) FNeedNewSheet = true;
}

// The record stays on the row counter's row until Write: the next record
// takes the same row, and cells left there would mix into it.
void TExcelWriter::DiscardRecord() { DiscardRow(); }

void TExcelWriter::NextSheet() {
  for (;;) {
    FinishSheet();
    ++FSheetCounter;
    FCurrentSheetName = UExcelUtil::ContinuationSheetName(FBaseSheetName, FSheetCounter);
    if (!FAppending) {
      // A continuation sheet left from an earlier run is replaced in its place.
      DeleteSheet();
      AddSheet();
      SelectSheet();
      return;
    }
    // Appending keeps what an earlier run put on its continuation sheets: the
    // records go after them, on the first one that has room.
    PrepareAppend();
    SelectSheet();
    if (FRowCounter < FRecordsPerSheet) return;
  }
}

namespace UExcelWriterUtil {
bool HasTooManyDigits(const std::string& text) {
  // Significant digits: from the first non-zero digit to the last digit,
  // zeros that only pad the fraction not counted (1.500000000000000 is exact).
  std::size_t end = text.find_first_of("eE");
  if (end == std::string::npos) end = text.size();
  if (text.find('.') < end)
    while (end > 0 && (text[end - 1] == '0' || text[end - 1] == '.')) {
      const bool point = text[end - 1] == '.';
      --end;
      if (point) break;
    }
  int digits = 0;
  bool leading = true;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits > 15;
}
} // namespace UExcelWriterUtil
