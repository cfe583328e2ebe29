#include "UExcelDestSetContainOptions.h"

#include <algorithm>

#include "IniFile.h"
#include "UExcelExportOptions.h"
#include "UExcelRunBook.h"
#include "UExcelUtil.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "URttiUtil.h"
#include "USystemUtil.h"

TExcelDestSetContainOptions::TExcelDestSetContainOptions()
    : DestFolder(DefaultFolder()), StoreType("1 Table 1 File") {}
TExcelDestSetContainOptions::~TExcelDestSetContainOptions() = default;

void TExcelDestSetContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestFolder", DestFolder);
  ini.WriteString(section, "DestFile", DestFile);
  ini.WriteString(section, "Encoding", Encoding);
  ini.WriteString(section, "FileType", FileType);
  ini.WriteString(section, "StoreType", StoreType);
  ini.WriteInteger(section, "RecordLimit", RecordLimit);
}

void TExcelDestSetContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  // The folder, the file and the encoding with their older keys, as the
  // folder and file destinations read them.
  TDestFolderOptions folder;
  folder.LoadFromFile(fileName, section);
  DestFolder = folder.DestFolder;
  Encoding = folder.Encoding;
  TDestFileOptions file;
  file.LoadFromFile(fileName, section);
  DestFile = file.DestFile;
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  FileType = ini.ReadString(section, "FileType", "");
  StoreType = ini.ReadString(section, "StoreType", "");
  RecordLimit = ini.ReadInteger(section, "RecordLimit", 65536);
}

bool TExcelDestSetContainOptions::IsEqual(TDataConvertModel& other) {
  auto& o = dynamic_cast<TExcelDestSetContainOptions&>(other);
  if (Encoding != o.Encoding || FileType != o.FileType || StoreType != o.StoreType || RecordLimit != o.RecordLimit)
    return false;
  return IsOneFilePerTable() ? DestFolder == o.DestFolder : DestFile == o.DestFile;
}

std::string TExcelDestSetContainOptions::GetDestPath() {
  // The whole path of the workbook, as the summary shows it.
  return IsOneFilePerTable() ? DestFolder : UFileUtil::ExpandFileName(GetDestWorkbook());
}

std::string TExcelDestSetContainOptions::DefaultFolder() {
  return USystemUtil::GetMyDocumentsFolder() + "/export_tables";
}

std::string TExcelDestSetContainOptions::FileInFolder(const std::string& file, const std::string& folder) {
  // A program started from a desktop launcher works in "/" or the home folder:
  // a bare name would land there, out of the user's sight.
  if (file.empty() || !UFileUtil::ExtractFilePath(file).empty()) return file;
  return UFileUtil::IncludeTrailingPathDelimiter(folder.empty() ? DefaultFolder() : folder) + file;
}

std::string TExcelDestSetContainOptions::GetDestWorkbook() const {
  // The file type decides the form: a session saved with a name of no
  // extension (or of the other form) is written as the type says.
  const std::string ext = GetFileExt();
  return ext.empty() || DestFile.empty() ? DestFile : UExcelUtil::FileNameOfForm(DestFile, ext);
}

std::string TExcelDestSetContainOptions::FileExtOf(const std::string& fileType) {
  if (fileType == "Xls (Excel)") return "xls";
  if (fileType == "Xlsx (Excel 2007)") return "xlsx";
  return {};
}

void TExcelDestSetContainOptions::BeginRun() {
  FRunTables.clear();
  FRunSheets.clear();
  FRunFiles.clear();
  if (std::shared_ptr<TExcelRunBook> book = std::move(FRunBook)) book->Write(nullptr);
}

void TExcelDestSetContainOptions::EndRun(const std::function<void(const std::string&)>& notice, bool itemsFailed) {
  FRunTables.clear();
  FRunSheets.clear();
  FRunFiles.clear();
  std::shared_ptr<TExcelRunBook> book = std::move(FRunBook);
  if (!book) return;
  // The workbook written after items failed mixes this run's sheets with
  // sheets no item of the run wrote (a failed table's among them): the user
  // is told which hold older data.
  const std::vector<std::string> before = itemsFailed ? book->SheetsFromBefore() : std::vector<std::string>();
  const std::string file = book->FileName();
  book->Write(notice);
  if (before.empty() || !notice) return;
  std::string names;
  for (const std::string& name : before) names += (names.empty() ? "" : ", ") + name;
  notice("Items failed: \"" + file + "\" holds this run's data only in the sheets of the items that succeeded; " +
         "these sheets keep their older data: " + names + ".");
}

void TExcelDestSetContainOptions::ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) {
  auto* fileOptions = TRttiUtil::Cast<TFileDestOptions>(&destOptions);
  auto* excel = TRttiUtil::Cast<TExcelExportOptions>(&fileOptions->ExportOptions());
  const std::string& table = items.SourceCaption;
  if (IsOneFilePerTable()) {
    // As below: a table met again means a new run over the same tables.
    if (std::find(FRunTables.begin(), FRunTables.end(), table) != FRunTables.end()) BeginRun();
    excel->SheetName = UExcelUtil::SafeSheetName(table);
    // Tables whose names differ only in folder separators ("a/b" and "a_b")
    // would write one file, the later replacing the earlier: the later gets
    // a name of its own, which its "To File" line tells.
    const std::string file = UExcelUtil::UniqueFileName(GetSafeItemName(items.DestName), "." + GetFileExt(), FRunFiles);
    FRunTables.push_back(table);
    FRunFiles.push_back(file);
    fileOptions->DestFileOptions().DestFile = UFileUtil::IncludeTrailingPathDelimiter(DestFolder) + file;
    excel->ReplaceExistFile = true;
    excel->SkipBackup = false;
    excel->RunBook = nullptr;
    destOptions.WrittenAtRunEnd = false;
  } else {
    // A table met again means a new run over the same tables.
    if (std::find(FRunTables.begin(), FRunTables.end(), table) != FRunTables.end()) BeginRun();
    // Tables whose names differ only in forbidden characters or beyond the
    // name's length would share one sheet and overwrite each other.
    const std::string sheet = UExcelUtil::UniqueSheetName(
        UExcelUtil::CutName(UExcelUtil::SafeSheetName(table), 28), FRunSheets);
    excel->SheetName = sheet;
    fileOptions->DestFileOptions().DestFile = GetDestWorkbook();
    excel->ReplaceExistFile = false;
    // The file stays as the run found it until the run's end writes it once,
    // keeping that original as the backup: the first item asks for it.
    excel->SkipBackup = !FRunTables.empty();
    FRunTables.push_back(table);
    FRunSheets.push_back(sheet);
    // The items share the workbook in memory; the run writes it once, when it
    // ends, so an item costs its own sheet whatever the items before wrote.
    if (!FRunBook) FRunBook = std::make_shared<TExcelRunBook>();
    excel->RunBook = FRunBook;
    destOptions.WrittenAtRunEnd = true;
  }
  excel->SaveType = "Replace";
  excel->RecordLimit = RecordLimit;
  fileOptions->DestFileOptions().Encoding = Encoding;
}
