#include "UDataConvertModel.h"

#include "UException.h"
#include "UFormatSettings.h"
#include "UUnicode.h"

bool IsSetType(std::string_view type) { return type.find("Set") != std::string_view::npos; }

std::string RemoveSetSuffix(std::string_view type) {
  const std::size_t p = type.find("Set");
  return p == std::string_view::npos ? std::string() : std::string(type.substr(0, p));
}

std::string GetSetItemsWord(std::string_view sourceType) {
  if (sourceType == "TableSet") return "tables";
  if (sourceType == "MongoCollectionSet") return "collections";
  return "files";
}

std::string JoinList(const std::vector<std::string>& list, char delimiter) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(delimiter);
    out += list[i];
  }
  return out;
}

bool StrToBool(const std::string& text) {
  if (UUnicode::SameText(text, "true")) return true;
  if (UUnicode::SameText(text, "false")) return false;
  int flag;
  if (!TryStrToInt(text, flag)) throw EConvertError("'" + text + "' is not a valid boolean value");
  return flag != 0;
}
