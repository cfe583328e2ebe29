#pragma once
// The base types of the per-kind classes that the database object factories
// create by name. Each grows with the part of the database layer that uses it.
#include <string>

#include "UDBDictionary.h"
#include "UDBHelper.h"
#include "UDBReader.h"
#include "ULogonOption.h"
#include "UObject.h"
#include "UTableCreator.h"
#include "UUniSqlExecutor.h"

class TDBConnection;
class TSSHConnection;

enum TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

// The logon dialog of a kind, as the logon drives it; the dialog itself
// belongs to the graphical interface.
class TDBLogonForm : public TComponent {
public:
  using TComponent::TComponent;

  virtual void SetFormUseMode(TFormUseMode mode) { FFormUseMode = mode; }
  TFormUseMode FormUseMode() const { return FFormUseMode; }
  void SetConnection(TDBConnection* connection) {
    FConnection = connection;
    ConnectionChanged();
  }
  TDBConnection* Connection() const { return FConnection; }
  void SetSSHConnection(TSSHConnection* tunnel) { FSSHConnection = tunnel; }
  TSSHConnection* SSHConnection() const { return FSSHConnection; }
  void SetDBLogonOption(TDBLogonOption* option) { FDBLogonOption = option; }
  TDBLogonOption* DBLogonOption() const { return FDBLogonOption; }
  // Shows the dialog and returns when the user has closed it.
  virtual void ShowModal() {}

protected:
  virtual void ConnectionChanged() {}

private:
  TFormUseMode FFormUseMode = fumConfig;
  TDBConnection* FConnection = nullptr;
  TSSHConnection* FSSHConnection = nullptr;
  TDBLogonOption* FDBLogonOption = nullptr;
};
