// Logging on to the DB2 stand-in from a session-file section and from
// command-line parameters, directly and through the SSH tunnel to the test
// SSH server, the keep-alive check, and the tunnel's port search and host keys.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "DBTestSupport.h"
#include "SshServerPause.h"
#include "TestSupport.h"
#include "UDB2DBLogonOption.h"
#include "UDBLogon.h"
#include "UDBObjectFactory.h"
#include "UDBQuery.h"
#include "UDBReadSettings.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"
#include "URttiUtil.h"
#include "USSHConnection.h"
#include "USystemUtil.h"

// Dialects of test kinds: one whose keep-alive statement the stand-in can
// run, and one without a statement.
class TKeepTstDBHelper : public TDBHelper {
public:
  // TDBLogon("KeepTst") picks this class by its name, which is T, the kind and DBHelper, so
  // renaming the class means renaming the kind in the tests as well.
  std::string GetKeepAliveSql() override { return "select 1"; }
};
class TNoKeepTstDBHelper : public TDBHelper {};
// One whose statement the server answers with an error.
class TRefusedKeepTstDBHelper : public TDBHelper {
public:
  // The server rejects the column name but the session survives, so the check fails without the
  // connection being dead.
  std::string GetKeepAliveSql() override { return "select no_such_column_anywhere"; }
};

// A logon dialog as the GUI would register it.
class TTstLogonDialog : public TDBLogonForm {
public:
  using TDBLogonForm::TDBLogonForm;
  static inline int Created = 0;
  // TearDown does not reset this, so a test notes the value first and compares the difference.
  static inline int Changed = 0;
  // Plays the user while the dialog is up. When it is empty, ShowModal returns at once, as if the
  // dialog had been closed untouched.
  static inline std::function<void(TTstLogonDialog&)> OnShow;
  void ShowModal() override {
    if (OnShow) OnShow(*this);
  }

protected:
  void ConnectionChanged() override { ++Changed; }
};

namespace {
// Returns the prefix on a match and the whole text otherwise, so that a failing EXPECT_EQ prints
// the real message instead of just "false". With prefix "ab", "abc" gives "ab" and "xbc" gives
// "xbc". A text shorter than the prefix simply does not match.
std::string StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0 ? prefix : text;
}

// Gives the first field of the first row as a string of its own, which stays valid after the query
// object is gone.
std::string QueryText(TDBConnection& c, const std::string& sql) {
  TDBQuery q(&c);
  q.SQL = sql;
  q.Open();
  return std::string(q.FieldText(0));
}

// The process id stands for the server session: the same id later means the connection was kept,
// another one means it was opened anew.
std::string BackendPid(TDBConnection& c) { return QueryText(c, "select pg_backend_pid()"); }

// Ends a session of the stand-in from another connection, as a server
// restart or an idle timeout would; waits until the session is gone.
void TerminateBackend(const std::string& pid) {
  TDBConnection admin;
  SetStandinFields(admin);
  admin.Open();
  // The second argument makes the server wait up to 30000 ms for the process to end. Without the
  // wait, a check made right afterwards could still find the old session alive. The case turns the
  // boolean into a plain 1 or 0 to compare as text.
  EXPECT_EQ(QueryText(admin, "select case when pg_terminate_backend(" + pid + ", 30000) then 1 else 0 end"), "1");
}

// A listening socket on 127.0.0.1:port for as long as it lives.
class TListener {
public:
  // Does not throw when the port is taken; the caller has to look at Ok. Connections are never
  // accepted, since occupying the port is enough for the port search.
  explicit TListener(int port) {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Ok = ::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(FFd, 1) == 0;
  }
  ~TListener() { ::close(FFd); }
  // A copy would close the same descriptor a second time.
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;
  bool Ok = false;

private:
  int FFd = -1;
};

// Tries the bind without listening and gives the port back before returning, so the answer
// describes only the moment of the call.
bool CanBind(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The first of count consecutive free ports, away from the tunnel's default
// start so that tests running side by side do not meet there.
int FreePorts(int count) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int base = FreeLoopbackPort();
    // Keeps the whole range inside the 16-bit port numbers, as the cast in CanBind would wrap a
    // larger one. For 20 ports the highest base let through is 65515.
    if (base + count > 65535) continue;
    bool free = true;
    // Stops at the first port in use. A new random base is then tried, rather than moving on from
    // the busy port.
    for (int p = base; p < base + count && free; ++p) free = CanBind(p) && !USystemUtil::IsPortListening(p);
    if (free) return base;
  }
  // Marks the test as failed but does not leave it, so 0 goes back to the caller, and tests that
  // build on the range assert that the base is above 0.
  ADD_FAILURE() << "no free local ports";
  return 0;
}


