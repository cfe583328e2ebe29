// Saved connections in the registry and in session files, command-line
// parameters, descriptions and the fallbacks for damaged saved values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Registry.h"
#include "TestSupport.h"
#include "UCryptUtil.h"
#include "UDB2DBLogonOption.h"
#include "UDB2Util.h"
#include "UDBConnection.h"
#include "UDBObjectFactory.h"
#include "UMyIniFile.h"

namespace {
// Written without a leading backslash, as GetRegistryListKey returns it. The tests put one in
// front where the path must start at the root, whatever key is open.
const std::string ListKey = "Software\\Korvali\\DB2List";

// XDG_CONFIG_HOME must be set, because a std::string cannot be built from a null pointer.
std::string RegistryFile() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Korvali/registry.ini"; }

// The keys of one section of an INI file, in file order.
std::vector<std::string> SectionKeys(const std::string& file, const std::string& section) {
  std::ifstream in(file);
  std::vector<std::string> keys;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a CRLF file on the line, and a header ending in it
    // would not match the comparison below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // Each header sets the flag anew, so the wanted section ends where the next one begins.
      inside = line == "[" + section + "]";
      continue;
    }
    // Cut at the first "=", so a value that contains one does not lengthen the key.
    if (inside && line.find('=') != std::string::npos) keys.push_back(line.substr(0, line.find('=')));
  }
  return keys;
}

// The values differ from the defaults the tests see elsewhere, such as port 50001 against 50000
// and SSH port 2222 against 22, so a field lost in a round trip shows up as a difference.
void FillSample(TDB2DBLogonOption& o) {
  o.Username = "db2admin";
  o.Password = "s3cret pw";
  o.SavePassword = true;
  o.Database = "SAMPLE";
  o.Hostname = "db.example.com";
  o.Port = "50001";
  o.Protocol = "TCPIP";
  o.UseUnicode = "True";
  o.UseSSH = true;
  o.SSHOption->SSHHost = "gate.example.com";
  o.SSHOption->SSHPort = 2222;
  o.SSHOption->SSHUserName = "tunnel";
  o.SSHOption->SSHSavePassword = true;
  o.SSHOption->SSHPassword = "gate pw";
}

// Compares passwords in clear form. The two encrypted flags are left out, because loading sets
// them while a filled sample does not; EXPECT lets one run list every differing field.
void ExpectSameFields(const TDB2DBLogonOption& a, const TDB2DBLogonOption& b) {
  EXPECT_EQ(a.Username, b.Username);
  EXPECT_EQ(a.Password, b.Password);
  EXPECT_EQ(a.SavePassword, b.SavePassword);
  EXPECT_EQ(a.Database, b.Database);
  EXPECT_EQ(a.Hostname, b.Hostname);
  EXPECT_EQ(a.Port, b.Port);
  EXPECT_EQ(a.Protocol, b.Protocol);
  EXPECT_EQ(a.UseUnicode, b.UseUnicode);
  EXPECT_EQ(a.UseSSH, b.UseSSH);
  EXPECT_EQ(a.SSHOption->SSHHost, b.SSHOption->SSHHost);
  EXPECT_EQ(a.SSHOption->SSHPort, b.SSHOption->SSHPort);
  EXPECT_EQ(a.SSHOption->SSHUserName, b.SSHOption->SSHUserName);
  EXPECT_EQ(a.SSHOption->SSHSavePassword, b.SSHOption->SSHSavePassword);
  EXPECT_EQ(a.SSHOption->SSHPassword, b.SSHOption->SSHPassword);
}

// Every test starts without saved DB2 connections (tests share one home
// when the program runs them in one process).
class LogonOption : public ::testing::Test {
protected:
  void SetUp() override {
    TRegistry reg;
    reg.DeleteKey("\\" + ListKey);
  }
  // Serves as the argument of GetDescription and is never opened.
  TDBConnection Connection;
};

// Reports any kind it is given, so the key names of other databases can be checked without their
// own option classes.
class TKindOption : public TDB2DBLogonOption {
public:
  std::string Kind;
  std::string GetDBType() override { return Kind; }
};
} // namespace

