/*
 * Moves logon settings between memory and the registry, ini sections and live connections.
 * TDBLogonOption first lets TLogonOption handle the common fields, then handles its own UseSSH
 * flag in the same key or section, and hands the SSH fields to SSHOption only when that flag is
 * on. Passwords pass through Encrypted on the way out and Decrypted on the way in, with a stored
 * flag telling the reader which form it has. Saved connections are subkeys of one list key per
 * database type, which also holds the last server names.
 */
#include "ULogonOption.h"

#include "Registry.h"
#include "UCryptUtil.h"
#include "UDBConnection.h"
#include "UFileUtil.h"
#include "UFormatSettings.h"
#include "UMyIniFile.h"
#include "USSHConnection.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {
// A registry flag that may be missing; a missing one reads as false.
bool ReadFlag(TRegistry& reg, const std::string& name) { return reg.ValueExists(name) && reg.ReadInteger(name) != 0; }

// An empty password is stored as an empty value, never as the cipher text of
// an empty text.
std::string Encrypted(const std::string& password) {
  return password.empty() ? std::string() : UCryptUtil::EncryptPassword(password);
}

// The inverse of Encrypted: an empty value skips decryption because it was never encrypted, and a
// value stored without the encrypted flag is taken as it stands.
std::string Decrypted(const std::string& stored, bool encrypted) {
  return encrypted && !stored.empty() ? UCryptUtil::DecryptPassword(stored) : stored;
}

// "True"/"False" in any case, or a number (non-zero is true).
bool TextToBool(const std::string& text, bool def) {
  if (UUnicode::AsciiSameText(text, "true")) return true;
  if (UUnicode::AsciiSameText(text, "false")) return false;
  // Lets 0 read as false and 1 or -1 as true; text that is no number either gives def.
  double number = 0;
  if (TryStrToFloat(text, number)) return number != 0;
  return def;
}

std::string BoolText(bool value) { return value ? "True" : "False"; }
} // namespace

// ---- TLogonOption

bool TLogonOption::UseUnicodeValue() const { return TextToBool(UseUnicode, false); }

std::string TLogonOption::GetRegistryKey(const std::string& name) {
  return GetRegistryListKey() + "\\" + EncodeName(name);
}

// A backslash would split the name into nested keys, so a\b is stored as a//b.
std::string TLogonOption::EncodeName(const std::string& name) {
  return StrUtilsEx::StringReplaceEx(name, "\\", "//", StrUtilsEx::rfReplaceAll);
}

std::string TLogonOption::DecodeName(const std::string& name) {
  const std::string s = StrUtilsEx::StringReplaceEx(name, "//", "\\", StrUtilsEx::rfReplaceAll);
  return StrUtilsEx::StringReplaceEx(s, "_$slash$_", "\\", StrUtilsEx::rfReplaceAll);
}

std::string TLogonOption::GetLastServer(const std::string& role) {
  TRegistry reg;
  const std::string value = "Last" + role + "Server";
  // Opened without creating, so asking for a server that was never recorded leaves the registry
  // unchanged and gives an empty text.
  if (!reg.OpenKey(GetRegistryListKey(), false) || !reg.ValueExists(value)) return std::string();
  return reg.ReadString(value);
}

void TLogonOption::SetLastServer(const std::string& name, const std::string& role) {
  TRegistry reg;
  reg.OpenKey(GetRegistryListKey(), true);
  reg.WriteString("Last" + role + "Server", name);
}

void TLogonOption::GetRecentLogons(TStringList& list) {
  list.Clear();
  TRegistry reg;
  if (!reg.OpenKey(GetRegistryListKey(), false)) return;
  // Each subkey except LastTime, in any letter case, counts as a saved connection; DecodeName
  // turns it back into the name LoadFromRegistry expects.
  for (const std::string& name : reg.GetKeyNames())
    if (!UUnicode::SameText(name, "LastTime")) list.Add(DecodeName(name));
}

