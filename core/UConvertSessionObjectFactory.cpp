#include "UConvertSessionObjectFactory.h"

#include "UConvertSession.h"
#include "UConvertSessionExecutor.h"
#include "UConvertTypeOptions.h"
#include "UDestSetOptions.h"
#include "UException.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "UItemMapOptions.h"
#include "UOutputer.h"
#include "URttiUtil.h"
#include "USourceOptions.h"

TConvertSessionObjectFactory* ConvertSessionObjectFactory = nullptr;

TConvertSessionObjectFactory& SessionFactory() {
  if (!ConvertSessionObjectFactory) throw Exception("The session object factory has not been created.");
  return *ConvertSessionObjectFactory;
}

TSessionObjectFactory::~TSessionObjectFactory() = default;
TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

void TConvertSessionObjectFactory::AfterConstruction() {
  FFileExts.clear();
  RegisterFileExts();
  FSessionFileSettings.clear();
  RegisterSessionFileSettings();
  RegisterForms();
  FSourceTypeClasses.clear();
  FDestTypeClasses.clear();
  RegisterTypeClasses();
}

void TConvertSessionObjectFactory::RegisterFileExt(const std::string& ext, const std::string& convertType) {
  FFileExts.emplace_back(ext, convertType);
}

void TConvertSessionObjectFactory::RegisterSessionFileSetting(const std::string& convertType,
                                                              const TSessionFileSetting& setting) {
  FSessionFileSettings[convertType] = setting;
}

void TConvertSessionObjectFactory::SetTypeClass(std::map<std::string, TTypeClasses>& registry, const std::string& type,
                                                const std::string& role, const std::string& className) {
  TTypeClasses& list = registry[role];
  for (auto& [t, c] : list)
    if (UUnicode::SameText(t, type)) {
      c = className;
      return;
    }
  list.emplace_back(type, className);
}

std::string TConvertSessionObjectFactory::GetTypeClass(const std::map<std::string, TTypeClasses>& registry,
                                                       const std::string& type, const std::string& role,
                                                       const char* side) {
  const bool source = std::string(side) == "Source";
  const std::string prefix = std::string("TConvertSessionObjectFactory.Get") + side + "TypeClass ";
  const std::string suffix = std::string(" Error ") + (source ? "SourceType" : "DestType") + "/ClassType: " + type + "/" + role;
  auto it = registry.find(role);
  if (it == registry.end()) throw Exception(prefix + "TryGetValue False" + suffix);
  const std::string lookup = UUnicode::SameText(type, "Csv") || UUnicode::SameText(type, "Tsv") ? "Txt" : type;
  for (const auto& [t, c] : it->second)
    if (UUnicode::SameText(t, lookup) && !c.empty()) return c;
  throw Exception(prefix + "Result Empty" + suffix);
}

void TConvertSessionObjectFactory::RegisterSourceTypeClass(const std::string& sourceType, const std::string& role,
                                                           const std::string& className) {
  SetTypeClass(FSourceTypeClasses, sourceType, role, className);
}

void TConvertSessionObjectFactory::RegisterDestTypeClass(const std::string& destType, const std::string& role,
                                                         const std::string& className) {
  SetTypeClass(FDestTypeClasses, destType, role, className);
}

std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& sourceType, const std::string& role) const {
  return GetTypeClass(FSourceTypeClasses, sourceType, role, "Source");
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& destType, const std::string& role) const {
  return GetTypeClass(FDestTypeClasses, destType, role, "Dest");
}

TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(const std::string& convertType) const {
  auto it = FSessionFileSettings.find(convertType);
  return it == FSessionFileSettings.end() ? TSessionFileSetting{} : it->second;
}

std::string TConvertSessionObjectFactory::GetConvertTypeByExt(const std::string& ext) const {
  for (const auto& [e, type] : FFileExts)
    if (UUnicode::SameText(e, ext)) return type;
  return std::string();
}

