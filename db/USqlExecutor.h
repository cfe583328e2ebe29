#pragma once
#include <string>

#include "UObject.h"

// Runs a text of SQL statements; failure raises the server's message.
class TSqlExecutor : public TObject {
public:
  virtual bool Execute(const std::string& sql) = 0;
};