TEST_F(LogonOption, CreatedByNameForTheDB2Kind) {
  std::unique_ptr<TDBLogonOption> o = TDBObjectFactory::NewDBLogonOption("DB2");
  // The factory hands back the base type; the cast shows which class was really made, and the test
  // stops here if it is the wrong one.
  ASSERT_NE(dynamic_cast<TDB2DBLogonOption*>(o.get()), nullptr);
  EXPECT_EQ(o->GetLogonType(), "DB2");
  EXPECT_EQ(o->GetRegistryListKey(), ListKey);
  EXPECT_NE(o->SSHOption, nullptr);
}

TEST_F(LogonOption, ListKeyNamesTheKind) {
  const struct {
    const char* kind;
    const char* key;
  } cases[] = {{"DB2", "Software\\Korvali\\DB2List"},
               {"PostgreSQL", "Software\\Korvali\\PostgresList"},
               {"SQL Server", "Software\\Korvali\\SqlServerList"},
               {"Oracle", "Software\\Korvali\\OracleList"}};
  for (const auto& c : cases) {
    TKindOption o;
    o.Kind = c.kind;
    EXPECT_EQ(o.GetRegistryListKey(), c.key) << c.kind;
    // A backslash separates registry keys, so one inside a name would open a nested key. It is
    // stored as "//" to keep the connection a single key.
    EXPECT_EQ(o.GetRegistryKey("a\\b"), std::string(c.key) + "\\a//b") << c.kind;
  }
}

TEST_F(LogonOption, RegistryRoundTripKeepsPasswordsOnlyAsCipherText) {
  TDB2DBLogonOption o;
  FillSample(o);
  // The description, user@host:port:database, doubles as the name the connection is saved under.
  const std::string name = o.GetDescription(Connection);
  ASSERT_EQ(name, "db2admin@db.example.com:50001:SAMPLE");
  o.SaveToRegistry(name);

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(ListKey + "\\" + name, false));
  EXPECT_EQ(reg.ReadInteger("Save Password"), 1);
  EXPECT_EQ(reg.ReadInteger("PasswordEncrypted"), 1);
  // Comparing with a new encryption relies on EncryptPassword giving the same result each time for
  // the same text.
  EXPECT_EQ(reg.ReadString("Password"), UCryptUtil::EncryptPassword("s3cret pw"));
  // The option holds the text "True", but the registry gets the number 1.
  EXPECT_EQ(reg.ReadInteger("UseUnicode"), 1);
  EXPECT_EQ(reg.ReadInteger("UseSSH"), 1);
  EXPECT_EQ(reg.ReadString("SSHHost"), "gate.example.com");
  EXPECT_EQ(reg.ReadInteger("SSHPort"), 2222);
  EXPECT_EQ(reg.ReadInteger("SSHPasswordEncrypted"), 1);
  EXPECT_EQ(reg.ReadString("SSHPassword"), UCryptUtil::EncryptPassword("gate pw"));
  EXPECT_EQ(reg.ReadString("Port"), "50001"); // a text value, as the other DB2 values
  EXPECT_EQ(reg.ReadString("Database"), "SAMPLE");
  EXPECT_EQ(reg.ReadString("Protocol"), "TCPIP");
  // Searches the raw file, so a password in clear text would be found under whatever key or value
  // it was written.
  const std::string disk = ReadWholeFile(RegistryFile());
  EXPECT_EQ(disk.find("s3cret"), std::string::npos);
  EXPECT_EQ(disk.find("gate pw"), std::string::npos);

  TDB2DBLogonOption back;
  back.LoadFromRegistry(name);
  // The original holds clear passwords, so equality here means that loading decrypted them; the
  // flags checked next tell that the stored form was encrypted.
  ExpectSameFields(back, o);
  EXPECT_TRUE(back.PasswordEncrypted);
  EXPECT_TRUE(back.SSHOption->SSHPasswordEncrypted);
}

