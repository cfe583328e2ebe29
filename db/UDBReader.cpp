#include "UDBReader.h"

#include <filesystem>

#include "USystemUtil.h"
#include "UUnicode.h"

std::string TDBReader::GetDescription() {
  if (Kind != "Table") return "From Query: " + Sql;
  return SchemaName.empty() ? "From Table: " + TableName : "From Table: " + SchemaName + "." + TableName;
}

std::string TDBReader::GetBadFileName() {
  const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/Strovix";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec); // a folder that cannot be made shows when the file is written
  return folder + "/" + UUnicode::LowerCase(TableName) + "_bad.csv";
}
