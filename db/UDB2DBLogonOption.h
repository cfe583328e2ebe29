#pragma once
// DB2's connection settings: database, protocol, host and port besides the
// user and password of every kind.
#include <string>

#include "ULogonOption.h"

class TDB2DBLogonOption : public TDBLogonOption {
public:
  // The protocols the logon dialog offers, in its order.
  static constexpr const char* TcpipProtocol = "TCPIP";
  static constexpr const char* StandardProtocol = "Standard";
  static constexpr int DefaultPort = 50000;

  std::string Database;
  // "TCPIP" or "Standard"; only the dialog, Validate and the description
  // look at it: the connection always receives host and port.
  std::string Protocol;
  std::string Hostname;
  // A decimal number as text.
  std::string Port;

  std::string GetDBType() override { return "DB2"; }
  // "Please enter Username.", "Please enter Password.", "Please choose/enter Server.".
  bool Validate() override;
  void LoadFromRegistry(const std::string& name) override;
  void SaveToRegistry(const std::string& name) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // db2_username, db2_password, db2_server, db2_protocol, db2_hostname,
  // db2_port and db2_unicode; the first six fall back to the names without
  // "db2_". SavePassword and UseSSH keep their values: no tunnel from here.
  void LoadFromCmdLine(const TStringList& params) override;
  // The seven db2_* parameters, each as ` key="value"`, values unescaped.
  std::string GetCmdLineText() override;
  void LoadFromConnection(const TDBConnection& connection) override;
  void ApplyToConnection(TDBConnection& connection) override;
  // User "@" [host ":" port ":"] database; host and port unless the protocol is "Standard".
  std::string GetDescription(const TDBConnection& connection) override;

  // "Database", "Protocol", "Hostname" and "Port" from "name=value;..." text;
  // a missing name gives an empty value.
  void ParseServerText(const std::string& text);

  // Port as a TCP port number; a saved or given port that is empty or not a
  // port number gives 50000 instead of making the logon impossible.
  int GetPortNumber() const;
  // The protocol the dialog offers that Protocol names (in any letter case),
  // else the first it offers, so an unknown saved protocol cannot block a logon.
  std::string GetKnownProtocol() const;
};
