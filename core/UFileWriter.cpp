#include "UFileWriter.h"

#include "UDBUtil.h"
#include "UDestOptions.h"
#include "UFileUtil.h"
#include "UTableStruct.h"

void TFileWriter::InitBySourceTableStruct(TTableStruct& tableStruct) {
  TableName = tableStruct.TableName;
  if (FieldNames.empty()) FieldNames = tableStruct.FieldNames.Items();
  SourceColumns = tableStruct.FieldNames.Items();
  FieldTypes.clear();
  for (const auto& [name, type] : tableStruct.FieldTypes)
    if (!name.empty()) FieldTypes.emplace(name, type);
}

void TFileWriter::SetDestOptions(TDestOptions* options) {
  DestOptions = options;
  if (options) FieldNames = options->FieldNames.Items();
}

void TFileWriter::SetFileName(const std::string& fileName) {
  FileName = fileName;
  ActualFileName = UDBUtil::ReplaceDateTimePlaceholders(fileName);
}

void TFileWriter::ForceFileDir() {
  const std::string folder = UFileUtil::ExtractFilePath(ActualFileName);
  if (!folder.empty()) UFileUtil::CreateDirs(UFileUtil::ExcludeTrailingPathDelimiter(folder));
}