// Gives the reason for skipping, naming the first variable that is unset or empty, or an empty
// string when all four are there.
std::string SshMissing() {
  for (const char* name :
       {"STROVIX_TEST_SSH_HOST", "STROVIX_TEST_SSH_PORT", "STROVIX_TEST_SSH_USER", "STROVIX_TEST_SSH_PASSWORD"})
    if (Env(name).empty())
      return std::string("The SSH test server is not running: ") + name +
             " is not set (run the tests through scripts/test, or eval the output of scripts/sshd-standin start)";
  return "";
}

// Fills a tunnel object directly, for the tests that connect it without a TDBLogon.
void SetSshFields(TSSHConnection& t) {
  t.Host = Env("STROVIX_TEST_SSH_HOST");
  t.Port = std::atoi(Env("STROVIX_TEST_SSH_PORT").c_str());
  t.UserName = Env("STROVIX_TEST_SSH_USER");
  t.Password = Env("STROVIX_TEST_SSH_PASSWORD");
}

// The same server as in SetSshFields, but as the option that is saved to a session file and
// reaches the tunnel through the logon.
void SetSshOption(TSSHConnectionOption& o) {
  o.SSHHost = Env("STROVIX_TEST_SSH_HOST");
  o.SSHPort = std::atoi(Env("STROVIX_TEST_SSH_PORT").c_str());
  o.SSHUserName = Env("STROVIX_TEST_SSH_USER");
  o.SSHPassword = Env("STROVIX_TEST_SSH_PASSWORD");
}

// Has the form user@host:port:database, which a session-file logon reports. A command-line logon
// reports just user@database.
std::string StandinDescription() {
  return Env("STROVIX_TEST_DB2_USER") + "@" + Env("STROVIX_TEST_DB2_HOST") + ":" + Env("STROVIX_TEST_DB2_PORT") + ":" +
         Env("STROVIX_TEST_DB2_DATABASE");
}

// A session file whose "SourceDB" section logs on to the stand-in.
std::string WriteSessionFile(const std::string& dir, bool useSsh, const std::string& password) {
  const std::string file = MakeTestDir(dir) + "/run.uld";
  TDB2DBLogonOption o;
  SetStandinOption(o);
  o.Password = password;
  // Set so that a test can see the value come back from the file after the logon.
  o.UseUnicode = "True";
  o.UseSSH = useSsh;
  // The SSH fields have to be in place before SaveToIni, which writes the option as it is at that
  // moment.
  if (useSsh) SetSshOption(*o.SSHOption);
  o.SaveToIni(file, "SourceDB");
  return file;
}


// Hooks are process-wide: every test leaves them as it found them.
class DBLogon : public ::testing::Test {
protected:
  // Runs before each test of this fixture, so within one process the same classes are registered
  // repeatedly.
  void SetUp() override {
    TRttiUtil::RegisterClass<TKeepTstDBHelper>();
    TRttiUtil::RegisterClass<TNoKeepTstDBHelper>();
    TRttiUtil::RegisterClass<TRefusedKeepTstDBHelper>();
  }
  // The hooks installed by the tests capture local variables or the fixture by reference. Left in
  // place, they would be called on objects that no longer exist.
  void TearDown() override {
    TDBLogon::LogonFormFactory = nullptr;
    TDBLogon::ShowErrorMessage = nullptr;
    TSSHConnection::ConfirmServerKey = nullptr;
    TTstLogonDialog::OnShow = nullptr;
  }
};

class SSHTunnel : public DBLogon {
protected:
  // Replaces the base SetUp without calling it, so the KeepTst kinds are not registered here; the
  // tunnel tests log on with DB2 only.
  void SetUp() override {
    const std::string why = SshMissing();
    if (!why.empty()) SKIP_OR_FAIL(why);
    // Each test starts without stored keys. A key left by an earlier test would be accepted
    // silently, and the counts in Asked would be wrong.
    std::remove(TSSHConnection::GetKnownHostsFile().c_str());
  }
  void AcceptKeys() {
    // Answers yes to any key and counts the questions, so a test can tell a key that was confirmed
    // from one that was found in the known hosts file.
    TSSHConnection::ConfirmServerKey = [this](const TSshHostKey& key) {
      ++Asked;
      LastKey = key;
      return true;
    };
  }
  int Asked = 0;
  TSshHostKey LastKey;
};
} // namespace