bool TConvertSessionObjectFactory::IsFileType(const std::string& itemType) {
  static const char* const types[] = {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"};
  for (const char* t : types)
    if (itemType == t) return true;
  return false;
}

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& fileName) {
  const std::string ext = UFileUtil::ExtractFileExt(fileName);
  for (const auto& [e, type] : FFileExts)
    if (e == ext) return true;
  return false;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadSession(const std::string& fileName) {
  // The file is read here, once: the type options, the file type and every
  // option's keys below are answered from this snapshot, so a file replaced
  // while it loads cannot give a session made of two versions.
  const UFileIO::TFileSnapshot snapshot(UFileUtil::ExpandFileName(fileName));
  std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromSessionFile(fileName);
  if (!options)
    options = TConvertTypeOptions::CreateFromConvertType(GetConvertTypeByExt(UFileUtil::ExtractFileExt(fileName)));
  if (options->DestType == "SelectFile") options->DestType = TConvertTypeOptions::ReadFileType(fileName);
  else if (options->DestType == "SelectFileSet") options->DestType = TConvertTypeOptions::ReadFileType(fileName) + "Set";
  std::unique_ptr<TConvertSession> session = NewSession(std::move(options));
  session->LoadFromFile(fileName);
  return session;
}

std::unique_ptr<TConvertSessionExecutor> TConvertSessionObjectFactory::NewExecutor() {
  return std::make_unique<TConvertSessionExecutor>();
}

std::unique_ptr<TConvertOutputer> TConvertSessionObjectFactory::NewOutputer(const std::string& sessionFileName,
                                                                            const std::string& logFileName) {
  (void)sessionFileName;
  auto outputer = std::make_unique<TLogConvertOutputer>();
  outputer->SetLogFile(logFileName);
  return outputer;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(std::unique_ptr<TConvertTypeOptions> options) {
  const std::string convertType = options->ConvertType;
  auto session = std::make_unique<TConvertSession>(std::move(options));
  session->SetFileSetting(GetSessionFileSetting(convertType));
  return session;
}

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions& o) {
  if (o.Is1To1()) return std::make_unique<T1ItemSourceSetOptions>(o.SourceType);
  if (o.IsNTo1()) return std::make_unique<TNItemSourceSetOptions>(RemoveSetSuffix(o.SourceType), "SetTypeNTo1");
  if (o.IsNToN()) return std::make_unique<TNItemSourceSetOptions>(RemoveSetSuffix(o.SourceType), "SetTypeNToN");
  throw Exception("TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " + o.GetText());
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& o) {
  if (o.Is1To1() || o.IsNTo1()) return std::make_unique<T1ItemDestSetOptions>(o.DestType);
  if (o.IsNToN()) return std::make_unique<TNItemDestSetOptions>(RemoveSetSuffix(o.DestType));
  throw Exception("TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: " + o.GetText());
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& o) {
  if (o.Is1To1()) return std::make_unique<T1To1ItemMapOptions>();
  if (o.IsNTo1()) return std::make_unique<TNTo1ItemMapOptions>();
  if (o.IsNToN()) return std::make_unique<TNToNItemMapOptions>(o);
  throw Exception("TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " + o.GetText());
}

std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(const std::string& sourceType) {
  return TRttiUtil::CreateAs<TSourceOptions>(GetQualifiedClassName(GetSourceTypeClass(sourceType, "SourceOptions")));
}

std::unique_ptr<TSourceSetChoiceOptions>
TConvertSessionObjectFactory::NewSourceSetChoiceOptions(const std::string& sourceType) {
  return TRttiUtil::CreateAs<TSourceSetChoiceOptions>(
      GetQualifiedClassName(GetSourceTypeClass(sourceType, "SourceSetChoiceOptions")));
}

std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(const std::string& destType) {
  const std::string name = GetDestTypeClass(destType, "DestOptions");
  std::unique_ptr<TDestOptions> options = name == "FileDestOptions"
                                              ? std::make_unique<TFileDestOptions>(destType)
                                              : TRttiUtil::CreateAs<TDestOptions>(GetQualifiedClassName(name));
  options->CreateDataWriter();
  return options;
}

std::unique_ptr<TFileExportOptions> TConvertSessionObjectFactory::NewFileExportOptions(const std::string& destType) {
  return TRttiUtil::CreateAs<TFileExportOptions>(GetQualifiedClassName(GetDestTypeClass(destType, "FileExportOptions")));
}

std::unique_ptr<TDestSetContainOptions>
TConvertSessionObjectFactory::NewDestSetContainOptions(const std::string& destType) {
  const std::string name = GetDestTypeClass(destType, "DestSetContainOptions");
  if (name == "FolderContainOptions") return std::make_unique<TFolderContainOptions>(destType);
  return TRttiUtil::CreateAs<TDestSetContainOptions>(GetQualifiedClassName(name));
}
