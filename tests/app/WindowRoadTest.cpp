// The program started as a user starts it, without arguments, on a display
// of its own: its windows driven by keys and close boxes from outside, as a
// person drives them, and its end watched as the shell sees it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DBTestSupport.h"
#include "EnvOverride.h"
#include "TestSupport.h"
#include "UDB2DBLogonOption.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A process the test started, ended by the test if it is still there.
struct TProcess {
  pid_t Pid = -1;
  int Status = 0;
  bool Ended = false;

  TProcess() = default;
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;
  // Asked to end first: an X server that is killed leaves its lock behind.
  ~TProcess() {
    if (Pid <= 0 || Ended) return;
    kill(Pid, SIGTERM);
    if (!WaitFor(std::chrono::seconds(10))) {
      kill(Pid, SIGKILL);
      waitpid(Pid, &Status, 0);
    }
  }
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
             const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args, envs;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    const int rc = posix_spawn(&Pid, args[0], &actions, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  // Whether the process ended within the time given.
  bool WaitFor(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!Ended && std::chrono::steady_clock::now() < end) {
      if (waitpid(Pid, &Status, WNOHANG) == Pid) Ended = true;
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Ended;
  }
  std::string How() const {
    if (!Ended) return "still running";
    if (WIFSIGNALED(Status)) return "ended by signal " + std::to_string(WTERMSIG(Status));
    return "exit status " + std::to_string(WEXITSTATUS(Status));
  }
};

// A display of the test's own: an X server without a window manager, as
// a close box is clicked through the message a window manager sends.
class TDisplay {
public:
  TDisplay(const fs::path& dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    FServer.Start({"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  {"PATH=/usr/bin:/bin"}, dir / "xvfb.out", dir / "xvfb.err");
    close(fds[1]);
    // The server writes its display's number once it takes clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) FName = ":" + number;
  }
  const std::string& Name() const { return FName; }

private:
  TProcess FServer;
  std::string FName;
};

class WindowRoad : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_STANDIN();
    if (!fs::exists("/usr/bin/Xvfb")) SKIP_OR_FAIL("Xvfb is not installed");
    Dir = fs::path(testing::TempDir()) / ("strovix-window-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "config");
    fs::create_directories(Dir / "data");
    fs::create_directories(Dir / "runtime");
    fs::permissions(Dir / "runtime", fs::perms::owner_all);
    Display = std::make_unique<TDisplay>(Dir);
    ASSERT_FALSE(Display->Name().empty()) << ReadAll(Dir / "xvfb.err");
  }
  void TearDown() override {
    Display.reset();
    fs::remove_all(Dir);
  }

  // The stand-in's logon saved with its password, as an earlier logon with
  // "Save Password" leaves it: the logon dialog opens filled in.
  // To another port than the stand-in's when port is given.
  void SaveStandinLogon(const std::string& port = "") {
    TEnvOverride home("HOME", Dir.string());
    TEnvOverride config("XDG_CONFIG_HOME", (Dir / "config").string());
    TEnvOverride data("XDG_DATA_HOME", (Dir / "data").string());
    TDB2DBLogonOption option;
    SetStandinOption(option);
    if (!port.empty()) option.Port = port;
    option.SavePassword = true;
    const std::string name = "STANDIN";
    option.SaveToRegistry(name);
    option.SetLastServer(name, "");
  }

  // Settings of a first start, but for the stand-in's logon saved.
  void FreshStandinLogon(const std::string& port = "") {
    for (const char* dir : {"config", "data"}) {
      fs::remove_all(Dir / dir);
      fs::create_directories(Dir / dir);
    }
    SaveStandinLogon(port);
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "HOME" && name != "XDG_CONFIG_HOME" &&
          name != "XDG_DATA_HOME" && name != "QT_QPA_PLATFORM" && name != "STROVIX_UPDATE_SERVICE" &&
          name != "LSAN_OPTIONS")
        env.push_back(entry);
    }
    // Standard error holds the program's own words only: a leak report
    // still ends up there, the list of outside libraries' leaks left out not.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    env.push_back(std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") + "print_suppressions=0");
    env.push_back("DISPLAY=" + Display->Name());
    env.push_back("HOME=" + Dir.string());
    env.push_back("XDG_CONFIG_HOME=" + (Dir / "config").string());
    env.push_back("XDG_DATA_HOME=" + (Dir / "data").string());
    // As a desktop session gives it: without it the toolkit warns on standard error.
    env.push_back("XDG_RUNTIME_DIR=" + (Dir / "runtime").string());
    // The check for a newer version asks nobody here.
    env.push_back("STROVIX_UPDATE_SERVICE=http://127.0.0.1:9/");
    return env;
  }

