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

bool TUniSqlExecutor::Execute(const std::string& sql) {
  TLog::Global().Debug(sql);
  FSuccess = true;
  if (!FConnection) throw Exception("Connection is not set");
  FScript.Execute(FConnection->Odbc(), sql);
  const bool success = FSuccess;
  UDBUtil::ReopenIfDBF(*FConnection);
  return success;
}
