#pragma once
#include <functional>

#include "OdbcScript.h"
#include "USqlExecutor.h"

class TDBConnection;

// Runs a text as a script on a connection: statements one after another,
// stopping at the first that fails with that statement's message; or a
// statement built from names as one.
class TUniSqlExecutor : public TSqlExecutor {
public:
  TUniSqlExecutor();
  void SetConnection(TDBConnection* connection) { FConnection = connection; }
  TDBConnection* Connection() const { return FConnection; }
  // True after a run without error; a failing statement raises instead.
  bool Execute(const std::string& sql) override;
  bool ExecuteStatement(const std::string& sql) override;
  // After each statement with the rows it affected.
  std::function<void(const std::string& statement, long rowsAffected)> OnStatement;

private:
  bool ScriptError(const std::string& statement, const std::string& message);
  bool Run(const std::string& sql, bool split);

  TOdbcScript FScript;
  TDBConnection* FConnection = nullptr;
  bool FSuccess = true;
};