TEST_F(DBLogon, FromASessionFileSection) {
  REQUIRE_STANDIN();
  const std::string file = WriteSessionFile("logon-ini", false, Env("STROVIX_TEST_DB2_PASSWORD"));
  // The file must not hold the password in readable form, yet the logon below has to recover it
  // from there.
  EXPECT_EQ(ReadWholeFile(file).find(Env("STROVIX_TEST_DB2_PASSWORD")), std::string::npos);
  TDBLogon logon("DB2");
  EXPECT_TRUE(logon.LogonFromIni(file, "SourceDB"));
  EXPECT_TRUE(logon.IsConnected());
  EXPECT_EQ(logon.GetDescription(), StandinDescription());
  EXPECT_EQ(logon.GetLogonOption()->UseUnicode, "True");
  EXPECT_EQ(logon.GetConnection()->Server, Env("STROVIX_TEST_DB2_HOST"));
  // This one-row DB2 table holds "Y", so the answer shows that statements really run on the
  // connection.
  EXPECT_EQ(QueryText(*logon.GetConnection(), "select ibmreqd from sysibm.sysdummy1"), "Y");
  EXPECT_FALSE(logon.GetTunnel()->IsConnected());
  // Logging on again replaces the open connection.
  const std::string pid = BackendPid(*logon.GetConnection());
  EXPECT_TRUE(logon.LogonFromIni(file, "SourceDB"));
  // A changed process id proves that a new session was opened, not that the old one was reused.
  EXPECT_NE(BackendPid(*logon.GetConnection()), pid);
  logon.Logoff();
  EXPECT_FALSE(logon.IsConnected());
}

TEST_F(DBLogon, FromCommandLineParameters) {
  REQUIRE_STANDIN();
  TDBLogon logon("DB2");
  // Settings of an earlier session-file logon through SSH do not make the
  // command line use a tunnel.
  logon.GetLogonOption()->UseSSH = true;
  // The .invalid domain never resolves, so the logon could not succeed if it tried this tunnel.
  logon.GetLogonOption()->SSHOption->SSHHost = "unreachable.invalid";
  // Covers the spellings the parser takes: names with and without the db2_ prefix, in either case,
  // blanks around a value, and an unknown name that is ignored. Note that "server" carries the
  // database name, while the host comes from db2_hostname.
  const TStringList params{"db2_username=" + Env("STROVIX_TEST_DB2_USER"),
                           "password=" + Env("STROVIX_TEST_DB2_PASSWORD"),
                           "server=" + Env("STROVIX_TEST_DB2_DATABASE"),
                           "DB2_HOSTNAME= " + Env("STROVIX_TEST_DB2_HOST") + " ", "db2_port=" + Env("STROVIX_TEST_DB2_PORT"),
                           "some_other=1"};
  EXPECT_TRUE(logon.LogonFromCmdLine(params));
  EXPECT_TRUE(logon.IsConnected());
  EXPECT_FALSE(logon.GetTunnel()->IsConnected());
  EXPECT_EQ(logon.GetDescription(), Env("STROVIX_TEST_DB2_USER") + "@" + Env("STROVIX_TEST_DB2_DATABASE"));
  EXPECT_EQ(QueryText(*logon.GetConnection(), "select ibmreqd from sysibm.sysdummy1"), "Y");
}

