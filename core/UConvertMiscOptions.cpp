/*
 * Saves the error limit and the log file name to an ini section, loads them back and compares them
 * with another model's.
 */
#include "UConvertMiscOptions.h"

#include "IniFile.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"

void TConvertMiscOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
  ini.WriteString(section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  // The fallback differs from the field's initial 0, which means no limit: loading a file without
  // this key switches a limit of 50 on.
  ErrorsToAllow = ini.ReadInteger(section, "ErrorsToAllow", 50);
  LogFile = ini.ReadString(section, "LogFile", "");
}

bool TConvertMiscOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TConvertMiscOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return ErrorsToAllow == o.ErrorsToAllow && LogFile == o.LogFile;
}
