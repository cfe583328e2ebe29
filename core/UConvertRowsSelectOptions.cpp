/*
 * Saves, loads and compares the row selection of a run, whose type decides through IsPart whether
 * the two counts are used.
 */
#include "UConvertRowsSelectOptions.h"

#include "IniFile.h"
#include "UFileUtil.h"
#include "UUnicode.h"

void TConvertRowsSelectOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "LoadRowsType", LoadRowsType);
  ini.WriteInteger(section, "LoadRows", LoadRows);
  ini.WriteInteger(section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(UFileUtil::ExpandFileName(fileName));
  // Missing keys overwrite the fields with defaults, so nothing of an earlier selection survives a
  // load.
  LoadRowsType = ini.ReadString(section, "LoadRowsType", "");
  LoadRows = ini.ReadInteger(section, "LoadRows", 0);
  SkipRows = ini.ReadInteger(section, "SkipRows", 0);
}

bool TConvertRowsSelectOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TConvertRowsSelectOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  // The type is compared exactly as written: "Part" and "part" are unequal here, although IsPart
  // treats them alike.
  return LoadRowsType == o.LoadRowsType && LoadRows == o.LoadRows && SkipRows == o.SkipRows;
}

bool TConvertRowsSelectOptions::IsPart() const { return UUnicode::LowerCase(LoadRowsType) == "part"; }
