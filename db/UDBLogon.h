#pragma once
// Logon of one database kind: owns the connection, the SSH tunnel, the
// kind's logon option and (once shown) its logon dialog. It logs on through
// the dialog on the GUI road, and from a session-file section or command-line
// parameters on the command-line road, which never needs a display.
#include <functional>
#include <memory>
#include <string>

#include "UDBConnection.h"
#include "UObject.h"
#include "UStringList.h"

class TDBLogonForm;
class TDBLogonOption;
class TSSHConnection;

class TDBLogon : public TObject {
public:
  explicit TDBLogon(const std::string& kind);
  ~TDBLogon() override;
  static std::unique_ptr<TDBLogon> Create(const std::string& kind) { return std::make_unique<TDBLogon>(kind); }

  // Creates the logon dialog of a kind. The GUI sets it; without it
  // LogonWithDialog raises.
  static std::function<std::unique_ptr<TDBLogonForm>(const std::string& kind)> LogonFormFactory;
  // Shows an error to the user in a message box. The GUI sets it; unset, the
  // message is dropped (EnsureConnected's answer still says the connection is gone).
  static std::function<void(const std::string& message)> ShowErrorMessage;

  // Shows the dialog modally; true when the connection is open afterwards.
  bool LogonWithDialog();
  // Closes the connection, then the tunnel.
  void Logoff();
  bool IsConnected() const { return FConnection->Connected(); }
  // Checks the connection with the dialect's keep-alive statement (else its
  // open state) and reopens it when it is gone; never raises: a failed
  // reopen goes to ShowErrorMessage and answers false.
  bool EnsureConnected();
  // Loads the option from a session-file section and connects, through the
  // tunnel when the option says so. Raises "Can not via ini login database
  // <db>. At SSH connect: <message>" or "Can not via ini login database <db>. <message>".
  bool LogonFromIni(const std::string& fileName, const std::string& section);
  // Loads the option from "name=value" parameters and connects without a
  // tunnel. Raises "Can not via cmd login database <db>. <message>".
  bool LogonFromCmdLine(const TStringList& params);
  // Created on first use by the kind's class name.
  TDBLogonOption* GetLogonOption();
  // The option's description of the connection; also the saved connection's name.
  std::string GetDescription();

  TDBConnection* GetConnection() const { return FConnection.get(); }
  TSSHConnection* GetTunnel() const { return FTunnel.get(); }
  const std::string& DBType() const { return FDBType; }

private:
  // Points the connection at the tunnel's local end once the tunnel is open.
  void ConnectTunnel();

  std::string FDBType;
  // Declared in creation order; freed in reverse: dialog, option, tunnel, connection.
  std::unique_ptr<TDBConnection> FConnection;
  std::unique_ptr<TSSHConnection> FTunnel;
  std::unique_ptr<TDBLogonOption> FLogonOption;
  std::unique_ptr<TDBLogonForm> FLogonForm;
};
