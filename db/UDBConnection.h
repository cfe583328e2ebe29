#pragma once
// A database connection as the database layer sees it: the provider (kind),
// the logon fields and the open state. The data-access stand-in implements the
// open and close.
#include <string>

#include "UObject.h"

class TDBConnection : public TObject {
public:
  virtual void Open() {}
  virtual void Close() {}
  virtual bool Connected() const { return false; }

  std::string ProviderName;
  std::string UserName;
  std::string Password;
  std::string Server;
  int Port = 0;
  std::string Database;
  bool LoginPrompt = false;
};