TEST_F(LogonOption, SaveFlagOffKeepsTheRegistryPasswordEmptyButNotTheSessionFile) {
  TDB2DBLogonOption o;
  FillSample(o);
  o.SavePassword = false;
  o.SSHOption->SSHSavePassword = false;
  o.SaveToRegistry("u@db");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(ListKey + "\\u@db", false));
  // With the save flags off the values are still written, but empty, so nothing remains to be
  // decrypted on loading.
  EXPECT_EQ(reg.ReadString("Password"), "");
  EXPECT_EQ(reg.ReadString("SSHPassword"), "");
  TDB2DBLogonOption fromRegistry;
  fromRegistry.LoadFromRegistry("u@db");
  EXPECT_EQ(fromRegistry.Password, "");
  EXPECT_FALSE(fromRegistry.SavePassword);
  EXPECT_EQ(fromRegistry.SSHOption->SSHPassword, "");

  const std::string file = MakeTestDir("logon-saveflag") + "/job.uld";
  o.SaveToIni(file, "SourceDB");
  TMyIniFile ini(file);
  // The session file records the flag as 0 and carries the cipher text all the same. Loading it
  // therefore gives back both passwords with the flags still off, unlike the registry.
  EXPECT_EQ(ini.ReadString("SourceDB", "SavePassword", ""), "0");
  EXPECT_EQ(ini.ReadString("SourceDB", "Password", ""), UCryptUtil::EncryptPassword("s3cret pw"));
  EXPECT_EQ(ini.ReadString("SourceDB", "SSHPassword", ""), UCryptUtil::EncryptPassword("gate pw"));
  EXPECT_EQ(ReadWholeFile(file).find("s3cret"), std::string::npos);
  TDB2DBLogonOption fromFile;
  fromFile.LoadFromIni(file, "SourceDB");
  ExpectSameFields(fromFile, o);
}

TEST_F(LogonOption, EmptyPasswordIsStoredEmpty) {
  TDB2DBLogonOption o;
  o.Username = "u";
  o.SavePassword = true;
  o.SaveToRegistry("u");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(ListKey + "\\u", false));
  // Reading an absent value could also give an empty text, so the presence of the value is checked
  // on its own.
  EXPECT_TRUE(reg.ValueExists("Password"));
  EXPECT_EQ(reg.ReadString("Password"), "");
  const std::string file = MakeTestDir("logon-empty") + "/job.uld";
  o.SaveToIni(file, "SourceDB");
  // The default "missing" tells an absent key from one that is present and empty. An empty
  // password is not encrypted, even though SavePassword is on.
  EXPECT_EQ(TMyIniFile(file).ReadString("SourceDB", "Password", "missing"), "");
  TDB2DBLogonOption back;
  back.LoadFromRegistry("u");
  EXPECT_EQ(back.Password, "");
}

TEST_F(LogonOption, NamesWithBackslashesAreEncodedAndListedBack) {
  TDB2DBLogonOption o;
  FillSample(o);
  o.UseSSH = false;
  o.SaveToRegistry("db2admin@host\\inst:SAMPLE");
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists("\\" + ListKey + "\\db2admin@host//inst:SAMPLE"));
  // Keys written by an older scheme, and the bookkeeping key, by hand.
  reg.OpenKey("\\" + ListKey + "\\old_$slash$_name", true);
  // LastTime sits beside the connections as a key of its own, and the list must leave it out.
  reg.OpenKey("\\" + ListKey + "\\LastTime", true);
  TStringList recent;
  // GetRecentLogons replaces the content of the list, so this entry must be gone afterwards.
  recent.Add("stale entry");
  o.GetRecentLogons(recent);
  // Both spellings of the backslash, "//" and "$slash$" between underscores, come back decoded, so
  // the entries are names for people and not key names.
  EXPECT_EQ(recent.Items(), (std::vector<std::string>{"db2admin@host\\inst:SAMPLE", "old\\name"}));
  TDB2DBLogonOption back;
  // A listed name can be passed straight back: loading encodes it again and reaches the same key.
  back.LoadFromRegistry(recent[0]);
  EXPECT_EQ(back.Database, "SAMPLE");
  EXPECT_EQ(back.Password, "s3cret pw");

  const struct {
    const char* name;
    const char* encoded;
  } cases[] = {{"plain", "plain"}, {"a\\b\\c", "a//b//c"}, {"\\", "//"}, {"a/b", "a/b"}};
  // A single slash is left alone in both directions; only a pair stands for a backslash, so "a/b"
  // stays "a/b".
  for (const auto& c : cases) {
    EXPECT_EQ(TLogonOption::EncodeName(c.name), c.encoded) << c.name;
    EXPECT_EQ(TLogonOption::DecodeName(c.encoded), c.name) << c.name;
  }
  // Both spellings may occur in one name, and decoding handles them together.
  EXPECT_EQ(TLogonOption::DecodeName("x_$slash$_y//z"), "x\\y\\z");
}

