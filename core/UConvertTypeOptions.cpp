#include "UConvertTypeOptions.h"

#include "IniFile.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "UUnicode.h"

namespace {
void SplitConvertType(const std::string& convertType, std::string& source, std::string& dest) {
  const std::size_t p = convertType.find("To");
  if (p == std::string::npos) {
    source.clear();
    dest.clear();
    return;
  }
  source = convertType.substr(0, p);
  dest = convertType.substr(p + 2);
}
} // namespace

void TConvertTypeOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "ConvertType", ConvertType);
  ini.WriteString(section, "SourceType", SourceType);
  ini.WriteString(section, "DestType", DestType);
  ini.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  ConvertType = ini.ReadString(section, "ConvertType", "");
  SourceType = ini.ReadString(section, "SourceType", "");
  DestType = ini.ReadString(section, "DestType", "");
  SourceStoreType = ini.ReadString(section, "SourceStoreType", "");
}

bool TConvertTypeOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TConvertTypeOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return ConvertType == o.ConvertType && SourceType == o.SourceType && DestType == o.DestType &&
         SourceStoreType == o.SourceStoreType;
}

std::string TConvertTypeOptions::GetText() const {
  return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
         ", SourceStoreType: " + SourceStoreType;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromConvertType(const std::string& convertType) {
  auto o = std::make_unique<TConvertTypeOptions>();
  o->ConvertType = convertType;
  SplitConvertType(convertType, o->SourceType, o->DestType);
  return o;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromSessionFile(const std::string& fileName) {
  const std::string section = GetSessionSection(fileName);
  if (section.empty()) return nullptr;
  auto o = std::make_unique<TConvertTypeOptions>();
  o->LoadFromFile(fileName, section);
  if (o->SourceType.empty() || o->DestType.empty()) return nullptr;
  return o;
}

std::string TConvertTypeOptions::ReadFileType(const std::string& fileName) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  std::string type = ini.ReadString("Unload", "DestType", "");
  if (type.empty() || type == "SelectFile") type = ini.ReadString("Unload", "FileType", "");
  if (UUnicode::UpperCase(type) == "CSV") type = "Txt";
  return type;
}

std::string TConvertTypeOptions::GetSessionSection(const std::string& fileName) {
  std::string text;
  try {
    text = UUnicode::LowerCase(UFileUtil::LoadStringFromFile(fileName));
  } catch (const std::exception&) {
    return std::string();
  }
  static const char* const kinds[][2] = {
      {"[load]", "Load"}, {"[unload]", "Unload"}, {"[import]", "Import"}, {"[export]", "Export"}, {"[convert]", "Convert"}};
  for (const auto& k : kinds)
    if (text.find(k[0]) != std::string::npos) return k[1];
  return std::string();
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateCopy(const TConvertTypeOptions& source) {
  auto o = std::make_unique<TConvertTypeOptions>();
  o->ConvertType = source.ConvertType;
  o->SourceType = source.SourceType;
  o->DestType = source.DestType;
  o->SourceStoreType = source.SourceStoreType;
  if (o->SourceType.empty() || o->DestType.empty()) {
    std::string s, d;
    SplitConvertType(o->ConvertType, s, d);
    if (o->SourceType.empty()) o->SourceType = s;
    if (o->DestType.empty()) o->DestType = d;
  }
  return o;
}

namespace {
TConvertTypeOptions& CurrentOptions() {
  static TConvertTypeOptions current;
  return current;
}
} // namespace

const TConvertTypeOptions& TConvertTypeOptions::Current() { return CurrentOptions(); }

void TConvertTypeOptions::SetCurrent(const TConvertTypeOptions& options) {
  TConvertTypeOptions& current = CurrentOptions();
  current.ConvertType = options.ConvertType;
  current.SourceType = options.SourceType;
  current.DestType = options.DestType;
  current.SourceStoreType = options.SourceStoreType;
}