TEST_F(DBLogon, FailedLogonsNameTheDatabase) {
  REQUIRE_STANDIN();
  const std::string db = Env("STROVIX_TEST_DB2_DATABASE");
  // Everything but the password is right, so the failure comes from the server refusing the logon
  // and not from reading the file.
  const std::string file = WriteSessionFile("logon-ini-bad", false, "wrong password");
  TDBLogon logon("DB2");
  std::string error = ErrorOf([&] { logon.LogonFromIni(file, "SourceDB"); });
  EXPECT_EQ(StartsWith(error, "Can not via ini login database " + db + ". "), "Can not via ini login database " + db + ". ");
  EXPECT_GT(error.size(), std::string("Can not via ini login database " + db + ". ").size()); // the driver's reason follows
  EXPECT_FALSE(logon.IsConnected());

  // The same failure by the other route, this time with the prefixed names. Only "cmd" in place of
  // "ini" tells the two messages apart.
  const TStringList params{"db2_username=" + Env("STROVIX_TEST_DB2_USER"), "db2_password=wrong password",
                           "db2_server=" + db, "db2_hostname=" + Env("STROVIX_TEST_DB2_HOST"),
                           "db2_port=" + Env("STROVIX_TEST_DB2_PORT")};
  error = ErrorOf([&] { logon.LogonFromCmdLine(params); });
  EXPECT_EQ(StartsWith(error, "Can not via cmd login database " + db + ". "), "Can not via cmd login database " + db + ". ");
  EXPECT_FALSE(logon.IsConnected());
}

TEST_F(DBLogon, TheDialogComesFromTheRegisteredFactory) {
  TDBLogon logon("DB2");
  // With no factory registered the call throws, instead of returning false as it does for a dialog
  // closed without a connection.
  EXPECT_EQ(ErrorOf([&] { logon.LogonWithDialog(); }),
            "The logon dialog of DB2 needs the graphical interface, which is not running.");

  int created = 0;
  TDBLogon::LogonFormFactory = [&](const std::string& kind) {
    EXPECT_EQ(kind, "DB2");
    ++created;
    return std::make_unique<TTstLogonDialog>(nullptr);
  };
  std::vector<TFormUseMode> modes;
  // Checks that the dialog works on the logon's own objects, not on copies, and then logs on as a
  // user would.
  TTstLogonDialog::OnShow = [&](TTstLogonDialog& d) {
    modes.push_back(d.FormUseMode());
    EXPECT_EQ(d.Connection(), logon.GetConnection());
    EXPECT_EQ(d.SSHConnection(), logon.GetTunnel());
    EXPECT_EQ(d.DBLogonOption(), logon.GetLogonOption());
    if (StandinMissing().empty()) {
      SetStandinOption(*dynamic_cast<TDB2DBLogonOption*>(d.DBLogonOption()));
      // The option has to be applied before Open, which uses the fields of the connection.
      d.DBLogonOption()->ApplyToConnections(*d.Connection(), *d.SSHConnection());
      d.Connection()->Open();
    }
  };
  const int changed = TTstLogonDialog::Changed;
  EXPECT_EQ(logon.LogonWithDialog(), StandinMissing().empty());
  EXPECT_EQ(logon.LogonWithDialog(), StandinMissing().empty());
  EXPECT_EQ(created, 1); // made once, shown again
  EXPECT_EQ(modes, (std::vector<TFormUseMode>{fumSingleLogon, fumSingleLogon}));
  // One notification for each of the two showings, whether or not a connection was made.
  EXPECT_EQ(TTstLogonDialog::Changed - changed, 2);
}

TEST_F(DBLogon, EnsureConnectedReconnectsAfterTheServerDroppedTheSession) {
  REQUIRE_STANDIN();
  // The DB2 dialect's keep-alive statement.
  TDBLogon logon("DB2");
  ASSERT_TRUE(logon.LogonFromIni(WriteSessionFile("logon-keepalive", false, Env("STROVIX_TEST_DB2_PASSWORD")),
                                 "SourceDB"));
  const std::string pid = BackendPid(*logon.GetConnection());
  // The client is not told of this: its connection object still counts as open, and only the
  // keep-alive statement can find out.
  TerminateBackend(pid);
  std::string shown;
  // A reconnect that succeeds has to stay silent, so any message caught here fails the test.
  TDBLogon::ShowErrorMessage = [&](const std::string& m) { shown = m; };
  EXPECT_TRUE(logon.EnsureConnected());
  EXPECT_EQ(shown, "");
  EXPECT_NE(BackendPid(*logon.GetConnection()), pid);
  EXPECT_EQ(QueryText(*logon.GetConnection(), "select ibmreqd from sysibm.sysdummy1"), "Y");
}