  // Programs started without arguments at once, their windows driven by the
  // steps ("{pid}" in a step is the first program's process); how each ended
  // (one line each), what they wrote to standard error in Stderr.
  std::string RunWindowPrograms(int count, std::vector<std::string> steps) {
    std::vector<std::unique_ptr<TProcess>> programs;
    for (int i = 0; i < count; ++i) {
      programs.push_back(std::make_unique<TProcess>());
      const std::string n = std::to_string(i);
      if (!programs.back()->Start({STROVIX_BIN}, Environment(), Dir / ("stdout" + n), Dir / ("stderr" + n)))
        return "not started";
    }
    for (std::string& step : steps)
      for (std::size_t at; (at = step.find("{pid}")) != std::string::npos;)
        step.replace(at, 5, std::to_string(programs[0]->Pid));
    std::vector<std::string> drive{"/usr/bin/python3", std::string(STROVIX_APP_TEST_DIR) + "/drive_window.py"};
    drive.insert(drive.end(), steps.begin(), steps.end());
    TProcess driver;
    std::vector<std::string> env{"DISPLAY=" + Display->Name(), "PATH=/usr/bin:/bin"};
    // The driver's own session with the stand-in (its sql steps).
    for (const char* name : {"HOST", "PORT", "USER", "PASSWORD", "DATABASE"})
      if (const char* value = std::getenv((std::string("STROVIX_TEST_DB2_") + name).c_str()))
        env.push_back(std::string("PG") + name + "=" + value);
    if (const char* psql = std::getenv("STROVIX_TEST_DB2_PSQL")) env.push_back(std::string("STROVIX_TEST_DB2_PSQL=") + psql);
    if (!driver.Start(drive, env, Dir / "driver.out", Dir / "driver.err")) return "driver not started";
    const bool driven = driver.WaitFor(std::chrono::seconds(120));
    const std::string says = ReadAll(Dir / "driver.err");
    if (!driven || driver.How() != "exit status 0") {
      // How the programs stand, and what they said: a window that never
      // came is told apart from a program that ended or hung.
      std::string programs_;
      for (int i = 0; i < count; ++i) {
        programs[i]->WaitFor(std::chrono::seconds(0));
        programs_ += "; program " + std::to_string(i) + ": " + programs[i]->How() + ", standard error: " +
                     ReadAll(Dir / ("stderr" + std::to_string(i)));
      }
      return "windows not driven: " + says + programs_;
    }
    std::string how;
    Stderr.clear();
    for (int i = 0; i < count; ++i) {
      programs[i]->WaitFor(std::chrono::seconds(60));
      how += programs[i]->How() + "\n";
      Stderr += ReadAll(Dir / ("stderr" + std::to_string(i)));
    }
    return how;
  }

  fs::path Dir;
  std::unique_ptr<TDisplay> Display;
  std::string Stderr;
};

