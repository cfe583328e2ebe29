#pragma once
#include <string>

#include "UObject.h"

// Runs a text of SQL statements; failure raises the server's message.
class TSqlExecutor : public TObject {
public:
  // A script the user wrote: statement after statement.
  virtual bool Execute(const std::string& sql) = 0;
  // A statement the program built from names: run as one, never split.
  virtual bool ExecuteStatement(const std::string& sql) = 0;
};