TEST_F(DBLogon, EnsureConnectedKeepsALiveConnection) {
  REQUIRE_STANDIN();
  TDBLogon logon("KeepTst");
  // No logon option is registered for this kind, so the fields are set on the connection itself
  // instead of through a session file.
  SetStandinFields(*logon.GetConnection());
  logon.GetConnection()->Open();
  const std::string pid = BackendPid(*logon.GetConnection());
  EXPECT_TRUE(logon.EnsureConnected());
  EXPECT_EQ(BackendPid(*logon.GetConnection()), pid); // checked, not reopened
  TerminateBackend(pid);
  EXPECT_TRUE(logon.EnsureConnected());
  EXPECT_NE(BackendPid(*logon.GetConnection()), pid);

  // Without a keep-alive statement the open state decides.
  TDBLogon plain("NoKeepTst");
  SetStandinFields(*plain.GetConnection());
  EXPECT_FALSE(plain.IsConnected());
  EXPECT_TRUE(plain.EnsureConnected());
  EXPECT_TRUE(plain.IsConnected());
}

// A check the server answered, even with an error, finds the connection
// alive: it is not closed, so a result open on it (the SQL window's) is not
// cut, and nothing is shown. The DB2 dialect's own check is one the
// stand-in answers too.
TEST_F(DBLogon, EnsureConnectedKeepsAConnectionWhoseServerAnswered) {
  REQUIRE_STANDIN();
  // One kind whose check succeeds and one whose check the server rejects; both have to leave the
  // session alone.
  for (const char* kind : {"DB2", "RefusedKeepTst"}) {
    SCOPED_TRACE(kind);
    TDBLogon logon(kind);
    SetStandinFields(*logon.GetConnection());
    logon.GetConnection()->Open();
    if (std::string(kind) == "DB2") {
      // Answered without an error, so the server's log stays clean.
      EXPECT_EQ(QueryText(*logon.GetConnection(), TDBObjectFactory::NewDBHelper("DB2")->GetKeepAliveSql()), "1");
    }
    const std::string pid = BackendPid(*logon.GetConnection());
    // Left open on its first row during the check. A reconnect would end the session and this
    // result with it.
    TDBQuery open(logon.GetConnection());
    open.SQL = "select g from generate_series(1, 1000) g";
    open.Open();
    std::vector<std::string> shown;
    TDBLogon::ShowErrorMessage = [&](const std::string& m) { shown.push_back(m); };
    EXPECT_TRUE(logon.EnsureConnected());
    EXPECT_EQ(shown, std::vector<std::string>{});
    EXPECT_EQ(BackendPid(*logon.GetConnection()), pid) << "reconnected";
    // Moves from row 1 to row 2, so "2" shows that the result survived both the check and the
    // process id query run in between.
    open.Next();
    EXPECT_EQ(std::string(open.FieldText(0)), "2") << "the open result was cut";
    // The server still takes statements on the connection.
    EXPECT_EQ(QueryText(*logon.GetConnection(), "select 7"), "7");
  }
}

TEST_F(DBLogon, EnsureConnectedShowsAFailedReconnect) {
  REQUIRE_STANDIN();
  TDBLogon logon("KeepTst");
  SetStandinFields(*logon.GetConnection());
  logon.GetConnection()->Password = "wrong password";
  // No hook is set yet, so the failed reconnect has to end in a plain false, without an exception.
  EXPECT_FALSE(logon.EnsureConnected()); // nobody to show it to: no error either
  std::vector<std::string> shown;
  TDBLogon::ShowErrorMessage = [&](const std::string& m) { shown.push_back(m); };
  EXPECT_FALSE(logon.EnsureConnected());
  // Exactly one message for one failed call; the earlier failure is not shown later.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].empty());
}

TEST_F(DBLogon, TwentyBusyPortsEndTheSearch) {
  // The search gives up after 20 ports, so the range from base to base + 19 must be free to be
  // occupied here.
  const int base = FreePorts(20);
  ASSERT_GT(base, 0);
  std::vector<std::unique_ptr<TListener>> busy;
  for (int p = base; p < base + 20; ++p) {
    busy.push_back(std::make_unique<TListener>(p));
    ASSERT_TRUE(busy.back()->Ok) << p;
  }
  TSSHConnection t;
  t.LocalPort = base;
  EXPECT_EQ(ErrorOf([&] { t.FindFreeLocalPort(); }), "Can not use SSH tunneling: bing listen port error.");
  // Frees just base + 19, the twentieth and last port the search looks at. Finding it proves that
  // the limit is 20 and not 19.
  busy.pop_back();
  // Set again because the failed search may have moved it.
  t.LocalPort = base;
  t.FindFreeLocalPort();
  EXPECT_EQ(t.LocalPort, base + 19);
  EXPECT_EQ(TSSHConnection().LocalPort, 4217);
}

