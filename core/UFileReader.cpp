#include "UFileReader.h"

#include "UFileUtil.h"

int TFileReader::GetColumnCount() { return static_cast<int>(ColumnNames.size()) + (AddFileNameColumn ? 1 : 0); }

std::string TFileReader::GetColumnName(int i) {
  return IsFileNameColumn(i) ? std::string("FileName") : ColumnNames.at(static_cast<std::size_t>(i));
}

const std::string& TFileReader::GetValue(int i) {
  if (!IsFileNameColumn(i)) return GetFileValue(i);
  FFileNameValue = FileNameWithoutExt ? UFileUtil::ExtractFileBaseName(FileName) : UFileUtil::ExtractFileName(FileName);
  return FFileNameValue;
}

std::string TFileReader::GetBadFileName() {
  const std::string ext = UFileUtil::ExtractFileExt(FileName);
  const bool asCsv = ext == ".txt" || ext == ".xls" || ext == ".xlsx";
  return UFileUtil::RemoveFileExt(FileName) + "_bad" + (asCsv ? ".csv" : ".txt");
}
