/*
 * Moves DB2 logon settings between this object and the registry, INI files, the command line and a
 * connection, and checks them before a logon. The registry and INI methods let the base class do
 * its share first, then handle the DB2 fields. Port is held as text and becomes a number only in
 * GetPortNumber, so loading never fails over a malformed port.
 */
#include "UDB2DBLogonOption.h"

#include <vector>

#include "Registry.h"
#include "UDBConnection.h"
#include "UFileUtil.h"
#include "UFormatSettings.h"
#include "UMyIniFile.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {
// A text value; one stored as an integer (by hand or an older writer) is
// taken as its decimal text rather than failing the load.
std::string ReadText(TRegistry& reg, const std::string& name) {
  // The exception selects the fallback. If the integer read fails too, its exception reaches the
  // caller.
  try {
    return reg.ReadString(name);
  } catch (const std::exception&) {
    return IntToStr(reg.ReadInteger(name));
  }
}

// Looks up the first name and turns to the second only when the first gives nothing but blanks. An
// empty second name means there is no fallback.
std::string ParamValue(const TStringList& params, const std::string& first, const std::string& second) {
  std::string value = UStringUtil::Trim(params.Value(first));
  if (value.empty() && !second.empty()) value = UStringUtil::Trim(params.Value(second));
  return value;
}
} // namespace

// Stops at the first empty field, so ErrorMessage names one problem at a time; on success it keeps
// its earlier text. Host, port and protocol are not checked.
bool TDB2DBLogonOption::Validate() {
  if (Username.empty()) ErrorMessage = "Please enter Username.";
  else if (Password.empty()) ErrorMessage = "Please enter Password.";
  else if (Database.empty()) ErrorMessage = "Please choose/enter Server.";
  else return true;
  return false;
}

void TDB2DBLogonOption::LoadFromRegistry(const std::string& name) {
  TDBLogonOption::LoadFromRegistry(name);
  TRegistry reg;
  reg.OpenKey(GetRegistryKey(name), true);
  Hostname = ReadText(reg, "Hostname");
  Port = ReadText(reg, "Port");
  Username = ReadText(reg, "Username");
  Database = ReadText(reg, "Database");
  // Older entries kept the database under "Server".
  if (Database.empty()) Database = ReadText(reg, "Server");
  Protocol = ReadText(reg, "Protocol");
}

void TDB2DBLogonOption::SaveToRegistry(const std::string& name) {
  TDBLogonOption::SaveToRegistry(name);
  TRegistry reg;
  reg.OpenKey(GetRegistryKey(name), true);
  reg.WriteString("Hostname", Hostname);
  reg.WriteString("Port", Port);
  reg.WriteString("Username", Username);
  // Written under "Database" only, so a non-empty value once read from "Server" is found under the
  // newer name after a save.
  reg.WriteString("Database", Database);
  reg.WriteString("Protocol", Protocol);
}

void TDB2DBLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TDBLogonOption::LoadFromIni(fileName, section);
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  Hostname = ini.ReadString(section, "Hostname", "");
  // Only the port has a default here. The other loaders may leave it empty, and GetPortNumber then
  // supplies 50000.
  Port = ini.ReadString(section, "Port", "50000");
  Username = ini.ReadString(section, "Username", "");
  Database = ini.ReadString(section, "Database", "");
  Protocol = ini.ReadString(section, "Protocol", "");
}

void TDB2DBLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TDBLogonOption::SaveToIni(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "Hostname", Hostname);
  ini.WriteString(section, "Port", Port);
  ini.WriteString(section, "Username", Username);
  ini.WriteString(section, "Database", Database);
  ini.WriteString(section, "Protocol", Protocol);
}

