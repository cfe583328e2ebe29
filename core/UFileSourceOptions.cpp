#include "UFileSourceOptions.h"

#include "IniFile.h"
#include "UCoreHooks.h"
#include "UException.h"
#include "UFileDownloader.h"
#include "UFileReader.h"
#include "UFileUtil.h"
#include "ULog.h"
#include "UMyIniFile.h"
#include "UProgressMonitor.h"
#include "URttiUtil.h"
#include "UUnicode.h"

void TFileSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "SourceFile", SourceFile);
  ini.WriteString(section, "SourceUrl", SourceUrl);
}

void TFileSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  std::string file = ini.ReadString(section, "SourceFile", "");
  if (file.empty()) file = ini.ReadString(section, "DataFile", "");
  SetSourceFile(file);
  SourceUrl = ini.ReadString(section, "SourceUrl", "");
  // Without a window nobody can tell whether the local copy is current.
  if (!SourceUrl.empty() && (!TCoreHooks::CallIsGUI() || !UFileUtil::FileExists(SourceFile))) DownloadSourceFile();
}

bool TFileSourceOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TFileSourceOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  if (SetType == "SetType1To1") {
    if (!SourceUrl.empty()) {
      if (SourceUrl != o.SourceUrl) return false;
    } else if (SourceFile != o.SourceFile) {
      return false;
    }
  }
  return TSourceOptions::IsEqual(other);
}

void TFileSourceOptions::ConfigDataReader() {
  TFileReader* reader = TRttiUtil::Cast<TFileReader>(&OriginReader());
  reader->AddFileNameColumn = AddFileNameColumn;
  reader->FileNameWithoutExt = FileNameWithoutExt;
}

void TFileSourceOptions::DetectFieldTypes() {
  TableStruct().SetFieldNames(SelectedNames.Items());
  TableStruct().ReadSourceSampleForFieldTypes(SampleRows);
}

std::string TFileSourceOptions::GetShortName() { return UFileUtil::ExtractFileName(SourceFile); }

void TFileSourceOptions::SetSourceFile(const std::string& name) {
  SourceFile = name;
  ItemName = UFileUtil::ExtractFileBaseName(name);
  Caption = ItemName;
}

void TFileSourceOptions::SetOption(const std::string& name, const std::string& value) {
  if (UUnicode::SameText(name, "url")) SourceUrl = value;
}

std::string TFileSourceOptions::GetOption(const std::string& name) {
  if (UUnicode::SameText(name, "url")) return SourceUrl;
  if (UUnicode::SameText(name, "datafile")) return SourceFile;
  return std::string();
}

void TFileSourceOptions::DownloadSourceFile() {
  TLogger& log = TLog::GetLogger("cmdline");
  log.Info("Start download");
  log.Info("From " + SourceUrl);
  log.Info("To " + SourceFile);
  TFileDownloader downloader;
  TMockProgressMonitor monitor;
  downloader.SetProgressMonitor(&monitor);
  try {
    downloader.Download(SourceUrl, SourceFile);
  } catch (const std::exception& e) {
    log.Info("End download");
    throw Exception(std::string("Download exception: ") + e.what());
  }
  log.Info("End download");
}
