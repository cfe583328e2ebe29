/*
 * Does the bookkeeping shared by sessions: the current file name, the recent-files list and the
 * file dialog settings. The save and load methods here transfer no session content.
 */
#include "UTaskSession.h"

#include "MruList.h"
#include "UFileIO.h"
#include "ULog.h"

TTaskSession::TTaskSession() : FRecentList(std::make_unique<TMruList>()) {}
TTaskSession::~TTaskSession() = default;

void TTaskSession::SetFileSetting(const TSessionFileSetting& setting) {
  FRecentList->SetSubKey("Software\\Korvali\\Strovix\\" + setting.RegistryKey);
  FFilter = setting.Filter;
  FDefaultExt = setting.DefaultExt;
  FSection = setting.Section;
}

void TTaskSession::SaveToFile(const std::string& fileName) {
  FFileName = fileName;
  // A failed backup must not stop the save. Like the session file, its
  // backup holds the logon's password.
  const UFileIO::TBackup b = UFileIO::KeepBackup(fileName, UFileIO::TBackupKind::Copy, 0600);
  if (b.Error) TLog::Global().Debug("Cannot back up " + fileName + ": " + UFileIO::ErrorText(b.Error));
  FRecentList->AddString(fileName);
}

void TTaskSession::LoadFromFile(const std::string& fileName) {
  FFileName = fileName;
  FRecentList->AddString(fileName);
}

bool TTaskSession::IsChanged() {
  if (FFileName.empty()) return true;
  // The file is loaded into a fresh session and compared with this one, so changes made on disk
  // count too. A session without a file name always counts as changed.
  std::unique_ptr<TTaskSession> blank = CreateBlank();
  blank->LoadFromFile(FFileName);
  return !blank->IsEqual(*this);
}

std::string TTaskSession::GetTitle() { return FFileName.empty() ? GetDescription() : FFileName; }