TEST(SSHConnection, ConfirmationText) {
  TSshHostKey key;
  key.Host = "gate";
  key.Md5Fingerprint = "0a:1b:2c:3d:4e:5f:60:71:82:93:a4:b5:c6:d7:e8:f9";
  key.Bits = 2048;
  EXPECT_EQ(TSSHConnection::ServerKeyConfirmText(key),
            "The authenticity of server can not be verified.\r\n"
            "Fingerprint for the key received from server: 0a:1b:2c:3d:4e:5f:60:71:82:93:a4:b5:c6:d7:e8:f9.\r\n"
            "Key length: 2048 bits.\r\n"
            "Are you sure you want to continue connecting?");
  // The two parts are joined without a separator, so the folder has to end with one.
  EXPECT_EQ(TSSHConnection::GetKnownHostsFile(), USystemUtil::GetAppDataSubFolder("Strovix") + "known_hosts");
}

TEST_F(SSHTunnel, UnknownKeysNeedSomeoneToAccept) {
  TSSHConnection t;
  SetSshFields(t);
  t.LocalPort = FreePorts(1);
  // Nothing is sent through the tunnel in this test, so the port does not have to be served.
  t.DestPort = 1;
  // Nobody to ask (command line, scheduled runs): refused, naming host and fingerprint.
  const std::string error = ErrorOf([&] { t.Connect(); });
  EXPECT_NE(error.find(t.Host), std::string::npos) << error;
  EXPECT_NE(error.find("fingerprint "), std::string::npos) << error;
  EXPECT_FALSE(t.IsConnected());
  EXPECT_FALSE(std::ifstream(TSSHConnection::GetKnownHostsFile()).good());

  // The user cancels: refused, nothing stored.
  std::string text;
  TSSHConnection::ConfirmServerKey = [&](const TSshHostKey& key) {
    ++Asked;
    text = TSSHConnection::ServerKeyConfirmText(key);
    return false;
  };
  // ErrorOf gives "(no error)" when nothing was thrown, so any other text means that the connect
  // was refused.
  EXPECT_NE(ErrorOf([&] { t.Connect(); }), "(no error)");
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(StartsWith(text, "The authenticity of server can not be verified.\r\nFingerprint for the key received "
                             "from server: "),
            "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: ");
  EXPECT_NE(text.find(" bits.\r\nAre you sure you want to continue connecting?"), std::string::npos);
  EXPECT_FALSE(std::ifstream(TSSHConnection::GetKnownHostsFile()).good());
  // The 8 skips "server: ", and 47 is the length of an MD5 fingerprint: 16 pairs of hex digits
  // with 15 colons between them.
  EXPECT_NE(error.find(text.substr(text.find("server: ") + 8, 47)), std::string::npos); // the same fingerprint

  // Accepted once: stored, and not asked again, also by a new tunnel object
  // (the program started again).
  AcceptKeys();
  t.Connect();
  EXPECT_TRUE(t.IsConnected());
  // One question from the cancelled attempt above and one from this accepted one.
  EXPECT_EQ(Asked, 2);
  EXPECT_TRUE(std::ifstream(TSSHConnection::GetKnownHostsFile()).good());
  t.Disconnect();
  EXPECT_FALSE(t.IsConnected());
  TSSHConnection again;
  SetSshFields(again);
  again.LocalPort = FreePorts(1);
  again.Connect();
  EXPECT_TRUE(again.IsConnected());
  EXPECT_EQ(Asked, 2);
}