TEST_F(LogonOption, RecentListAndLastServer) {
  TDB2DBLogonOption o;
  TStringList recent;
  o.GetRecentLogons(recent);
  EXPECT_TRUE(recent.Empty());
  // SetUp has deleted the whole list key, so this covers asking before anything was ever saved.
  EXPECT_EQ(o.GetLastServer(""), "");
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists("\\" + ListKey)); // asking created nothing

  // The second argument selects the value: "" goes to LastServer and "Source" to LastSourceServer.
  // They are kept apart, so setting one does not disturb the others.
  o.SetLastServer("u@db", "");
  o.SetLastServer("v@src", "Source");
  o.SetLastServer("w@dest", "Dest");
  EXPECT_EQ(o.GetLastServer(""), "u@db");
  EXPECT_EQ(o.GetLastServer("Source"), "v@src");
  EXPECT_EQ(o.GetLastServer("Dest"), "w@dest");
  ASSERT_TRUE(reg.OpenKey("\\" + ListKey, false));
  EXPECT_EQ(reg.ReadString("LastServer"), "u@db");
  EXPECT_EQ(reg.ReadString("LastSourceServer"), "v@src");
  o.GetRecentLogons(recent);
  EXPECT_TRUE(recent.Empty()); // values are not connections
}

TEST_F(LogonOption, LoadingAnUnknownNameGivesAnEmptyOption) {
  TDB2DBLogonOption o;
  FillSample(o);
  o.UseSSH = false;
  // The option is filled beforehand, so the checks below show that loading clears old fields and
  // does not merely skip values it cannot find.
  o.LoadFromRegistry("nobody@nowhere");
  EXPECT_FALSE(o.SavePassword);
  EXPECT_FALSE(o.PasswordEncrypted);
  EXPECT_FALSE(o.UseSSH);
  EXPECT_EQ(o.Password, "");
  // An absent value gives "0" here, while an unreadable text such as "yes" gives "False"; both
  // mean off.
  EXPECT_EQ(o.UseUnicode, "0");
  EXPECT_EQ(o.Username, "");
  EXPECT_EQ(o.Database, "");
  EXPECT_EQ(o.Port, "");
  TRegistry reg;
  // Loading creates the key it looks for, whereas asking for the list or the last server does not.
  EXPECT_TRUE(reg.KeyExists("\\" + ListKey + "\\nobody@nowhere"));
}

TEST_F(LogonOption, OlderRegistryEntries) {
  TRegistry reg;
  reg.OpenKey("\\" + ListKey + "\\old", true);
  // In such an entry "Server" holds the database name, and it is used while "Database" is empty.
  reg.WriteString("Server", "OLDDB");
  reg.WriteString("Database", "");
  TDB2DBLogonOption o;
  o.LoadFromRegistry("old");
  EXPECT_EQ(o.Database, "OLDDB");
  // reg still has the entry open, so this changes the same connection. A filled "Database" wins
  // although "Server" is still there.
  reg.WriteString("Database", "NEWDB");
  o.LoadFromRegistry("old");
  EXPECT_EQ(o.Database, "NEWDB");
}

TEST_F(LogonOption, UnusedSSHValuesStayInTheRegistry) {
  TDB2DBLogonOption o;
  FillSample(o);
  o.SaveToRegistry("c");
  o.UseSSH = false;
  // Saving again under the same name with SSH off rewrites the flag and does not touch the SSH
  // values of the first save.
  o.SaveToRegistry("c");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\" + ListKey + "\\c", false));
  EXPECT_EQ(reg.ReadInteger("UseSSH"), 0);
  EXPECT_EQ(reg.ReadString("SSHHost"), "gate.example.com");
  TDB2DBLogonOption back;
  back.LoadFromRegistry("c");
  EXPECT_FALSE(back.UseSSH);
  EXPECT_EQ(back.SSHOption->SSHHost, ""); // not read while UseSSH is off
}

