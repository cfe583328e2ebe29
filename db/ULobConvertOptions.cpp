/*
 * Moves the two LOB export flags to and from an ini section, and compares or copies them field by
 * field.
 */
#include "ULobConvertOptions.h"

#include "IniFile.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"

void TLobConvertOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteBool(section, "ExportBlob", ExportBlob);
  ini.WriteBool(section, "ExportClob", ExportClob);
}

void TLobConvertOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  // A missing entry reads as false, also for ExportClob, which starts as true in a new object.
  ExportBlob = ini.ReadBool(section, "ExportBlob", false);
  ExportClob = ini.ReadBool(section, "ExportClob", false);
}

bool TLobConvertOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TLobConvertOptions*>(&other);
  // A model of another type is unequal, not an error.
  if (!p) return false;
  auto& o = *p;
  return ExportClob == o.ExportClob && ExportBlob == o.ExportBlob;
}

void TLobConvertOptions::Assign(const TLobConvertOptions& other) {
  ExportClob = other.ExportClob;
  ExportBlob = other.ExportBlob;
}
