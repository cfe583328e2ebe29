/*
 * Describes where the result of a run goes, for one item or for many. The single-item set saves
 * and loads its destination's own options. The many-item set stores container settings instead and
 * keeps one destination object, which ConfigItem points at the next item before that item is
 * written. With the folder container, the item gets a file named after it in the shared folder,
 * with the shared encoding and export settings.
 */
#include "UDestSetOptions.h"

#include "IniFile.h"
#include "UConvertSessionObjectFactory.h"
#include "UException.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "URttiUtil.h"
#include "USystemUtil.h"

std::string TDestSetContainOptions::GetSafeItemName(const std::string& name) { return UFileUtil::SafeFileName(name); }

// Folder options.

TDestFolderOptions::TDestFolderOptions() : DestFolder(USystemUtil::GetMyDocumentsFolder() + "/export_tables") {}

void TDestFolderOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestFolder", DestFolder);
  ini.WriteString(section, "Encoding", Encoding);
}

// "DataFolder" is read when "DestFolder" is absent or empty. If neither is there, the
// constructor's default folder is replaced by an empty one, which ConfigItemDest refuses.
void TDestFolderOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  DestFolder = ini.ReadString(section, "DestFolder", "");
  if (DestFolder.empty()) DestFolder = ini.ReadString(section, "DataFolder", "");
  Encoding = ReadEncodingKey(ini, section);
}

bool TDestFolderOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TDestFolderOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return DestFolder == o.DestFolder && Encoding == o.Encoding;
}

// Folder container.

TFolderContainOptions::TFolderContainOptions(const std::string& destType)
    : DestType(destType), FFolderOptions(std::make_unique<TDestFolderOptions>()),
      FExportOptions(SessionFactory().NewFileExportOptions(destType)) {}
TFolderContainOptions::~TFolderContainOptions() = default;

void TFolderContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FFolderOptions->SaveToFile(fileName, section);
  FExportOptions->SaveToFile(fileName, section);
}

void TFolderContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FFolderOptions->LoadFromFile(fileName, section);
  FExportOptions->LoadFromFile(fileName, section);
}

bool TFolderContainOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TFolderContainOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return FFolderOptions->IsEqual(o.FolderOptions()) && FExportOptions->IsEqual(o.ExportOptions());
}

// Folder /out, item EMP and extension csv give /out/EMP.csv when GetSafeItemName leaves the name
// as it is. The dot is added here, so GetFileExt has to return the extension without one.
// SetItemSourceName follows Assign so that the shared settings cannot overwrite the item's
// caption.
void TFolderContainOptions::ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) {
  auto* fileOptions = TRttiUtil::Cast<TFileDestOptions>(&destOptions);
  // An empty folder would put every file in the root folder.
  if (UFileUtil::ExcludeTrailingPathDelimiter(FFolderOptions->DestFolder).empty())
    throw Exception("The destination folder is empty.");
  fileOptions->DestFileOptions().DestFile = UFileUtil::IncludeTrailingPathDelimiter(FFolderOptions->DestFolder) +
                                            GetSafeItemName(items.DestName) + "." + FExportOptions->GetFileExt();
  fileOptions->DestFileOptions().Encoding = FFolderOptions->Encoding;
  fileOptions->ExportOptions().Assign(*FExportOptions);
  fileOptions->ExportOptions().SetItemSourceName(items.SourceCaption);
}

// Destination sets.

TDestSetOptions::TDestSetOptions(const std::string& destType)
    : DestType(destType), FDestOptions(SessionFactory().NewDestOptions(destType)) {}
TDestSetOptions::~TDestSetOptions() = default;

void T1ItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FDestOptions->SaveToFile(fileName, section);
}

// Refresh follows the load so that it works on the loaded values, not the earlier ones.
void T1ItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FDestOptions->LoadFromFile(fileName, section);
  FDestOptions->Refresh();
}

bool T1ItemDestSetOptions::IsEqual(TDataConvertModel& other) {
  auto* o = dynamic_cast<T1ItemDestSetOptions*>(&other);
  return o && FDestOptions->IsEqual(o->DestOptions());
}

// The same type name picks both the item destination, made by the base class, and the container
// that fills it in.
TNItemDestSetOptions::TNItemDestSetOptions(const std::string& itemType)
    : TDestSetOptions(itemType), FContainOptions(SessionFactory().NewDestSetContainOptions(itemType)) {}
TNItemDestSetOptions::~TNItemDestSetOptions() = default;

// FDestOptions is not stored: ConfigItem derives its file name and settings from the container for
// each item.
void TNItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FContainOptions->SaveToFile(fileName, section);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FContainOptions->LoadFromFile(fileName, section);
}

bool TNItemDestSetOptions::IsEqual(TDataConvertModel& other) {
  auto* o = dynamic_cast<TNItemDestSetOptions*>(&other);
  return o && FContainOptions->IsEqual(o->ContainOptions());
}

// Call this before each item is run: the same FDestOptions serves one item after another, and the
// new values replace those of the last item. Refresh comes second because it has to see them.
void TNItemDestSetOptions::ConfigItem(const TReferableItems& items) {
  FContainOptions->ConfigItemDest(*FDestOptions, items);
  FDestOptions->Refresh();
}