TEST_F(LogonOption, DamagedRegistryEntriesThatFailTheLoad) {
  TRegistry reg;
  // Each entry lacks or spoils exactly one thing: the first claims encryption for a text that is
  // not hex, the second has the SSH save flag but no port, and the third has the port but no save
  // flag. The error can then be tied to that one cause.
  reg.OpenKey("\\" + ListKey + "\\nohex", true);
  reg.WriteInteger("PasswordEncrypted", 1);
  reg.WriteString("Password", "not hex!");
  reg.OpenKey("\\" + ListKey + "\\noport", true);
  reg.WriteInteger("UseSSH", 1);
  reg.WriteInteger("SSHSavePassword", 0);
  reg.OpenKey("\\" + ListKey + "\\noflag", true);
  reg.WriteInteger("UseSSH", 1);
  reg.WriteInteger("SSHPort", 22);
  const struct {
    const char* name;
    const char* error;
  } cases[] = {{"nohex", "Error: not a Hex String"},
               {"noport", "Failed to get data for 'SSHPort'"},
               {"noflag", "Failed to get data for 'SSHSavePassword'"}};
  for (const auto& c : cases) {
    TDB2DBLogonOption o;
    // These faults make the load throw, with the missing value named in the message, instead of
    // falling back to a default.
    EXPECT_EQ(ErrorOf([&] { o.LoadFromRegistry(c.name); }), c.error) << c.name;
  }
}

TEST_F(LogonOption, DamagedSavedValuesFallBackInsteadOfBlockingTheLogon) {
  TRegistry reg;
  reg.OpenKey("\\" + ListKey + "\\odd", true);
  reg.WriteString("UseUnicode", "yes");
  // Stored as a number where a text is usual; loading still has to deliver the text "50002".
  reg.WriteInteger("Port", 50002);
  reg.WriteString("Protocol", "IPC");
  TDB2DBLogonOption o;
  ASSERT_NO_THROW(o.LoadFromRegistry("odd"));
  EXPECT_EQ(o.UseUnicode, "False");
  EXPECT_EQ(o.Port, "50002");
  EXPECT_EQ(o.GetKnownProtocol(), "TCPIP");
  reg.WriteString("UseUnicode", "True");
  reg.WriteString("Port", "");
  o.LoadFromRegistry("odd");
  EXPECT_EQ(o.UseUnicode, "True");
  // An empty port counts as the default 50000 when a number is needed.
  EXPECT_EQ(o.GetPortNumber(), 50000);

  const struct {
    const char* port;
    int number;
  } ports[] = {{"", 50000},    {"abc", 50000},  {"50x", 50000}, {"0", 50000},
               {"-1", 50000},  {"65536", 50000}, {"1", 1},      {" 50001 ", 50001},
               {"65535", 65535}};
  // Numbers from 1 to 65535 are taken, after blanks at the ends are removed; anything else becomes
  // 50000. "50x" is refused as a whole and not read as 50.
  for (const auto& p : ports) {
    o.Port = p.port;
    EXPECT_EQ(o.GetPortNumber(), p.number) << "'" << p.port << "'";
    TDBConnection c;
    // The connection must receive the same corrected number, not the raw text of Port.
    o.ApplyToConnection(c);
    EXPECT_EQ(c.Port, p.number) << "'" << p.port << "'";
  }
  const struct {
    const char* text;
    const char* protocol;
  } protocols[] = {{"TCPIP", "TCPIP"}, {"Standard", "Standard"}, {"standard", "Standard"},
                   {"tcpip", "TCPIP"}, {"", "TCPIP"},               {"IPC", "TCPIP"}};
  // Case is ignored and the result has the fixed spelling, so "standard" gives "Standard"; an
  // empty or unknown text gives "TCPIP".
  for (const auto& p : protocols) {
    o.Protocol = p.text;
    EXPECT_EQ(o.GetKnownProtocol(), p.protocol) << p.text;
  }
  const struct {
    const char* text;
    bool value;
  } flags[] = {{"True", true}, {"true", true},   {"1", true},  {"-1", true},  {"False", false},
               {"0", false},   {"maybe", false}, {"", false},  {"FALSE", false}};
  // Besides "True" in any case shown, both 1 and -1 count as on; a text that is neither a known
  // word nor a number is off.
  for (const auto& f : flags) {
    o.UseUnicode = f.text;
    EXPECT_EQ(o.UseUnicodeValue(), f.value) << f.text;
  }
}

