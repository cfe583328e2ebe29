#include "UTaskSession.h"

#include <filesystem>

#include "MruList.h"
#include "UFileIO.h"
#include "UFileUtil.h"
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
  // Through a symbolic link the backup is of the file it leads to, beside that file.
  const std::string target = UFileIO::FinalTarget(fileName);
  if (UFileUtil::FileExists(target)) {
    // A failed backup must not stop the save.
    std::error_code ec;
    std::filesystem::copy_file(target, target + ".bak", std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) TLog::Global().Debug("Cannot back up " + fileName + ": " + ec.message());
  }
  FRecentList->AddString(fileName);
}

void TTaskSession::LoadFromFile(const std::string& fileName) {
  FFileName = fileName;
  FRecentList->AddString(fileName);
}

bool TTaskSession::IsChanged() {
  if (FFileName.empty()) return true;
  std::unique_ptr<TTaskSession> blank = CreateBlank();
  blank->LoadFromFile(FFileName);
  return !blank->IsEqual(*this);
}

std::string TTaskSession::GetTitle() { return FFileName.empty() ? GetDescription() : FFileName; }
