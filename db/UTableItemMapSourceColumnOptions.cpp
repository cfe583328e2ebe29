/*
 * Loads the map column's item names from a session file section, expanding the file name before
 * the file is opened.
 */
#include "UTableItemMapSourceColumnOptions.h"

#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "USourceItemsOptions.h"

void TTableItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  SetItemNames(TSourceItemsOptions::ReadItemList(ini, section, {"SelectedItems", "SelectedTables", "Tables"}));
}
