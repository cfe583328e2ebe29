#pragma once
#include "UItemMapOptions.h"

// The source column of the many-to-many map for tables: its entries come
// from the table list the source saved in the session file.
class TTableItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
public:
  // "SelectedItems", else "SelectedTables", else "Tables", comma-delimited.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
};
