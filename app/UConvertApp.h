#pragma once
// A conversion program: owns the session object factory and publishes it,
// with the core's hooks, for the rest of the process.
#include <memory>

#include "UApp.h"

class TConvertSessionObjectFactory;
class TDBLogonOption;

class TConvertApp : public TApp {
public:
  using TApp::TApp;
  ~TConvertApp() override;

  // Creates the factories and publishes them. False when a step failed: the
  // message went to the exception report on the window road and to standard
  // error on the command-line road, and no road may be taken.
  bool Initialize();

  virtual void CreateDBObjectFactories() = 0;
  virtual void FreeDBObjectFactories() = 0;
  virtual void CreateSessionObjectFactory() = 0;
  virtual bool UseStandardDateTimeText() { return false; }
  virtual TDBLogonOption* GetSourceLogonOption() = 0;
  virtual TDBLogonOption* GetTargetLogonOption() = 0;
  // Where the window road's session manager and logon batch-file creator
  // are made; the command-line road needs neither.
  virtual void CreateSessionTools() {}

  // Raises "TConvertApp not create." without an application object.
  static TConvertApp& GetInstance();
  TConvertSessionObjectFactory* SessionObjectFactory() const { return FSessionObjectFactory.get(); }

protected:
  std::unique_ptr<TConvertSessionObjectFactory> FSessionObjectFactory;

private:
  bool FInitialized = false;
};
