#pragma once
#include <memory>

#include "UDBDictionary.h"
#include "UDBQuery.h"

// The dictionary over the data-access layer's metadata component: tables,
// views and the connection's description.
class TUniDBDictionary : public TDBDictionary {
public:
  std::string GetDescription() override;
  std::vector<std::string> GetTables(const std::string& schema) override { return GetTableNames(schema, "TABLE"); }
  std::vector<std::string> GetViews(const std::string& schema) override { return GetTableNames(schema, "VIEW"); }

  // A new query on the connection; the caller owns it.
  std::unique_ptr<TDBQuery> NewQuery();
  std::vector<std::string> GetTableNames(const std::string& schema, const std::string& tableType);
};