TEST_F(LogonOption, SessionFileSectionRoundTrip) {
  const std::string file = MakeTestDir("logon-ini") + "/job.uld";
  TDB2DBLogonOption source;
  FillSample(source);
  TDB2DBLogonOption target;
  target.Username = "other";
  target.Password = "t pw";
  target.Database = "TARGETDB";
  target.Protocol = "Standard";
  target.Port = "50000";
  source.SaveToIni(file, "SourceDB");
  target.SaveToIni(file, "TargetDB");
  // Checked after both saves, so it also shows that writing the second section left the first one
  // whole. The comparison includes the order of the keys in the file.
  EXPECT_EQ(SectionKeys(file, "SourceDB"),
            (std::vector<std::string>{"SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "DBType",
                                      "SSHHost", "SSHPort", "SSHUserName", "SSHSavePassword", "SSHPasswordEncrypted",
                                      "SSHPassword", "Hostname", "Port", "Username", "Database", "Protocol"}));
  // Without SSH the SSH keys are left out.
  EXPECT_EQ(SectionKeys(file, "TargetDB"),
            (std::vector<std::string>{"SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "DBType",
                                      "Hostname", "Port", "Username", "Database", "Protocol"}));
  TMyIniFile ini(file);
  EXPECT_EQ(ini.ReadString("SourceDB", "DBType", ""), "DB2");
  EXPECT_EQ(ini.ReadString("SourceDB", "UseUnicode", ""), "1");
  EXPECT_EQ(ini.ReadString("SourceDB", "PasswordEncrypted", ""), "1");

  TDB2DBLogonOption back;
  back.LoadFromIni(file, "SourceDB");
  ExpectSameFields(back, source);
  TDB2DBLogonOption backTarget;
  backTarget.LoadFromIni(file, "TargetDB");
  EXPECT_EQ(backTarget.UseUnicode, "False"); // unset, written as "0"
  // The original left this field empty, and the file turned it into "0"; it is adjusted so that
  // the comparison covers the remaining fields.
  target.UseUnicode = "False";
  ExpectSameFields(backTarget, target);
}

TEST_F(LogonOption, SessionFileBooleansAreNumbers) {
  const std::string file = MakeTestDir("logon-ini-bool") + "/job.uld";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is loaded.
  std::ofstream(file) << "[SourceDB]\r\nSavePassword=True\r\nUseUnicode=true\r\nUseSSH=yes\r\n"
                         "Username=u\r\nDatabase=D\r\n"
                         "[TargetDB]\r\nSavePassword=2\r\nUseUnicode=1\r\nUseSSH=1\r\nSSHHost=g\r\nPort=\r\n";
  TDB2DBLogonOption o;
  o.LoadFromIni(file, "SourceDB");
  // The words "True", "true" and "yes" are not numbers and so count as off here, although
  // UseUnicodeValue accepts "True" as a text.
  EXPECT_FALSE(o.SavePassword);
  EXPECT_EQ(o.UseUnicode, "False");
  EXPECT_FALSE(o.UseSSH);
  EXPECT_EQ(o.Port, "50000"); // no Port key
  EXPECT_EQ(o.Protocol, "");
  // The same object is loaded again, so values from the first section must not linger.
  o.LoadFromIni(file, "TargetDB");
  // Any number other than 0 would be too narrow a claim from one case, but 2 does count as on, so
  // the test is not for 1 alone.
  EXPECT_TRUE(o.SavePassword);
  EXPECT_EQ(o.UseUnicode, "True");
  EXPECT_TRUE(o.UseSSH);
  EXPECT_EQ(o.SSHOption->SSHHost, "g");
  // SSHPort is absent from the section and falls back to 22, whereas the registry load fails
  // without it.
  EXPECT_EQ(o.SSHOption->SSHPort, 22);
  EXPECT_FALSE(o.SSHOption->SSHSavePassword);
  EXPECT_EQ(o.Port, ""); // present but empty
  EXPECT_EQ(o.GetPortNumber(), 50000);
}

