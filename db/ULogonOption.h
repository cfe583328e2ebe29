#pragma once
// The settings of one database connection and the places they live: the
// user's registry (one key per saved connection, named after the
// connection's description), a logon section of a session or batch file,
// the command line, and a live connection with its SSH tunnel. Passwords
// exist in clear only in memory; every stored copy is cipher text.
#include <memory>
#include <string>

#include "UObject.h"
#include "UStringList.h"

class TDBConnection;
class TSSHConnection;

class TLogonOption : public TObject {
public:
  std::string Password;
  bool SavePassword = false;
  bool PasswordEncrypted = false;
  std::string ErrorMessage;
  // "True"/"False" from the dialog and the readers, "0" when the registry has
  // no value, the command-line text otherwise; see UseUnicodeValue.
  std::string UseUnicode;

  virtual std::string GetRegistryListKey() = 0;
  // False when a required field is missing, with the reason in ErrorMessage; never raises.
  virtual bool Validate() = 0;
  virtual void LoadFromRegistry(const std::string& name);
  virtual void SaveToRegistry(const std::string& name);
  virtual void LoadFromIni(const std::string& fileName, const std::string& section);
  virtual void SaveToIni(const std::string& fileName, const std::string& section);
  virtual std::string GetLogonType() = 0;
  // Each parameter is "name=value"; names compare without regard to case.
  virtual void LoadFromCmdLine(const TStringList& params) = 0;
  virtual std::string GetCmdLineText() = 0;
  virtual std::string ToString() { return std::string(); }

  // UseUnicode as a boolean; a text that is not one reads as false, so an
  // odd stored value never stands in the way of a logon.
  bool UseUnicodeValue() const;

  // The key of one saved connection: list key + "\" + the encoded name.
  std::string GetRegistryKey(const std::string& name);
  // The registry's path separator cannot appear in a key name.
  static std::string EncodeName(const std::string& name);
  static std::string DecodeName(const std::string& name);
  // Role "Source", "Dest" or empty (one database): the value "Last<role>Server".
  std::string GetLastServer(const std::string& role);
  void SetLastServer(const std::string& name, const std::string& role);
  // The saved connections' names, decoded, in the registry's order.
  void GetRecentLogons(TStringList& list);
};

// The SSH settings of a connection that goes through a tunnel.
class TSSHConnectionOption : public TObject {
public:
  std::string SSHHost;
  int SSHPort = 0;
  std::string SSHUserName;
  bool SSHSavePassword = false;
  std::string SSHPassword;
  bool SSHPasswordEncrypted = false;

  void LoadFromTunnel(const TSSHConnection& tunnel);
  void ApplyToTunnel(TSSHConnection& tunnel) const;
  // keyPath is the saved connection's key; "SSHPort" and "SSHSavePassword"
  // must exist there.
  void LoadFromRegistry(const std::string& keyPath);
  void SaveToRegistry(const std::string& keyPath);
  void LoadFromIni(const std::string& fileName, const std::string& section);
  void SaveToIni(const std::string& fileName, const std::string& section);
};

class TDBLogonOption : public TLogonOption {
public:
  TDBLogonOption();
  ~TDBLogonOption() override;

  bool UseSSH = false;
  std::unique_ptr<TSSHConnectionOption> SSHOption;
  std::string Username;

  std::string GetRegistryListKey() override;
  void LoadFromRegistry(const std::string& name) override;
  void SaveToRegistry(const std::string& name) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  std::string GetLogonType() override { return GetDBType(); }
  // "DBType: <kind>, UseSSH: -1|0, UseUnicode: <as stored>".
  std::string ToString() override;

  virtual void LoadFromConnection(const TDBConnection& connection) = 0;
  virtual void ApplyToConnection(TDBConnection& connection) = 0;
  virtual std::string GetDBType() = 0;
  // UseSSH follows the tunnel's state.
  virtual void LoadFromConnections(const TDBConnection& connection, const TSSHConnection& tunnel);
  virtual void ApplyToConnections(TDBConnection& connection, TSSHConnection& tunnel);
  virtual void AttachConnection(TDBConnection& connection) { (void)connection; }
  virtual void AfterLogon(TDBConnection& connection) { (void)connection; }
  // Also the name of the saved connection.
  virtual std::string GetDescription(const TDBConnection& connection);
};