void TDB2DBLogonOption::LoadFromCmdLine(const TStringList& params) {
  Username = ParamValue(params, "db2_username", "username");
  Password = ParamValue(params, "db2_password", "password");
  Database = ParamValue(params, "db2_server", "server");
  // Users name the database as such; the server keys stay first.
  if (Database.empty()) Database = ParamValue(params, "db2_database", "database");
  Protocol = ParamValue(params, "db2_protocol", "protocol");
  // A missing protocol becomes "Standard" here, whereas GetKnownProtocol resolves an empty one to
  // "TCPIP".
  if (Protocol.empty()) Protocol = StandardProtocol;
  Hostname = ParamValue(params, "db2_hostname", "hostname");
  Port = ParamValue(params, "db2_port", "port");
  // This parameter has no name without the prefix. A given value is lower-cased, so "True" is kept
  // as "true".
  UseUnicode = UUnicode::LowerCase(ParamValue(params, "db2_unicode", ""));
  if (UseUnicode.empty()) UseUnicode = "False";
}

std::string TDB2DBLogonOption::GetCmdLineText() {
  const std::pair<const char*, const std::string*> params[] = {
      {"db2_username", &Username}, {"db2_password", &Password}, {"db2_server", &Database},
      {"db2_protocol", &Protocol}, {"db2_hostname", &Hostname}, {"db2_port", &Port},
      {"db2_unicode", &UseUnicode}};
  std::string text;
  // Each item brings its own leading blank, so the result can be appended directly to a program
  // name.
  for (const auto& [key, value] : params) text += std::string(" ") + key + "=\"" + *value + "\"";
  return text;
}

void TDB2DBLogonOption::LoadFromConnection(const TDBConnection& connection) {
  Username = connection.UserName;
  Password = connection.Password;
  UseUnicode = connection.SpecificOptions.Value("UseUnicode");
  // The connection keeps host, port and database in fields of their own;
  // this is the server text they stand for.
  std::string server = "Database=" + connection.Database + ";Hostname=" + connection.Server;
  // A port of 0 or less is left out, which leaves Port empty after parsing; GetPortNumber then
  // gives 50000.
  if (connection.Port > 0) server += ";Port=" + std::to_string(connection.Port);
  // Parsing overwrites all four fields. The text built here names no protocol, so Protocol ends up
  // empty and GetKnownProtocol reads it as "TCPIP".
  ParseServerText(server);
}

void TDB2DBLogonOption::ApplyToConnection(TDBConnection& connection) {
  connection.Server = Hostname;
  // Goes through the range check, so the connection receives a port from 1 to 65535 whatever the
  // text holds.
  connection.Port = GetPortNumber();
  connection.Database = Database;
  connection.UserName = Username;
  connection.Password = Password;
  connection.SpecificOptions.SetValue("UseUnicode", UseUnicode);
}

std::string TDB2DBLogonOption::GetDescription(const TDBConnection& connection) {
  (void)connection;
  std::string text = Username + "@";
  // User app, host db1, port 50000 and database SALES give app@db1:50000:SALES, or app@SALES when
  // the protocol is "Standard".
  if (Protocol != StandardProtocol) text += Hostname + ":" + Port + ":";
  return text + Database;
}

void TDB2DBLogonOption::ParseServerText(const std::string& text) {
  std::vector<std::string> items;
  UStringUtil::SplitString(text, ';', items);
  const TStringList list(items);
  Database = list.Value("Database");
  Protocol = list.Value("Protocol");
  Hostname = list.Value("Hostname");
  Port = list.Value("Port");
}

int TDB2DBLogonOption::GetPortNumber() const {
  int port = 0;
  // " 50001 " is trimmed and accepted, while "abc", "0" and "70000" fall through to the default.
  if (TryStrToInt(UStringUtil::Trim(Port), port) && port > 0 && port <= 65535) return port;
  return DefaultPort;
}

std::string TDB2DBLogonOption::GetKnownProtocol() const {
  // Returns the constant's own spelling, so a saved "standard" comes back as "Standard".
  for (const char* known : {TcpipProtocol, StandardProtocol})
    if (UUnicode::AsciiSameText(Protocol, known)) return known;
  return TcpipProtocol;
}
