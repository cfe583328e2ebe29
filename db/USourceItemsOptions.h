#pragma once
#include <initializer_list>
#include <vector>

#include "UDataConvertModel.h"
#include "UStringList.h"

class TIniFile;

// The chosen items (tables) of a many-table source.
class TSourceItemsOptions : public TDataConvertModel {
public:
  // "SelectedItems" as comma-delimited text.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "SelectedItems", else "Tables", else "Collections", else "TableMaps".
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void SetItems(const std::vector<std::string>& items) { Items.Assign(items); }

  // "flag#name|flag#name...": the names whose flag is true, in order. A flag
  // that is not a boolean text raises a conversion error, a piece without "#"
  // an index error; an empty text gives no names.
  static std::vector<std::string> ParseTableMaps(const std::string& text);
  // The platform's delimited form: items joined by ",", an item holding a
  // blank, a comma, a double quote or a control character written in double
  // quotes with its quotes doubled.
  static std::string DelimitedText(const std::vector<std::string>& items);
  // Reads that form back; unquoted blanks separate items too.
  static std::vector<std::string> SplitDelimitedText(const std::string& text);
  // The items of the first of the keys that has any. A value wholly between
  // quotes is an earlier writer's list of one item ("ORDER ITEMS" is the one
  // table ORDER ITEMS), not a list the file's reader unquotes.
  static std::vector<std::string> ReadItemList(TIniFile& ini, const std::string& section,
                                               std::initializer_list<const char*> keys);

  TStringList Items;
};
