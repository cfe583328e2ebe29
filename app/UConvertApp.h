#pragma once
// A conversion program: owns the session object factory and publishes it,
// with the core's hooks, for the rest of the process.
#include <memory>

#include "UApp.h"
#include "UBatchFileCreator.h"
#include "USessionManager.h"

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
  // Makes the program's batch-file creator with the logon options and the
  // session manager over it, and publishes the manager for the wizards.
  virtual void CreateSessionTools();
  // The creator of batch files that log on with the program's logon options;
  // none (no batch file is offered after a save) until a level supplies one.
  virtual std::unique_ptr<TBatchFileCreator> NewBatchFileCreator(TDBLogonOption* source, TDBLogonOption* target);

  // Raises "TConvertApp not create." without an application object.
  static TConvertApp& GetInstance();
  TConvertSessionObjectFactory* SessionObjectFactory() const { return FSessionObjectFactory.get(); }
  TSessionManager* SessionManager() const { return FSessionManager.get(); }
  TBatchFileCreator* BatchFileCreator() const { return FBatchFileCreator.get(); }

protected:
  std::unique_ptr<TConvertSessionObjectFactory> FSessionObjectFactory;

private:
  bool FInitialized = false;
  // The manager points at the creator: it goes first.
  std::unique_ptr<TBatchFileCreator> FBatchFileCreator;
  std::unique_ptr<TSessionManager> FSessionManager;
};
