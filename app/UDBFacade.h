#pragma once
// Logon, logoff, state and description of the source database, as the main
// window needs them.
#include <string>

class TDBObjectFactory;

class TDBFacade {
public:
  explicit TDBFacade(TDBObjectFactory* factory) : FFactory(factory) {}
  // Logs off, then shows the logon dialog; true when connected afterwards.
  bool Logon();
  // True when the connection is closed afterwards.
  bool Logoff();
  bool IsConnected() const;
  std::string GetDescription() const;
  TDBObjectFactory* Factory() const { return FFactory; }

private:
  TDBObjectFactory* FFactory;
};
