/*
 * Saves, loads and compares the table name of a one-table source; a second key is read only when
 * the first gives an empty text.
 */
#include "USourceTableOptions.h"

#include "IniFile.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"

void TSourceTableOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "SourceTable", Table);
}

void TSourceTableOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  Table = ini.ReadString(section, "SourceTable", "");
  if (Table.empty()) Table = ini.ReadString(section, "Table", "");
}

bool TSourceTableOptions::IsEqual(TDataConvertModel& other) {
  auto* o = dynamic_cast<TSourceTableOptions*>(&other);
  return o && Table == o->Table;
}
