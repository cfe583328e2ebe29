#include "UExcelExportOptions.h"

#include "IniFile.h"
#include "UDirectExcelWriter.h"
#include "UExcelRunBook.h"
#include "UExcelUtil.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "URttiUtil.h"
#include "UTableStruct.h"

void TExcelExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "SheetName", SheetName);
  ini.WriteString(section, "SaveType", SaveType);
  ini.WriteInteger(section, "RecordLimit", RecordLimit);
  ini.WriteString(section, "ReplaceExistFile", ReplaceExistFile ? "-1" : "0");
}

void TExcelExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  SheetName = ini.ReadString(section, "SheetName", "");
  SaveType = ini.ReadString(section, "SaveType", "");
  RecordLimit = ini.ReadInteger(section, "RecordLimit", 65536);
  ReplaceExistFile = StrToBool(ini.ReadString(section, "ReplaceExistFile", "0"));
}

bool TExcelExportOptions::IsEqual(TDataConvertModel& other) {
  auto& o = dynamic_cast<TExcelExportOptions&>(other);
  return SheetName == o.SheetName && SaveType == o.SaveType && RecordLimit == o.RecordLimit &&
         ReplaceExistFile == o.ReplaceExistFile;
}

void TExcelExportOptions::Assign(TFileExportOptions& other) {
  auto* o = TRttiUtil::Cast<TExcelExportOptions>(&other);
  SheetName = o->SheetName;
  SaveType = o->SaveType;
  RecordLimit = o->RecordLimit;
  ReplaceExistFile = o->ReplaceExistFile;
}

void TExcelExportOptions::CreateDataWriter() {
  FWriter.reset();
  FWriter = std::make_unique<TDirectExcelWriter>();
}

std::string TExcelExportOptions::WrittenFileName(const std::string& destFile) {
  // A name that chooses no workbook's form ("x6c", "x6c.2024", a session
  // edited by hand) is written as the page names it, in its default form.
  return destFile.empty() ? destFile : UExcelUtil::WorkbookFileName(destFile, DefaultFileExt);
}

int TExcelExportOptions::ReadAheadRows(const std::string& writtenFile) {
  // Told by the name before the workbook opens: a new file takes the form its
  // name gives, as the pages' limits do. An existing file keeps its own form,
  // which only the depth of the read would miss. Measured with rows of 1,000
  // per fetch and ten columns: the sheet of 65,536 rows going to its spool
  // pauses the record loop for 20-25 ms, and the reader waited for room at
  // nearly every break (0.15-0.2 s of a two-second export) with the source's
  // own 12,288 rows; with this many, 0.07 s, for 7 MB more.
  return UExcelUtil::IsExcel2007File(writtenFile) ? 0 : XlsReadAheadRows;
}

TDirectExcelWriter* TExcelExportOptions::ExcelWriter() const { return TRttiUtil::Cast<TDirectExcelWriter>(FWriter.get()); }

void TExcelExportOptions::ConfigDataWriter() {
  TDirectExcelWriter* writer = ExcelWriter();
  if (!writer) throw Exception("TExcelExportOptions.ConfigDataWriter: no writer");
  // A session names the sheet as it was saved or edited by hand: a name the
  // spreadsheet program refuses is made safe as a table's name is. No name
  // at all is left to the writer, which takes the source's.
  writer->SetSheetName(SheetName.empty() ? SheetName : UExcelUtil::SafeSheetName(SheetName));
  writer->SetRecordsPerSheet(RecordLimit);
  writer->SetSaveType(SaveType);
  writer->SetRunBook(RunBook);
  // The name the run writes, date placeholders filled, decides whether there
  // is a file to keep.
  writer->BackupName.clear();
  if (!SkipBackup && UFileUtil::FileExists(writer->ActualFileName)) writer->BackupFile(ReplaceExistFile);
  // The items of one workbook share the backup the first of them asked for,
  // which the run's write of the workbook makes.
  if (RunBook) {
    if (SkipBackup) writer->BackupName = RunBook->BackupName;
    else RunBook->BackupName = writer->BackupName;
  }
  writer->FieldNames = TableStruct().FieldNames.Items();
}
