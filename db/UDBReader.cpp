#include "UDBReader.h"

#include <filesystem>

#include "UFileUtil.h"
#include "UStringUtil.h"
#include "USystemUtil.h"
#include "UUnicode.h"

std::string TDBReader::GetDescription() {
  if (Kind != "Table") return "From Query: " + Sql;
  // The names are one line of the log whatever they hold.
  const std::string table = UStringUtil::EscapeControlChars(TableName, false);
  return SchemaName.empty() ? "From Table: " + table
                            : "From Table: " + UStringUtil::EscapeControlChars(SchemaName, false) + "." + table;
}

std::string TDBReader::GetBadFileName() {
  const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/Strovix";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec); // a folder that cannot be made shows when the file is written
  // The table's name is the server's, whatever it holds: its folder
  // separators must not lead the file out of the folder.
  return folder + "/" + UFileUtil::SafeFileName(UUnicode::LowerCase(TableName)) + "_bad.csv";
}