TEST_F(LogonOption, CommandLineParameters) {
  const struct {
    std::vector<std::string> params;
    // The expected fields, in this order. A missing protocol is expected as "Standard", not as the
    // "TCPIP" that GetKnownProtocol falls back to.
    const char *user, *password, *database, *protocol, *hostname, *port, *unicode;
  } cases[] = {
      {{"db2_username=jo", "server=SAMPLE", "db2_port=50000"}, "jo", "", "SAMPLE", "Standard", "", "50000", "False"},
      {{"db2_username=  jo ", "username=other", "db2_server= X "}, "jo", "", "X", "Standard", "", "", "False"},
      {{"db2_username=", "username=ann", "DB2_SERVER=X", "Protocol=TCPIP", "HostName=h", "port=1", "password=p w"},
       "ann", "p w", "X", "TCPIP", "h", "1", "False"},
      {{"db2_password=a=b", "db2_protocol=TCPIP", "protocol=Standard", "db2_hostname=h1", "hostname=h2"}, "", "a=b",
       "", "TCPIP", "h1", "", "False"},
      {{"db2_unicode=TRUE"}, "", "", "", "Standard", "", "", "true"},
      {{"db2_unicode= "}, "", "", "", "Standard", "", "", "False"},
      {{"unicode=true"}, "", "", "", "Standard", "", "", "False"}, // no plain alias for it
      // The database keys name the database too, after the server keys.
      {{"database=D"}, "", "", "D", "Standard", "", "", "False"},
      {{"DB2_Database= D2 ", "database=D"}, "", "", "D2", "Standard", "", "", "False"},
      {{"database=D", "server=S"}, "", "", "S", "Standard", "", "", "False"},
      {{}, "", "", "", "Standard", "", "", "False"},
  };
  // Keys with the db2_ prefix win over the plain ones, and the server keys win over the database
  // keys, whatever their order on the line. A blank value counts as not given: "db2_username="
  // lets "username=ann" through. Values are split at the first "=", so the password "a=b" stays
  // whole.
  for (const auto& c : cases) {
    TDB2DBLogonOption o;
    o.UseSSH = true;
    o.SavePassword = true;
    o.LoadFromCmdLine(TStringList(c.params));
    const std::string what = TStringList(c.params).Text();
    EXPECT_EQ(o.Username, c.user) << what;
    EXPECT_EQ(o.Password, c.password) << what;
    EXPECT_EQ(o.Database, c.database) << what;
    EXPECT_EQ(o.Protocol, c.protocol) << what;
    EXPECT_EQ(o.Hostname, c.hostname) << what;
    EXPECT_EQ(o.Port, c.port) << what;
    EXPECT_EQ(o.UseUnicode, c.unicode) << what;
    // Both flags were set before loading and no parameter speaks of them, so they must keep their
    // values.
    EXPECT_TRUE(o.UseSSH) << what;
    EXPECT_TRUE(o.SavePassword) << what;
  }
}

TEST_F(LogonOption, CommandLineText) {
  TDB2DBLogonOption o;
  FillSample(o);
  // Values stand in quotes, so the password "s3cret pw" stays one argument despite its blank, and
  // the text starts with a blank so that it can follow a program name.
  EXPECT_EQ(o.GetCmdLineText(), " db2_username=\"db2admin\" db2_password=\"s3cret pw\" db2_server=\"SAMPLE\""
                                " db2_protocol=\"TCPIP\" db2_hostname=\"db.example.com\" db2_port=\"50001\""
                                " db2_unicode=\"True\"");
  TDB2DBLogonOption empty;
  // Unset fields are written with empty quotes and not left out, and the protocol shows no
  // default.
  EXPECT_EQ(empty.GetCmdLineText(), " db2_username=\"\" db2_password=\"\" db2_server=\"\" db2_protocol=\"\""
                                    " db2_hostname=\"\" db2_port=\"\" db2_unicode=\"\"");
}

TEST_F(LogonOption, DescriptionsAndLogText) {
  const struct {
    const char* protocol;
    const char* description;
  } cases[] = {{"TCPIP", "jo@db.example.com:50001:SAMPLE"},
               {"Standard", "jo@SAMPLE"},
               {"", "jo@db.example.com:50001:SAMPLE"}};
  // "Standard" leaves host and port out of the description, although both are set; an empty
  // protocol is described like TCPIP.
  for (const auto& c : cases) {
    TDB2DBLogonOption o;
    o.Username = "jo";
    o.Hostname = "db.example.com";
    o.Port = "50001";
    o.Database = "SAMPLE";
    o.Protocol = c.protocol;
    EXPECT_EQ(o.GetDescription(Connection), c.description) << c.protocol;
  }
  TDB2DBLogonOption o;
  o.UseSSH = true;
  o.UseUnicode = "True";
  // A true UseSSH is written as -1, while UseUnicode appears as the text it holds, so "0" further
  // down is not turned into "False".
  EXPECT_EQ(o.ToString(), "DBType: DB2, UseSSH: -1, UseUnicode: True");
  o.UseSSH = false;
  o.UseUnicode = "0";
  EXPECT_EQ(o.ToString(), "DBType: DB2, UseSSH: 0, UseUnicode: 0");
}

