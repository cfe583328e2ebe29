#pragma once
// The database tree's create-table command: the kind's table creator on the
// factory's SQL executor, shown in the create-table dialog.
#include <functional>
#include <string>

class TDBObjectFactory;
class TCreateTableCommand;

class TNewTableCreator {
public:
  explicit TNewTableCreator(TDBObjectFactory* factory) : FFactory(factory) {}
  // True when a table was created; the caller refreshes its tree then.
  bool Execute();
  // The table name the dialog held when it closed.
  const std::string& TableName() const { return FTableName; }
  // Called with the filled command in place of its modal showing (tests and
  // window shots drive the dialog through it); answers the command's result.
  std::function<bool(TCreateTableCommand& command)> OnShow;

private:
  TDBObjectFactory* FFactory;
  std::string FTableName;
};
