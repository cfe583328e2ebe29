#include "UUniSqlExecutor.h"

#include "UDBConnection.h"
#include "UException.h"
#include "ULog.h"

TUniSqlExecutor::TUniSqlExecutor() {
  FScript.OnError = [this](const std::string& statement, const std::string& message) {
    return ScriptError(statement, message);
  };
  FScript.OnStatement = [this](const std::string& statement, long rows) {
    if (OnStatement) OnStatement(statement, rows);
  };
}

bool TUniSqlExecutor::ScriptError(const std::string& statement, const std::string& message) {
  (void)statement;
  FSuccess = false;
  throw Exception(message);
}

bool TUniSqlExecutor::Execute(const std::string& sql) { return Run(sql, true); }

bool TUniSqlExecutor::ExecuteStatement(const std::string& sql) { return Run(sql, false); }

bool TUniSqlExecutor::Run(const std::string& sql, bool split) {
  TLog::Global().Debug(sql);
  FSuccess = true;
  if (!FConnection) throw Exception("Connection is not set");
  if (split) FScript.Execute(FConnection->Odbc(), sql);
  else FScript.ExecuteOne(FConnection->Odbc(), sql);
  const bool success = FSuccess;
  UDBUtil::ReopenIfDBF(*FConnection);
  return success;
}