TEST_F(LogonOption, Validate) {
  const struct {
    const char *user, *password, *database, *message;
  } cases[] = {{"", "", "", "Please enter Username."},
               {"", "p", "D", "Please enter Username."},
               {"u", "", "D", "Please enter Password."},
               {"u", "p", "", "Please choose/enter Server."},
               {"u", "p", "D", ""}};
  // The checks run in the order username, password, database and stop at the first empty one, so
  // three empty fields give just the username message.
  for (const auto& c : cases) {
    TDB2DBLogonOption o;
    o.Username = c.user;
    o.Password = c.password;
    o.Database = c.database;
    // An empty expected message stands for a valid option, which saves a separate column for the
    // result.
    EXPECT_EQ(o.Validate(), std::string(c.message).empty()) << c.message;
    EXPECT_EQ(o.ErrorMessage, c.message);
  }
}

TEST_F(LogonOption, ConnectionFields) {
  TDB2DBLogonOption o;
  FillSample(o);
  o.Protocol = "Standard"; // the connection still receives host and port
  TDBConnection c;
  o.ApplyToConnection(c);
  EXPECT_EQ(c.Server, "db.example.com");
  EXPECT_EQ(c.Port, 50001);
  EXPECT_EQ(c.Database, "SAMPLE");
  EXPECT_EQ(c.UserName, "db2admin");
  EXPECT_EQ(c.Password, "s3cret pw");
  // UseUnicode has no field of its own among those checked here and travels as a named option;
  // LoadFromConnection must bring it back from there.
  EXPECT_EQ(c.SpecificOptions.Value("UseUnicode"), "True");

  TDB2DBLogonOption back;
  back.LoadFromConnection(c);
  EXPECT_EQ(back.Username, "db2admin");
  EXPECT_EQ(back.Password, "s3cret pw");
  EXPECT_EQ(back.UseUnicode, "True");
  EXPECT_EQ(back.Database, "SAMPLE");
  EXPECT_EQ(back.Hostname, "db.example.com");
  EXPECT_EQ(back.Port, "50001");

  back.ParseServerText("Database=D;Protocol=TCPIP;Hostname=h;Port=1");
  EXPECT_EQ(back.Database + "|" + back.Protocol + "|" + back.Hostname + "|" + back.Port, "D|TCPIP|h|1");
  // Each parse starts afresh: the fields not named are emptied, not kept from the text before. The
  // key is matched without regard to case.
  back.ParseServerText("hostname=h2");
  EXPECT_EQ(back.Database + "|" + back.Protocol + "|" + back.Hostname + "|" + back.Port, "||h2|");
}

TEST_F(LogonOption, CliDriverFolderBesideTheSavedConnections) {
  TRegistry reg;
  // Asking for the folder creates the list key that SetUp deleted, which is why it can be opened
  // without the create flag on the next line.
  EXPECT_EQ(UDB2Util::GetCliDriverFolder(), "");
  ASSERT_TRUE(reg.OpenKey("\\" + ListKey, false));
  EXPECT_TRUE(reg.ValueExists("CLIDriverFolder")); // created empty for the user to find
  UDB2Util::SetCliDriverFolder("/opt/ibm/clidriver");
  EXPECT_EQ(UDB2Util::GetCliDriverFolder(), "/opt/ibm/clidriver");
  EXPECT_EQ(reg.ReadString("CLIDriverFolder"), "/opt/ibm/clidriver");
  TStringList recent;
  TDB2DBLogonOption().GetRecentLogons(recent);
  // The folder is a value of the list key and not a key below it, so it does not appear as a
  // connection.
  EXPECT_TRUE(recent.Empty());
}
