#include "UTableItemMapSourceColumnOptions.h"

#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "USourceItemsOptions.h"

void TTableItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  std::vector<std::string> names;
  for (const char* key : {"SelectedItems", "SelectedTables", "Tables"}) {
    names = TSourceItemsOptions::SplitDelimitedText(ini.ReadString(section, key, ""));
    if (!names.empty()) break;
  }
  SetItemNames(names);
}
