#pragma once
// The destination column of the many-tables item map: proposes each table's
// destination name and gives each table's sheet that table's own columns.
#include <string>

#include "UItemMapOptions.h"

class TFileItemMapDestColumnOptions : public TItemMapDestColumnOptions {
public:
  std::string GetDestItemName(int entryIndex) override;
  void AfterSelectItem(const std::string& sourceItemName) override;
};