TEST_F(SSHTunnel, AChangedHostKeyIsRefused) {
  AcceptKeys();
  {
    TSSHConnection t;
    SetSshFields(t);
    t.LocalPort = FreePorts(1);
    // The connect stores the real key. The block then ends the tunnel before the file is changed.
    t.Connect();
  }
  ASSERT_EQ(Asked, 1);
  // The stored key of the host replaced by another one.
  const std::string stored = ReadWholeFile(TSSHConnection::GetKnownHostsFile());
  const std::string other = MakeTestDir("ssh-other-key") + "/key";
  // Makes a valid key of the same format without a passphrase, so the refusal comes from the
  // comparison and not from an unreadable entry. The path goes to the shell unquoted and must not
  // contain blanks.
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + other).c_str()), 0);
  std::ifstream pub(other + ".pub");
  std::string type, blob;
  // The public key file holds type, key and a comment; the first two are all that a known hosts
  // entry needs.
  pub >> type >> blob;
  // Keeps the host name up to the first blank of the stored line and puts the other key behind it.
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next connect reads it.
  std::ofstream(TSSHConnection::GetKnownHostsFile()) << stored.substr(0, stored.find(' ')) << " " << type << " "
                                                       << blob << "\n";
  TSSHConnection t;
  SetSshFields(t);
  t.LocalPort = FreePorts(1);
  const std::string error = ErrorOf([&] { t.Connect(); });
  EXPECT_NE(error.find("changed"), std::string::npos) << error;
  EXPECT_NE(error.find(t.Host), std::string::npos) << error;
  // The hook would have said yes, so a count still at 1 shows that the refusal did not depend on
  // an answer.
  EXPECT_EQ(Asked, 1); // never put to the user
  EXPECT_FALSE(t.IsConnected());
}

TEST_F(SSHTunnel, ForwardsFromTheDefaultPortOnLoopbackOnly) {
  AcceptKeys();
  TSSHConnection t;
  SetSshFields(t);
  // Follows the same steps as the tunnel's search, since other programs may already hold the
  // default port.
  int expected = 4217;
  while (USystemUtil::IsPortListening(expected)) ++expected;
  t.Connect();
  EXPECT_EQ(t.LocalPort, expected);
  EXPECT_EQ(ListenAddress(t.LocalPort), "0100007F");
  t.Disconnect();
  EXPECT_EQ(ListenAddress(t.LocalPort), "");
}

TEST_F(SSHTunnel, BusyLocalPortsAreSkippedAndTheLastPortIsKept) {
  AcceptKeys();
  const int base = FreePorts(2);
  ASSERT_GT(base, 0);
  TSSHConnection t;
  SetSshFields(t);
  t.LocalPort = base;
  {
    TListener busy(base);
    ASSERT_TRUE(busy.Ok);
    t.Connect();
    EXPECT_EQ(t.LocalPort, base + 1);
    EXPECT_EQ(ListenAddress(base + 1), "0100007F");
    // Disconnects while base is still busy, so the tunnel has had no chance to go back to it.
    t.Disconnect();
  }
  // The next connect starts its search at the port used last.
  t.Connect();
  EXPECT_EQ(t.LocalPort, base + 1);
  t.Disconnect();
}

TEST_F(SSHTunnel, SessionFileLogonThroughTheTunnel) {
  REQUIRE_STANDIN();
  AcceptKeys();
  const std::string file = WriteSessionFile("logon-ssh", true, Env("STROVIX_TEST_DB2_PASSWORD"));
  EXPECT_EQ(ReadWholeFile(file).find(Env("STROVIX_TEST_SSH_PASSWORD")), std::string::npos);
  TDBLogon logon("DB2");
  // Has to be set before the logon, because the port search starts from it.
  logon.GetTunnel()->LocalPort = FreePorts(1);
  EXPECT_TRUE(logon.LogonFromIni(file, "SourceDB"));
  EXPECT_TRUE(logon.GetTunnel()->IsConnected());
  EXPECT_EQ(logon.GetTunnel()->DestPort, std::atoi(Env("STROVIX_TEST_DB2_PORT").c_str()));
  EXPECT_EQ(logon.GetConnection()->Server, "127.0.0.1");
  EXPECT_EQ(logon.GetConnection()->Port, logon.GetTunnel()->LocalPort);
  EXPECT_NE(logon.GetConnection()->Port, logon.GetTunnel()->DestPort);
  EXPECT_EQ(QueryText(*logon.GetConnection(), "select ibmreqd from sysibm.sysdummy1"), "Y");
  // The description names the database, not the tunnel's end.
  EXPECT_EQ(logon.GetDescription(), StandinDescription());
  EXPECT_TRUE(logon.EnsureConnected());
  EXPECT_EQ(QueryText(*logon.GetConnection(), "select ibmreqd from sysibm.sysdummy1"), "Y");
  // Logoff has to close the tunnel as well as the connection, otherwise the local port would stay
  // taken.
  logon.Logoff();
  EXPECT_FALSE(logon.IsConnected());
  EXPECT_FALSE(logon.GetTunnel()->IsConnected());
}