void TLogonOption::LoadFromRegistry(const std::string& name) {
  TRegistry reg;
  reg.OpenKey(GetRegistryKey(name), true);
  SavePassword = ReadFlag(reg, "Save Password");
  PasswordEncrypted = ReadFlag(reg, "PasswordEncrypted");
  // PasswordEncrypted has to be read first, since it decides how the stored text is taken.
  Password = Decrypted(reg.ReadString("Password"), PasswordEncrypted);
  if (!reg.ValueExists("UseUnicode")) {
    UseUnicode = "0";
  } else {
    // Written as an integer; a text value (edited by hand or by an older
    // writer) is read as a boolean text instead of failing the load.
    try {
      UseUnicode = BoolText(reg.ReadInteger("UseUnicode") != 0);
    } catch (const std::exception&) {
      UseUnicode = BoolText(TextToBool(reg.ReadString("UseUnicode"), false));
    }
  }
}

void TLogonOption::SaveToRegistry(const std::string& name) {
  TRegistry reg;
  reg.OpenKey(GetRegistryKey(name), true);
  reg.WriteInteger("Save Password", SavePassword ? 1 : 0);
  reg.WriteInteger("PasswordEncrypted", 1);
  // With saving off, an empty value is written over any password stored earlier; the flag above
  // stays 1, and Decrypted passes the empty value through.
  reg.WriteString("Password", SavePassword ? Encrypted(Password) : std::string());
  // Goes through UseUnicodeValue because the member may hold True, 0 or command-line text; True is
  // stored as 1.
  reg.WriteInteger("UseUnicode", UseUnicodeValue() ? 1 : 0);
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  SavePassword = ini.ReadBool(section, "SavePassword", false);
  PasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
  Password = Decrypted(ini.ReadString(section, "Password", ""), PasswordEncrypted);
  UseUnicode = BoolText(ini.ReadBool(section, "UseUnicode", false));
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteBool(section, "SavePassword", SavePassword);
  ini.WriteString(section, "PasswordEncrypted", "1");
  // A session file must be able to log on by itself, so it keeps the
  // password whatever the save flag says.
  ini.WriteString(section, "Password", Encrypted(Password));
  ini.WriteBool(section, "UseUnicode", UseUnicodeValue());
}

// ---- TSSHConnectionOption

void TSSHConnectionOption::LoadFromTunnel(const TSSHConnection& tunnel) {
  SSHHost = tunnel.Host;
  SSHPort = tunnel.Port;
  SSHUserName = tunnel.UserName;
  SSHPassword = tunnel.Password;
}

void TSSHConnectionOption::ApplyToTunnel(TSSHConnection& tunnel) const {
  tunnel.Host = SSHHost;
  tunnel.Port = SSHPort;
  tunnel.UserName = SSHUserName;
  tunnel.Password = SSHPassword;
}

void TSSHConnectionOption::LoadFromRegistry(const std::string& keyPath) {
  TRegistry reg;
  reg.OpenKey(keyPath, true);
  SSHHost = reg.ReadString("SSHHost");
  SSHPort = reg.ReadInteger("SSHPort");
  SSHUserName = reg.ReadString("SSHUserName");
  SSHSavePassword = reg.ReadInteger("SSHSavePassword") != 0;
  SSHPasswordEncrypted = ReadFlag(reg, "SSHPasswordEncrypted");
  SSHPassword = Decrypted(reg.ReadString("SSHPassword"), SSHPasswordEncrypted);
}

void TSSHConnectionOption::SaveToRegistry(const std::string& keyPath) {
  TRegistry reg;
  reg.OpenKey(keyPath, true);
  reg.WriteString("SSHHost", SSHHost);
  reg.WriteInteger("SSHPort", SSHPort);
  reg.WriteString("SSHUserName", SSHUserName);
  reg.WriteInteger("SSHSavePassword", SSHSavePassword ? 1 : 0);
  reg.WriteInteger("SSHPasswordEncrypted", 1);
  reg.WriteString("SSHPassword", SSHSavePassword ? Encrypted(SSHPassword) : std::string());
}

void TSSHConnectionOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  SSHHost = ini.ReadString(section, "SSHHost", "");
  // 22 is the standard SSH port, used when the section names none.
  SSHPort = ini.ReadInteger(section, "SSHPort", 22);
  SSHUserName = ini.ReadString(section, "SSHUserName", "");
  SSHSavePassword = ini.ReadBool(section, "SSHSavePassword", false);
  SSHPasswordEncrypted = ini.ReadBool(section, "SSHPasswordEncrypted", false);
  SSHPassword = Decrypted(ini.ReadString(section, "SSHPassword", ""), SSHPasswordEncrypted);
}

void TSSHConnectionOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "SSHHost", SSHHost);
  ini.WriteInteger(section, "SSHPort", SSHPort);
  ini.WriteString(section, "SSHUserName", SSHUserName);
  ini.WriteBool(section, "SSHSavePassword", SSHSavePassword);
  ini.WriteString(section, "SSHPasswordEncrypted", "1");
  // Written whatever SSHSavePassword says, like the logon password in a session file, so the file
  // alone is enough to open the tunnel.
  ini.WriteString(section, "SSHPassword", Encrypted(SSHPassword));
}

// ---- TDBLogonOption

TDBLogonOption::TDBLogonOption() : SSHOption(std::make_unique<TSSHConnectionOption>()) {}
TDBLogonOption::~TDBLogonOption() = default;

std::string TDBLogonOption::GetRegistryListKey() {
  std::string kind = GetDBType();
  // PostgreSQL gives PostgresList and SQL Server gives SqlServerList; other kinds are used
  // unchanged. Changing a name here would hide the connections already saved under it.
  if (kind == "PostgreSQL") kind = "Postgres";
  else if (kind == "SQL Server") kind = "SqlServer";
  return "Software\\Korvali\\" + kind + "List";
}

void TDBLogonOption::LoadFromRegistry(const std::string& name) {
  TLogonOption::LoadFromRegistry(name);
  // The base part opened and released its own TRegistry, so the key is opened again here for the
  // SSH part.
  const std::string key = GetRegistryKey(name);
  TRegistry reg;
  reg.OpenKey(key, true);
  UseSSH = ReadFlag(reg, "UseSSH");
  // With UseSSH off, SSHOption keeps whatever it held before the load.
  if (UseSSH) SSHOption->LoadFromRegistry(key);
}

void TDBLogonOption::SaveToRegistry(const std::string& name) {
  TLogonOption::SaveToRegistry(name);
  const std::string key = GetRegistryKey(name);
  TRegistry reg;
  reg.OpenKey(key, true);
  reg.WriteInteger("UseSSH", UseSSH ? 1 : 0);
  // A connection that stops using SSH keeps its old SSH values; they are not
  // read while UseSSH is off.
  if (UseSSH) SSHOption->SaveToRegistry(key);
}

void TDBLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TLogonOption::LoadFromIni(fileName, section);
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  UseSSH = ini.ReadBool(section, "UseSSH", false);
  // The SSH entries share the logon section; the SSH prefix in their names keeps them apart from
  // Password and SavePassword.
  if (UseSSH) SSHOption->LoadFromIni(fileName, section);
}

void TDBLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TLogonOption::SaveToIni(fileName, section);
  TIniFile ini(fileName);
  ini.WriteBool(section, "UseSSH", UseSSH);
  // LoadFromIni does not read DBType back; the type comes from the class through GetDBType.
  ini.WriteString(section, "DBType", GetDBType());
  if (UseSSH) SSHOption->SaveToIni(fileName, section);
}

std::string TDBLogonOption::ToString() {
  // UseUnicode appears as its raw text, so 0 and False can both turn up; the passwords are left
  // out.
  return "DBType: " + GetDBType() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::LoadFromConnections(const TDBConnection& connection, const TSSHConnection& tunnel) {
  UseSSH = tunnel.IsConnected();
  // Copied even when the tunnel is not connected, so its host and user name are taken over while
  // UseSSH is false.
  SSHOption->LoadFromTunnel(tunnel);
  LoadFromConnection(connection);
}

void TDBLogonOption::ApplyToConnections(TDBConnection& connection, TSSHConnection& tunnel) {
  // UseSSH is not looked at: the tunnel receives its fields either way, and ApplyToTunnel only
  // copies them without connecting.
  SSHOption->ApplyToTunnel(tunnel);
  ApplyToConnection(connection);
}

std::string TDBLogonOption::GetDescription(const TDBConnection& connection) {
  return UDBUtil::GetConnectionText(connection);
}