// The logon dialog, then the task dialog after a logon, each answered as a
// user answers it; then the way the window is left.
TEST_F(WindowRoad, EveryExitOfTheWindowEndsTheProgramCleanly) {
  const std::string logon = "Logon - Strovix";
  const std::string task = "Start a task - Strovix";
  // The main window's title names the database once logged on.
  const std::string main = "Strovix -- ";
  const std::vector<std::string> loggedOn{"keys:" + logon + ":Return", "gone:" + logon, "keys:" + task + ":Escape",
                                          "gone:" + task, "wait:" + main};
  const std::vector<std::string> notLoggedOn{"keys:" + logon + ":Escape", "gone:" + logon,
                                             "wait:=Strovix"};
  struct TCase {
    const char* Name;
    bool LoggedOn;
    std::vector<std::string> Leave;
  };
  const TCase cases[] = {
      {"logged on, File, Exit", true, {"keys:" + main + ":Alt_L+f,Up,Return"}},
      {"logged on, the close box", true, {"close:" + main}},
      {"logon dismissed, File, Exit", false, {"keys:=Strovix:Alt_L+f,Up,Return"}},
      {"logon dismissed, the close box", false, {"close:=Strovix"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FreshStandinLogon();
    const std::string before = ReadAll(Dir / "config" / "Korvali" / "registry.ini");
    std::vector<std::string> steps = c.LoggedOn ? loggedOn : notLoggedOn;
    steps.insert(steps.end(), c.Leave.begin(), c.Leave.end());
    EXPECT_EQ(RunWindowPrograms(1, steps), "exit status 0\n") << Stderr;
    EXPECT_EQ(Stderr, "");
    // What the program keeps goes where it belongs before the end: a logon
    // made is saved under its description for the next start to offer, and
    // the saved connections stay readable.
    const std::string registry = ReadAll(Dir / "config" / "Korvali" / "registry.ini");
    EXPECT_NE(registry.find("STANDIN"), std::string::npos) << registry;
    if (c.LoggedOn) {
      EXPECT_NE(registry, before);
    }
  }
}
// Two windows of the program at once, on one user's settings: each starts,
// and each ends cleanly by its close box.
TEST_F(WindowRoad, TwoProgramsAtOnceEachEndCleanly) {
  SaveStandinLogon();
  const std::string logon = "Logon - Strovix";
  EXPECT_EQ(RunWindowPrograms(2, {"keys:" + logon + ":Escape", "sleep:1", "keys:" + logon + ":Escape", "gone:" + logon,
                                  "closeall:=Strovix"}),
            "exit status 0\nexit status 0\n")
      << Stderr;
  EXPECT_EQ(Stderr, "");
}

// A settings store the program refuses at its start (a key past its limit,
// as an older version could write) is told in a window, not on standard
// error alone, and the program ends with 1 once the window is dismissed;
// the store stays as it was.
TEST_F(WindowRoad, AStoreRefusedAtTheStartIsToldInAWindow) {
  const fs::path store = Dir / "config" / "Korvali" / "registry.ini";
  fs::create_directories(store.parent_path());
  std::string keys;
  for (int i = 0; i < 10000; ++i) keys += "[K" + std::to_string(i) + "]\n";
  std::ofstream(store, std::ios::binary) << keys;
  EXPECT_EQ(RunWindowPrograms(1, {"keys:=Strovix:Return", "gone:=Strovix"}), "exit status 1\n") << Stderr;
  EXPECT_EQ(Stderr, "strovix: Cannot read the registry " + store.string() + ": it holds more than 10000 keys\n");
  EXPECT_EQ(ReadAll(store), keys);
}

// The main window logged on to the stand-in, whose server process for the
// program's connection then stops answering (SIGSTOP) while the user does
// one thing more. All along the window answers the desktop's pings, the
// user's way out of the wait (the waiting dialog's Stop or close box, the
// SQL window's Stop Execute) ends it, the window says what happened, and
// once the server goes on (SIGCONT) a select works. Each case is a fresh
// program on fresh tables.
TEST_F(WindowRoad, WithTheServerSilentEachWaitAnswersAndItsWayOutEndsIt) {
  const char* port = std::getenv("STROVIX_TEST_DB2_PORT");
  ASSERT_TRUE(port);
  const std::string main = "Strovix -- ";
  const std::string logon = "Logon - Strovix";
  // Where the window's parts are, as it first opens (1000 by 680 pixels):
  // the SQL window's editor, its Stop Execute, its grid's navigator and
  // first row, and the messages below the grid.
  const auto at = [&](int x, int y) { return main + ":" + std::to_string(x) + ":" + std::to_string(y); };
  const std::string editor = at(600, 200), runButton = at(490, 100), stopExecute = at(558, 100),
                    refresh = at(518, 311), last = at(349, 311), firstKey = at(320, 355),
                    firstValue = at(388, 355), messages = at(600, -60), status = at(400, -12);
  // A schema of the test's own: the suites beside it see the sample
  // schema's tables as they expect them.
  const std::string table = "drop schema if exists roads cascade; create schema roads; "
                            "create table roads.roadt (k int primary key, v varchar(20)); "
                            "insert into roads.roadt select g, 'v' || g from generate_series(1, ";
  const std::vector<std::string> loggedOn{"keys:" + logon + ":Return", "gone:" + logon,
                                          "keys:Start a task - Strovix:Escape", "wait:" + main};
  const std::vector<std::string> sqlWindow{"keys:" + main + ":Alt_L+f,Down,Down,Down,Down,Return"};
  // The server stops answering the program; the window is watched from now.
  const std::vector<std::string> silent{"within:10", "ping:" + main, "pause:{pid}:" + std::string(port)};
  const auto run = [&](const std::string& sql) {
    return std::vector<std::string>{"click:" + editor, "keys:" + main + ":Control_L+a", "type:" + main + ":" + sql,
                                    "click:" + runButton};
  };
  const auto concat = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<std::string> selectRoad = concat({sqlWindow, run("select * from roads.roadt")});
  // The schema chosen above the object tree, the table found in the tree
  // by its name's keys, and its pop-up menu's View Table Data.
  const std::vector<std::string> chooseTable{"click:" + at(148, 72), "keys:" + main + ":Escape",
                                             "type:" + main + ":roads", "click:" + at(120, 500),
                                             "type:" + main + ":roadt"};
  const std::vector<std::string> viewData{"keys:" + main + ":Menu,Down,Down,Down,Down,Down,Return"};
  const std::vector<std::string> postEdit{"click:" + firstValue, "type:" + main + ":edited",
                                          "keys:" + main + ":Down", "wait:=Strovix"};
  // A statement given up leaves the connection lost: the SQL window offers
  // to connect again, first declined.
  const std::vector<std::string> declineReconnect{"keys:=Strovix:Escape"};
  struct TCase {
    const char* Name;
    const char* Rows;                // of roadt, made before the logon
    std::vector<std::string> Before; // the steps before the server goes silent
    std::vector<std::string> Act;    // the user's act, the wait and its way out
    std::vector<std::string> Says;   // the steps that read what the window says
  };
  const std::vector<TCase> cases = {
      {"a grid edit posted, the waiting dialog's Stop", "20", selectRoad,
       concat({postEdit, {"keys:=Strovix:Escape"}}), {"reads:" + messages + ":does not answer"}},
      {"a grid edit whose row another session deleted, the waiting dialog's close box", "20",
       concat({selectRoad, {"sql:delete from roads.roadt where k = 1"}}), concat({postEdit, {"close:=Strovix"}}),
       {"reads:" + messages + ":does not answer"}},
      {"the grid's Refresh, Stop Execute", "20", selectRoad, {"click:" + refresh, "sleep:1", "click:" + stopExecute},
       {"reads:" + messages + ":could not be read"}},
      {"Last of a large result, then Stop Execute", "100000", selectRoad,
       {"click:" + last, "sleep:1", "click:" + stopExecute}, {"reads:" + status + ":Reading stopped after"}},
      {"View Data of a table opened, Stop Execute", "20", chooseTable,
       concat({viewData, {"sleep:1", "click:" + stopExecute}, declineReconnect}),
       {"reads:" + messages + ":does not answer"}},
      {"Last of View Data, then Stop Execute", "100000", concat({chooseTable, viewData}),
       {"click:" + last, "sleep:1", "click:" + stopExecute}, {"reads:" + status + ":Reading stopped after"}},
      {"a Run in the same tab over an open result, Stop Execute", "20", selectRoad,
       concat({{"click:" + editor, "keys:" + main + ":F8", "sleep:1", "click:" + stopExecute}, declineReconnect}),
       {"reads:" + messages + ":does not answer"}},
      {"another schema in the object tree, the waiting dialog's close box", "20", {},
       {"click:" + at(148, 72), "keys:" + main + ":Down,Return", "wait:=Strovix", "close:=Strovix"},
       {"reads:Error Message:280:200:does not answer", "close:Error Message"}},
      {"the object tree's Refresh, the waiting dialog's Stop", "20", {},
       {"click:" + at(120, 500), "keys:" + main + ":Menu,Down,Return", "wait:=Strovix", "keys:=Strovix:Escape"},
       {"reads:Error Message:280:200:does not answer", "close:Error Message"}},
      {"Database Information beside a fetch ahead held", "100000", selectRoad,
       {"keys:" + main + ":Alt_L+d,Down,Return"},
       {"reads:Database Information:200:150:DB Type", "close:Database Information", "gone:Database Information"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FreshStandinLogon();
    // Once the server answers again a select works in a new SQL window
    // (after a new logon where the wait gave its statement up), and the
    // window closes as ever.
    const std::vector<std::string> steps =
        concat({{"sql:" + table + c.Rows + ") g"}, loggedOn, c.Before, silent, c.Act, {"answered:1"}, c.Says,
                {"answered:1", "resume"}, sqlWindow,
                run("select 6*7 as x"),
                {"ask:=Strovix:Connect again?:Return", "reads:" + firstKey + ":42", "answered:1", "close:" + main,
                 "gone:" + main}});
    EXPECT_EQ(RunWindowPrograms(1, steps), "exit status 0\n") << Stderr;
    EXPECT_EQ(Stderr, "");
  }
  // The main window's close box while the object tree waits for the
  // server: the wait ends and the program with it, cleanly.
  {
    SCOPED_TRACE("the main window's close box while the object tree waits");
    FreshStandinLogon();
    const std::vector<std::string> steps =
        concat({{"sql:" + table + "20) g"}, loggedOn, silent,
                {"click:" + at(148, 72), "keys:" + main + ":Down,Return", "wait:=Strovix", "answered:1",
                 "close:" + main, "gone:" + main, "resume"}});
    EXPECT_EQ(RunWindowPrograms(1, steps), "exit status 0\n") << Stderr;
    EXPECT_EQ(Stderr, "");
  }
  // The logon while the server takes no new connections: the logon
  // dialog's close box ends the connect, the window says so, and no logon
  // happens, then or once the server goes on; the next logon works. The
  // program logs on through the driver's relay, which stops taking
  // connections: the server's own listener serves the suites beside this one.
  SCOPED_TRACE("a logon closed while it connects");
  const std::string relay = std::to_string(FreeLoopbackPort());
  FreshStandinLogon(relay);
  const std::vector<std::string> steps = concat(
      {{"relay:" + relay + ":" + port, "wait:" + logon, "within:10", "ping:=Strovix", "hold", "keys:" + logon + ":Return",
        "sleep:1", "answered:1", "close:" + logon, "gone:" + logon,
        "reads:Error Message:280:-150:The logon was cancelled", "answered:1", "resume", "close:Error Message",
        "gone:Error Message", "sleep:1", "gone:" + main, "keys:=Strovix:Alt_L+d,Return", "keys:" + logon + ":Return",
        "gone:" + logon, "wait:" + main},
       sqlWindow, run("select 6*7 as x"), {"reads:" + firstKey + ":42", "close:" + main, "gone:" + main}});
  EXPECT_EQ(RunWindowPrograms(1, steps), "exit status 0\n") << Stderr;
  EXPECT_EQ(Stderr, "");
  EXPECT_EQ(RunWindowPrograms(0, {"sql:drop schema roads cascade"}), "");
}
} // namespace