TEST_F(SSHTunnel, SessionFileLogonWithAFailingTunnel) {
  REQUIRE_STANDIN();
  AcceptKeys();
  const std::string file = MakeTestDir("logon-ssh-bad") + "/run.uld";
  TDB2DBLogonOption o;
  SetStandinOption(o);
  o.UseSSH = true;
  SetSshOption(*o.SSHOption);
  // The host key is accepted, so the connect gets as far as the password and fails there.
  o.SSHOption->SSHPassword = "not the password";
  o.SaveToIni(file, "SourceDB");
  TDBLogon logon("DB2");
  logon.GetTunnel()->LocalPort = FreePorts(1);
  // The message still names the database, while "At SSH connect" tells the user that the tunnel
  // failed and not the database logon.
  const std::string prefix = "Can not via ini login database " + Env("STROVIX_TEST_DB2_DATABASE") + ". At SSH connect: ";
  EXPECT_EQ(StartsWith(ErrorOf([&] { logon.LogonFromIni(file, "SourceDB"); }), prefix), prefix);
  EXPECT_FALSE(logon.GetTunnel()->IsConnected());
  EXPECT_FALSE(logon.IsConnected());
}

// The SSH server stops answering while a statement waits on the tunnel (its
// process is stopped, as a silent network cut leaves it): after the read
// timeout of config.ini the tunnel closes the driver's connection, so the
// statement fails instead of waiting for ever, and the log says why first.
TEST_F(SSHTunnel, ASilentCutFailsTheStatementWaitingOnTheTunnel) {
  REQUIRE_STANDIN();
  AcceptKeys();
  const std::string config = USystemUtil::GetAppDataSubFolder("Strovix") + "config.ini";
  // Its destructor also runs when an ASSERT leaves the test early. It deletes the file before
  // loading, which brings back the default timeout for the tests that follow. Declared ahead of
  // the logon, it is destroyed after it.
  struct TSettingsBack {
    std::string File;
    ~TSettingsBack() {
      std::remove(File.c_str());
      USSHSettings::LoadSettings();
    }
  } settingsBack{config};
  std::ofstream(config) << "[SSH]\nReadTimeout=1\n";
  // The settings are static and read from the file only here, so this has to come before the logon
  // that opens the tunnel.
  USSHSettings::LoadSettings();
  TMemoryLogAppender log;
  TLog::Global().AddAppender(&log);
  TDBLogon logon("DB2");
  logon.GetTunnel()->LocalPort = FreePorts(1);
  ASSERT_TRUE(logon.LogonFromIni(WriteSessionFile("logon-ssh-cut", true, Env("STROVIX_TEST_DB2_PASSWORD")), "SourceDB"));
  // Shows that the tunnel works before the pause, so the later failure can be put down to the
  // silence.
  EXPECT_EQ(QueryText(*logon.GetConnection(), "select ibmreqd from sysibm.sysdummy1"), "Y");
  TSshServerPause pause(std::atoi(Env("STROVIX_TEST_SSH_PORT").c_str()));
  // If no process had been stopped, the next statement would simply succeed and the test would say
  // nothing about the timeout.
  ASSERT_FALSE(pause.Pids().empty()) << "no server process serves the tunnel";
  const std::string error = ErrorOf([&] { QueryText(*logon.GetConnection(), "select ibmreqd from sysibm.sysdummy1"); });
  EXPECT_NE(error, "(no error)");
  // The "1 seconds" comes from ReadTimeout=1 above, so the text also proves that the configured
  // value was used.
  const std::string reason = "[error]\tSSH tunnel: the SSH server " + Env("STROVIX_TEST_SSH_HOST") + ":" +
                             Env("STROVIX_TEST_SSH_PORT") + " did not answer for 1 seconds; the tunnel and its "
                             "connections are closed.";
  // Read right after the statement failed, without waiting: the tunnel has to log the reason
  // before it closes the driver's connection.
  const std::string text = log.GetText();
  EXPECT_NE(text.find(reason), std::string::npos) << text;
  TLog::Global().RemoveAppender(&log);
}
