#include "UExcelObject.h"

bool TExcelObject::IsSheetEmpty(int i) {
  auto it = RowCounts.find(SheetNames[i]);
  return it == RowCounts.end() || it->second == 0;
}

void TExcelObject::Open(const std::string& fileName) {
  RowCounts.clear();
  Headers.clear();
  SheetNames.Clear();
  TotalRows = 0;
  FileName = fileName;
  OpenFile();
  LoadSummary();
}

void TExcelObject::LoadSummary() {
  LoadSheetNames();
  AfterLoadSheetNames();
  for (int i = 0; i < SheetNames.Count(); ++i) RowCounts[SheetNames[i]] = GetSheetRowCount(i);
  for (int i = 0; i < SheetNames.Count(); ++i) Headers[SheetNames[i]] = GetSheetHeader(i);
  for (int i = SheetNames.Count() - 1; i >= 0; --i)
    if (IsSheetEmpty(i)) SheetNames.Delete(i);
  TotalRows = 0;
  for (const std::string& name : SheetNames) TotalRows += RowCounts[name];
}
