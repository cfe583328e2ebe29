#include "UDBConnection.h"

#include <cstdlib>

#include "Registry.h"
#include "UDBReadSettings.h"
#include "UFileUtil.h"
#include "ULog.h"
#include "UMyIniFile.h"
#include "UStringUtil.h"
#include "USystemUtil.h"
#include "UUnicode.h"

TDBConnection::TDBConnection() = default;
TDBConnection::~TDBConnection() = default;

void TDBConnection::Open() {
  if (Connected()) return;
  const std::string text =
      ConnectString.empty() ? BuildConnectionString(GetOdbcDriver(), UDBReadSettings::FetchRows()) : ConnectString;
  FOdbc.Connect(text);
}

void TDBConnection::Close() { FOdbc.Disconnect(); }

std::string TDBConnection::ServerVersion() { return FOdbc.Connected() ? FOdbc.ServerVersion() : std::string(); }

std::string TDBConnection::KeptVersionNumber() const {
  if (!FOdbc.Connected() || FVersionConnect != FOdbc.ConnectNumber()) return std::string();
  return FVersionNumber;
}

void TDBConnection::KeepVersionNumber(const std::string& text) {
  FVersionNumber = text;
  FVersionConnect = FOdbc.Connected() ? FOdbc.ConnectNumber() : 0;
}

std::string TDBConnection::GetOdbcDriver() {
  if (const char* env = std::getenv("STROVIX_ODBC_DRIVER"); env && *env) return env;
  try {
    const std::string config = USystemUtil::GetAppDataSubFolder(USystemUtil::AppFolderName) + "config.ini";
    if (UFileUtil::FileExists(config)) {
      const std::string driver = UStringUtil::Trim(TMyIniFile(config).ReadString("ODBC", "Driver", ""));
      if (!driver.empty()) return driver;
    }
  } catch (const std::exception& e) {
    // An unreadable settings folder leaves the other ways to name a driver.
    TLog::Global().Debug(std::string("ODBC driver from config.ini: ") + e.what());
  }
  try {
    TRegistry reg;
    if (reg.OpenKey("\\Software\\Korvali\\DB2List", false)) {
      if (const std::string library = FindCliDriverLibrary(reg.ReadString("CLIDriverFolder")); !library.empty()) return library;
    }
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("ODBC driver from the CLI driver folder: ") + e.what());
  }
  return "IBM DB2 ODBC DRIVER";
}

std::string TDBConnection::FindCliDriverLibrary(std::string folder) {
  folder = UStringUtil::Trim(folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return "";
  for (const char* sub : {"/lib/libdb2o.so", "/lib64/libdb2o.so", "/libdb2o.so"})
    if (UFileUtil::FileExists(folder + sub)) return folder + sub;
  return "";
}

bool TDBConnection::IsPostgreSQLDriver(const std::string& driver) {
  const std::string d = UUnicode::AsciiLowerCase(driver);
  return d.find("psqlodbc") != std::string::npos || d.find("postgres") != std::string::npos;
}

namespace {
// How one driver takes the DB2 logon fields: DATABASE, UID and PWD are the
// same keywords everywhere; the server's keyword and what goes with it differ.
struct TDriverKeywords {
  const char* ServerKey;
  // IBM: without a host the database is a catalogued alias, so the address
  // (host, port, protocol) is given only with a host.
  bool AddressOnlyWithServer;
  const char* AddressSuffix;
  // psqlODBC streams a query through a cursor only with UseDeclareFetch, Fetch rows at a time.
  bool CursorFetch;
};
constexpr TDriverKeywords kIbmKeywords{"HOSTNAME", true, "PROTOCOL=TCPIP;", false};
constexpr TDriverKeywords kPostgreSQLKeywords{"SERVER", false, "", true};
} // namespace

std::string TDBConnection::BuildConnectionString(const std::string& driver, int fetchRows) const {
  const TDriverKeywords& k = IsPostgreSQLDriver(driver) ? kPostgreSQLKeywords : kIbmKeywords;
  std::string d;
  for (char c : driver) {
    d += c;
    if (c == '}') d += '}';
  }
  std::string s = "DRIVER={" + d + "};";
  auto add = [&s](const char* key, const std::string& value) {
    if (!value.empty()) s += std::string(key) + "=" + UOdbc::ConnectionStringValue(value) + ";";
  };
  add("DATABASE", Database);
  if (!k.AddressOnlyWithServer || !Server.empty()) {
    add(k.ServerKey, Server);
    if (Port > 0) add("PORT", std::to_string(Port));
    s += k.AddressSuffix;
  }
  add("UID", UserName);
  add("PWD", Password);
  if (k.CursorFetch) s += "UseDeclareFetch=1;Fetch=" + std::to_string(fetchRows) + ";ByteaAsLongVarBinary=1;";
  return s;
}

namespace UDBUtil {
std::string GetConnectionText(const TDBConnection& c) {
  std::string s;
  if (!c.UserName.empty()) s += c.UserName + "@";
  if (!c.Server.empty()) s += c.Server + ":";
  if (c.Port > 0) s += std::to_string(c.Port) + ":";
  if (!c.Database.empty()) s += c.Database;
  return UStringUtil::RemoveTrailingChar(s, ':');
}

void ReopenIfDBF(TDBConnection& connection) {
  if (connection.ProviderName != "DBF") return;
  connection.Close();
  connection.Open();
}
} // namespace UDBUtil

bool TDBConnection::Lost() { return FOdbc.Dead(); }

std::string TDBConnection::LostText(const std::string& cause) const {
  if (cause.rfind("The database server", 0) == 0) return cause;
  std::string server = Server;
  if (!server.empty() && Port > 0) server += ":" + std::to_string(Port);
  return (server.empty() ? std::string("The connection to the database server")
                         : "The connection to the database server " + server) +
         " was lost: " + cause;
}
