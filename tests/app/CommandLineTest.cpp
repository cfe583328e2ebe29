// The program run from the command line as a scheduler runs it: no display,
// a log file as the only report besides the exit code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "DBTestSupport.h"
#include "SecondUser.h"
#include "SshServerPause.h"
#include "TestSupport.h"
#include "UConvertSession.h"
#include "UDB2DBLogonOption.h"
#include "UDBLogon.h"
#include "UDBQuery.h"
#include "UExcelDestSetContainOptions.h"
#include "UExcelExportOptions.h"
#include "UQuerySourceOptions.h"
#include "USchemaChoiceOptions.h"
#include "UTableSourceOptions.h"
#include "UVantrelSessionObjectFactory.h"

namespace fs = std::filesystem;

namespace {
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

struct TRun {
  int Code = -1;
  std::string Stderr;
};

// A run of the program that the test watches while it goes on.
struct TChild {
  pid_t Pid = -1;
  bool Ended = false;
  int Status = 0;

  bool Running() {
    if (!Ended && waitpid(Pid, &Status, WNOHANG) == Pid) Ended = true;
    return !Ended;
  }
  // Only to a run not yet waited for: its process id is still its own.
  void Signal(int signal) {
    if (Running()) kill(Pid, signal);
  }
  // The exit code; -1 when a signal ended the process.
  int Wait() {
    if (!Ended && waitpid(Pid, &Status, 0) == Pid) Ended = true;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
};

// Between polls of a running program's files.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
// Whether what a run holds stays for two looks in a row: the check at a run's
// start that its destination can be created holds an unnamed file for an
// instant, a save or a spool for seconds.
bool Steadily(const std::function<bool()>& holds) {
  if (!holds()) return false;
  Pause();
  return holds();
}

// A pipe whose buffer is full from the start, for a program's standard
// output: the program's first write there waits until the test reads.
class TFullPipe {
public:
  TFullPipe() {
    if (pipe2(FEnds, O_CLOEXEC) != 0) return;
    fcntl(FEnds[1], F_SETPIPE_SZ, 4096);
    fcntl(FEnds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, '.');
    while (write(FEnds[1], block.data(), block.size()) > 0) {
    }
    // Only this filling may not wait: the program's writes do, as on any pipe.
    fcntl(FEnds[1], F_SETFL, 0);
  }
  ~TFullPipe() {
    CloseWriteEnd();
    if (FEnds[0] >= 0) close(FEnds[0]);
  }
  TFullPipe(const TFullPipe&) = delete;
  TFullPipe& operator=(const TFullPipe&) = delete;
  int WriteEnd() const { return FEnds[1]; }
  // Once the program has it: the pipe then ends when the program does.
  void CloseWriteEnd() {
    if (FEnds[1] >= 0) close(FEnds[1]);
    FEnds[1] = -1;
  }
  // Everything the program wrote, read until it closes its end (a minute at
  // most), without the bytes that filled the pipe.
  std::string Drain() {
    std::string all;
    char buffer[4096];
    for (int i = 0; i < 3000; ++i) {
      pollfd ready{FEnds[0], POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) continue;
      const ssize_t n = read(FEnds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all.substr(std::min(all.size(), all.find_first_not_of('.')));
  }

private:
  int FEnds[2] = {-1, -1};
};

// Whether the program ends within the time (which only bounds a program
// that never ends); it is killed otherwise.
bool EndsWithin(TChild& program, int seconds) {
  for (int i = 0; i < seconds * 50 && program.Running(); ++i) Pause();
  if (!program.Running()) return true;
  program.Signal(SIGKILL);
  return false;
}

// Waits (a minute at most) until the program's main thread waits in a write;
// whether it does.
bool WaitsInWrite(TChild& program) {
  const std::string call = std::to_string(SYS_write) + " ";
  for (int i = 0; i < 3000 && program.Running(); ++i) {
    std::ifstream in("/proc/" + std::to_string(program.Pid) + "/syscall");
    std::string line;
    if (std::getline(in, line) && line.starts_with(call)) return true;
    Pause();
  }
  return false;
}

class CommandLine : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("strovix-app-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(Dir);
  }

  // Runs the program in the test's folder with no display and a private home;
  // env adds "NAME=value" variables.
  TRun Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    const std::string err = (Dir / "stderr.txt").string();
    std::string cmd = "cd " + Quote(Dir.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" +
                      Quote(Dir.string()) + " XDG_CONFIG_HOME=" + Quote((Dir / "config").string()) +
                      " XDG_DATA_HOME=" + Quote((Dir / "data").string());
    for (const std::string& e : env) cmd += " " + Quote(e);
    cmd += " " + Quote(STROVIX_BIN);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " 2>" + Quote(err);
    const int status = std::system(cmd.c_str());
    TRun run;
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Stderr = ReadAll(err);
    return run;
  }

  // The same run, not waited for; out, when given, is its standard output,
  // and passed, when given, its descriptor `as`. It is given no other
  // descriptor.
  TChild Start(const std::vector<std::string>& args, int out = -1, int passed = -1, int as = 3) {
    // Everything is made before the fork: the child only redirects and executes.
    const std::string err = (Dir / "stderr.txt").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      const std::string name = var.substr(0, var.find('='));
      if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "HOME" && name != "XDG_CONFIG_HOME" &&
          name != "XDG_DATA_HOME")
        env.push_back(var);
    }
    env.push_back("HOME=" + Dir.string());
    env.push_back("XDG_CONFIG_HOME=" + (Dir / "config").string());
    env.push_back("XDG_DATA_HOME=" + (Dir / "data").string());
    std::vector<std::string> argv = {STROVIX_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> envp, argp;
    for (std::string& e : env) envp.push_back(e.data());
    for (std::string& a : argv) argp.push_back(a.data());
    envp.push_back(nullptr);
    argp.push_back(nullptr);
    TChild child;
    child.Pid = fork();
    if (child.Pid == 0) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (chdir(Dir.c_str()) != 0 || fd < 0 || dup2(fd, 2) < 0) _exit(127);
      if (out >= 0 && dup2(out, 1) < 0) _exit(127);
      if (passed >= 0 && (dup2(passed, as) < 0 || fcntl(as, F_SETFD, 0) != 0)) _exit(127);
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != as || passed < 0) close(fd);
      execve(STROVIX_BIN, argp.data(), envp.data());
      _exit(127);
    }
    return child;
  }

  std::string Path(const std::string& name) const { return (Dir / name).string(); }

  // The log's entries without their time stamps; an entry of several lines
  // (a script, a server's message) keeps them joined by "\n".
  std::vector<std::string> LogLines(const std::string& name = "run.log") {
    std::vector<std::string> entries;
    std::istringstream in(ReadAll(Path(name)));
    static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] )");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (std::regex_search(line, stamp) || entries.empty()) entries.push_back(std::regex_replace(line, stamp, ""));
      else entries.back() += "\n" + line;
    }
    for (std::string& e : entries)
      while (!e.empty() && e.back() == '\n') e.pop_back();
    return entries;
  }

  // Each line matches its pattern (a regular expression), in order.
  void ExpectLog(const std::vector<std::string>& patterns, const std::string& name = "run.log") {
    const std::vector<std::string> lines = LogLines(name);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    ASSERT_EQ(lines.size(), patterns.size()) << all;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i]))) << "line " << i + 1 << ": " << lines[i]
                                                                        << "\nexpected: " << patterns[i] << "\n"
                                                                        << all;
  }

  fs::path Dir;
};

std::vector<std::string> DbArgs() {
  return {"db2_server=" + Env("STROVIX_TEST_DB2_DATABASE"), "db2_hostname=" + Env("STROVIX_TEST_DB2_HOST"),
          "db2_port=" + Env("STROVIX_TEST_DB2_PORT"),       "db2_username=" + Env("STROVIX_TEST_DB2_USER"),
          "db2_password=" + Env("STROVIX_TEST_DB2_PASSWORD"), "db2_protocol=TCPIP"};
}

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Escape(const std::string& s) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, special, R"(\$&)");
}

// The demo schema, loaded once per stand-in through the program itself;
// parallel test processes wait for the first.
class StandinCommandLine : public CommandLine {
protected:
  void SetUp() override {
    REQUIRE_STANDIN();
    CommandLine::SetUp();
    const std::string lock = "/tmp/strovix-app-demo-" + Env("STROVIX_TEST_DB2_PORT") + ".lock";
    const int fd = open(lock.c_str(), O_CREAT | O_RDWR, 0666);
    ASSERT_GE(fd, 0);
    flock(fd, LOCK_EX);
    WriteFile(Path("probe.sql"), "select 1 from \"DEMO\".\"SALES_2024_Q3\"");
    if (Run(With(DbArgs(), {"sql=" + Path("probe.sql")})).Code != 0) {
      const TRun load = Run(With(DbArgs(), {"sql=" STROVIX_SOURCE_DIR "/demo/demo.sql", "logfile=demo.log"}));
      EXPECT_EQ(load.Code, 0) << ReadAll(Path("demo.log"));
      // Kept only for that message: the test that happens to load the schema
      // sees the same folder as every other.
      if (load.Code == 0) fs::remove(Path("demo.log"));
    }
    flock(fd, LOCK_UN);
    close(fd);
    REQUIRE_TOOL("/usr/bin/python3 -c 'import xlrd, openpyxl'", "python3 with xlrd and openpyxl");
  }

  // A query session writing ROWS generated rows into DEST (sheet "Rows",
  // RecordLimit rows a sheet, 0 for the form's most).
  std::string RowsSession(const std::string& dest, int rows, int limit) {
    WriteFile(Path("rows.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                                "Sql=select g as \"N\", 'row ' || g as \"T\" from generate_series(1, " +
                                    std::to_string(rows) + ") g\nMapColumns=0\nDestFile=" + dest +
                                    "\nSheetName=Rows\nSaveType=Replace\nRecordLimit=" + std::to_string(limit) + "\n");
    return Path("rows.ulq");
  }

  // Hidden files of the test folder: a save's new workbook and a backup's
  // copy are made as such beside the target.
  std::vector<std::string> HiddenFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir))
      if (e.path().filename().string().starts_with(".")) names.push_back(e.path().filename().string());
    return names;
  }

  // Whether the process holds a file of the test's folder (not of the
  // settings folders below it) that has no name there (made with none, or
  // whose name is removed).
  bool HoldsUnnamedFile(pid_t pid) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      const fs::path target = fs::read_symlink(fd.path(), error);
      if (target.parent_path() == Dir && target.string().ends_with(" (deleted)")) return true;
    }
    return false;
  }

  // A demo session file copied into the test folder, lines added at its end.
  std::string DemoSession(const std::string& name, const std::string& extra = "") {
    std::string text = ReadAll(STROVIX_SOURCE_DIR "/demo/" + name);
    WriteFile(Path(name), text + extra);
    return Path(name);
  }

  // A run of the program whose calls of the stand-in's driver are traced:
  // `sent` gets the statements it sent (see TracedStatements).
  TRun TracedRun(const std::vector<std::string>& args, std::vector<std::string>& sent);

  // The workbook as the outside reader sees it.
  std::string Book(const std::string& file) {
    const std::string out = Path("book.txt");
    const std::string cmd = "/usr/bin/python3 " + Quote(STROVIX_APP_TEST_DIR "/book_rows.py") + " " + Quote(file) +
                            " >" + Quote(out) + " 2>&1";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "The workbook reader failed: " << ReadAll(out);
    return ReadAll(out);
  }
};
} // namespace

TEST_F(CommandLine, WithoutLogonNothingRuns) {
  WriteFile(Path("jobs.txt"), "x.uld\n");
  TRun run = Run({"workspace=" + Path("jobs.txt"), "logfile=run.log"});
  EXPECT_EQ(run.Code, 1);
  ExpectLog({R"(\[error\]	Can not logon Source DB, no cmd params, no ini values\.)"});
  EXPECT_EQ(run.Stderr, "strovix: Can not logon Source DB, no cmd params, no ini values.\n");
  // Host and port alone are no database parameters; with no log file the
  // reason is on standard error alone.
  run = Run({"session=" + Path("missing.uld"), "db2_hostname=h", "db2_port=1"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Stderr, "strovix: Can not logon Source DB, no cmd params, no ini values.\n");
  EXPECT_FALSE(fs::exists(Path("missing.uld")));
}

TEST_F(CommandLine, QuotesInArgumentsReachTheProgramAsGiven) {
  WriteFile(Path("jobs.txt"), "x.uld\n");
  // The shell has done the quoting: a quote inside the value is part of the name.
  TRun run = Run({"workspace=" + Path("jobs.txt"), R"(logfile=run"1".log)"});
  EXPECT_EQ(run.Code, 1);
  ExpectLog({R"(\[error\]	Can not logon Source DB, no cmd params, no ini values\.)"}, R"(run"1".log)");
  EXPECT_FALSE(fs::exists(Path("run1.log")));
  // A value enclosed in quotes as a script for another shell writes it.
  run = Run({"workspace=" + Path("jobs.txt"), R"(logfile="run 2.log")"});
  EXPECT_EQ(run.Code, 1);
  ExpectLog({R"(\[error\]	Can not logon Source DB, no cmd params, no ini values\.)"}, "run 2.log");
}

TEST_F(CommandLine, FailedLogonNamesTheDatabase) {
  const TRun run = Run({"database=nodb", "hostname=127.0.0.1", "port=1", "username=u", "password=p",
                        "db2_protocol=TCPIP", "session=x.uld", "logfile=run.log"});
  EXPECT_EQ(run.Code, 1);
  ExpectLog({R"(\[error\]	Can not via cmd login database nodb\. [\s\S]+)"});
  EXPECT_TRUE(run.Stderr.starts_with("strovix: Can not via cmd login database nodb. ")) << run.Stderr;
}

// A session file that is no regular file (a FIFO, a device), that is empty
// or that names no table or query is refused by name before the logon: the
// logon to a database that does not answer is never tried. A session that
// names its table goes on to that logon.
TEST_F(CommandLine, ASessionThatIsNoFileOrNamesNoSourceIsRefusedBeforeTheLogon) {
  ASSERT_EQ(mkfifo(Path("fifo.uld").c_str(), 0666), 0);
  const std::string head = "[Unload]\nConvertType=";
  WriteFile(Path("empty.uld"), "");
  WriteFile(Path("logon only.uld"), "[SourceDB]\nDBName=x\n");
  WriteFile(Path("no table.uld"), head + "TableToExcel\nSourceType=Table\nDestType=Excel\nSourceSchema=DEMO\n"
                                         "DestFile=x.xlsx\n");
  WriteFile(Path("blank query.ulq"), head + "QueryToExcel\nSourceType=Query\nDestType=Excel\nSql=  \nDestFile=x.xlsx\n");
  WriteFile(Path("no tables.ula"), head + "TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\n"
                                          "SourceSchema=DEMO\nSelectedItems=\nDestFile=all.xlsx\n");
  WriteFile(Path("table.uld"), head + "TableToExcel\nSourceType=Table\nDestType=Excel\nSourceSchema=DEMO\n"
                                      "SourceTable=EMP\nDestFile=x.xlsx\n");
  const auto notAFile = [](const std::string& name) {
    return "Cannot open file \"" + name + "\". \"" + name +
           "\" is not a regular file (a FIFO, socket or device): it is neither read nor written.";
  };
  const auto namesNothing = [](const std::string& name) {
    return "session file: " + name + " names no table or query to export.";
  };
  const struct {
    std::string Session;
    std::string Error; // empty: the logon is tried
  } cases[] = {
      {Path("fifo.uld"), notAFile(Path("fifo.uld"))},
      {"/dev/zero", notAFile("/dev/zero")},
      {"/dev/null", namesNothing("/dev/null")},
      {Path("empty.uld"), namesNothing(Path("empty.uld"))},
      {Path("logon only.uld"), namesNothing(Path("logon only.uld"))},
      {Path("no table.uld"), namesNothing(Path("no table.uld"))},
      {Path("blank query.ulq"), namesNothing(Path("blank query.ulq"))},
      {Path("no tables.ula"), namesNothing(Path("no tables.ula"))},
      {Path("table.uld"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Session);
    fs::remove(Path("run.log"));
    TChild run = Start({"database=nodb", "hostname=127.0.0.1", "port=1", "username=u", "password=p",
                        "db2_protocol=TCPIP", "session=" + c.Session, "logfile=run.log"});
    ASSERT_TRUE(EndsWithin(run, 60)) << "the run waits at the session file";
    EXPECT_EQ(run.Wait(), 1);
    if (c.Error.empty()) {
      ExpectLog({R"(\[error\]	Can not via cmd login database nodb\. [\s\S]+)"});
    } else {
      ExpectLog({"\\[error\\]\t" + Escape(c.Error)});
      EXPECT_EQ(ReadAll(Path("stderr.txt")), "strovix: " + c.Error + "\n");
    }
  }
  EXPECT_TRUE(fs::is_fifo(Path("fifo.uld")));
}

TEST_F(StandinCommandLine, ErrorRoadsLogAndExitWithOne) {
  WriteFile(Path("notes.txt"), "[Unload]\n");
  WriteFile(Path("bad.sql"), "select * from NO_SUCH_TABLE");
  WriteFile(Path("jobs.txt"), "\n" + Path("notes.txt") + "\n");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> log;
  } cases[] = {
      {{"session=" + Path("missing.uld")}, {R"(\[error\]	session file: )" + Escape(Path("missing.uld")) + " not exists\\."}},
      {{"session=" + Path("notes.txt")},
       {R"(\[info\]	)" + Escape(Path("notes.txt")), R"(\[error\]	invalid session file: )" + Escape(Path("notes.txt"))}},
      {{"workspace=" + Path("none.txt")}, {R"(\[error\]	workspace file: )" + Escape(Path("none.txt")) + " not exists\\."}},
      // An empty line names no file; the run goes on with the next line.
      {{"workspace=" + Path("jobs.txt")},
       {R"(\[info\]	)" + Escape(Path("jobs.txt")), R"(\[error\]	session file:  not exists\.)",
        R"(\[info\]	)" + Escape(Path("notes.txt")), R"(\[error\]	invalid session file: )" + Escape(Path("notes.txt"))}},
      {{"sql=" + Path("bad.sql")},
       {R"(\[info\]	start execute sql\.)", R"(\[info\]	select \* from NO_SUCH_TABLE)",
        R"(\[error\]	exception: [\s\S]*no_such_table[\s\S]*)", R"(\[info\]	end execute sql\.)"}},
      {{"source_sql=" + Path("none.sql"), "sql=" + Path("bad.sql")},
       {R"(\[info\]	start execute sql\.)", R"(\[error\]	exception: Cannot open file .*none\.sql.*)",
        R"(\[info\]	end execute sql\.)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    fs::remove(Path("run.log"));
    const TRun run = Run(With(With(DbArgs(), c.args), {"logfile=run.log"}));
    EXPECT_EQ(run.Code, 1);
    ExpectLog(c.log);
    // Every error line of the log is on standard error too, in order.
    std::string errors;
    for (const std::string& line : c.log)
      if (line.starts_with(R"(\[error\]	)")) errors += "strovix: " + line.substr(10) + "\n";
    EXPECT_TRUE(std::regex_match(run.Stderr, std::regex(errors))) << run.Stderr;
  }
}

TEST_F(StandinCommandLine, QueryIntoXlsLoggedLineByLine) {
  const std::string session = DemoSession("orders.ulq");
  const TRun run = Run(With(DbArgs(), {"session=" + session, "logfile=run.log"}));
  EXPECT_EQ(run.Code, 0) << run.Stderr;
  EXPECT_EQ(run.Stderr, "");
  ExpectLog({R"(\[info\]	)" + Escape(session), "Start Convert", R"(\[info\]	SourceOptions\.PrepareConvert)",
             R"(From Query: select o\."ORDER_ID", .* order by o\."ORDER_ID")", "To File: orders\\.xls",
             R"(7 records    Elapsed: \d\d:\d\d:\d\d)", "Total Convert Records: 7", "End Convert"});
  const std::string book = Book(Path("orders.xls"));
  EXPECT_EQ(book.substr(0, book.find('\n', book.find("1001"))),
            "== Orders\nORDER_ID\tCUSTOMER\tPRODUCT\tQUANTITY\tAMOUNT\tORDERED\n"
            "1001\tMüller Bau GmbH\tCordless drill\t2\t179.8\t2024-01-08 09:15:00.000000");
}

TEST_F(StandinCommandLine, ManyTablesIntoOneXlsWorkbookWithLogonFromTheSession) {
  const std::string logon = "[SourceDB]\nHostname=" + Env("STROVIX_TEST_DB2_HOST") +
                            "\nPort=" + Env("STROVIX_TEST_DB2_PORT") + "\nDatabase=" + Env("STROVIX_TEST_DB2_DATABASE") +
                            "\nUsername=" + Env("STROVIX_TEST_DB2_USER") + "\nPassword=" + Env("STROVIX_TEST_DB2_PASSWORD") +
                            "\nPasswordEncrypted=0\nProtocol=TCPIP\n";
  const std::string session = DemoSession("all-tables.ula", logon);
  const TRun run = Run({"session=" + session, "logfile=run.log"});
  EXPECT_EQ(run.Code, 0) << run.Stderr;
  std::vector<std::string> log = {R"(\[info\]	)" + Escape(session), "Start Convert"};
  const struct {
    const char* table;
    int rows;
  } tables[] = {{"PRODUCTS", 8}, {"ORDERS", 7}, {"SALES_2024_Q1", 3}, {"SALES_2024_Q2", 2}, {"SALES_2024_Q3", 3}};
  for (const auto& t : tables) {
    log.push_back(R"(\[info\]	SourceOptions\.PrepareConvert)");
    log.push_back(std::string("From Table: DEMO\\.") + t.table);
    log.push_back("To File: all-tables\\.xls");
    log.push_back(std::to_string(t.rows) + R"( records    Elapsed: \d\d:\d\d:\d\d)");
  }
  for (const char* l : {"Total Convert Records: 23", "End Convert", "Total 5 tables", "Converted 5 tables",
                        "Succeeded 5 tables", "Failed \\(partly\\) 0 tables"})
    log.push_back(l);
  ExpectLog(log);
  const std::string book = Book(Path("all-tables.xls"));
  EXPECT_NE(book.find("== PRODUCTS\nPRODUCT_ID\tNAME\tCATEGORY\tPRICE\tIN_STOCK\tADDED\n1\tHex bolt M8\tFasteners\t0.35\t1200\t2023-01-15\n"),
            std::string::npos)
      << book;
  EXPECT_NE(book.find("== SALES_2024_Q3\nREGION\tPRODUCT_ID\tUNITS\tREVENUE\nSouth\t4\t150\t1125\nEast\t7\t60\t408\nWest\t8\t45\t449.55\n"),
            std::string::npos)
      << book;
}

TEST_F(StandinCommandLine, AFailedTableExitsWithTwo) {
  const std::string session = DemoSession("sales-2024.uls");
  std::string text = ReadAll(session);
  text = std::regex_replace(text, std::regex("SelectedItems=.*"), "SelectedItems=SALES_2024_Q1,NO_SUCH,SALES_2024_Q3");
  text = std::regex_replace(text, std::regex("DestFile=.*"), "DestFile=sales.xls");
  WriteFile(session, text);
  const TRun run = Run(With(DbArgs(), {"session=" + session, "logfile=run.log"}));
  EXPECT_EQ(run.Code, 2) << run.Stderr;
  const std::vector<std::string> lines = LogLines();
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_NE(all.find("Convert Failed\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Total 3 tables\nConverted 3 tables\nSucceeded 2 tables\nFailed (partly) 1 tables\n"
                     "Failed (partly) tables:\n"),
            std::string::npos)
      << all;
  const std::string book = Book(Path("sales.xls"));
  EXPECT_EQ(book, "== Sales 2024\nREGION\tPRODUCT_ID\tUNITS\tREVENUE\nNorth\t1\t5200\t1820\nSouth\t3\t18\t1618.2\n"
                  "East\t5\t300\t1485\nSouth\t4\t150\t1125\nEast\t7\t60\t408\nWest\t8\t45\t449.55\n");
}

TEST_F(StandinCommandLine, TableIntoXlsxLoggedLineByLine) {
  const std::string session = DemoSession("products.uld");
  const TRun run = Run(With(DbArgs(), {"session=" + session, "logfile=run.log"}));
  EXPECT_EQ(run.Code, 0) << run.Stderr;
  ExpectLog({R"(\[info\]	)" + Escape(session), "Start Convert", R"(\[info\]	SourceOptions\.PrepareConvert)",
             R"(From Table: DEMO\.PRODUCTS)", "To File: products\\.xlsx", R"(8 records    Elapsed: \d\d:\d\d:\d\d)",
             "Total Convert Records: 8", "End Convert"});
  EXPECT_EQ(Book(Path("products.xlsx")),
            "== Products\nPRODUCT_ID\tNAME\tCATEGORY\tPRICE\tIN_STOCK\tADDED\n"
            "1\tHex bolt M8\tFasteners\t0.35\t1200\t2023-01-15\n2\tWing nut M8\tFasteners\t0.22\t800\t2023-01-15\n"
            "3\tCordless drill\tTools\t89.9\t14\t2023-03-02\n4\tSafety glasses\tSafety\t7.5\t230\t2023-05-20\n"
            "5\tWork gloves (pair)\tSafety\t4.95\t410\t2023-05-20\n6\tSpirit level 60 cm\tTools\t18.4\t37\t2024-02-11\n"
            "7\tWood screws 4x40 (200)\tFasteners\t6.8\t95\t2024-02-11\n8\tMeasuring tape 5 m\tTools\t9.99\t\t2024-06-30\n");
}

// The ends of every numeric type of the server, read as binary integers and
// doubles or as the driver's text (decimals, integers past a double's 15
// digits), reach the cells of both formats as their values; NULL leaves the
// cell empty.
TEST_F(StandinCommandLine, NumbersAtTheEndsOfTheirTypesReachTheCellsAsTheirValues) {
  const std::string columns =
      " as \"S\", (%s)::integer as \"I\", (%s)::bigint as \"B\", (%s)::decimal(31,2) as \"D2\", "
      "(%s)::decimal(31,12) as \"D12\", (%s)::double precision as \"F\", (%s)::real as \"R\"";
  const auto row = [&columns](const std::vector<std::string>& v) {
    std::string select = "select (" + v[0] + ")::smallint";
    std::string rest = columns;
    for (std::size_t k = 1; k < v.size(); ++k) rest.replace(rest.find("%s"), 2, v[k]);
    return select + rest;
  };
  const std::string sql =
      row({"-32768", "-2147483648", "-9223372036854775808", "-99999999999999999999999999999.99",
           "-1234567890123456789.123456789012", "-1.7976931348623157e308", "-3.4028235e38"}) +
      " union all " +
      row({"32767", "2147483647", "9223372036854775807", "12345678901234567.89", "0.000000000001",
           "1.7976931348623157e308", "3.4028235e38"}) +
      " union all " +
      row({"0", "0", "999999999999999", "0.10", "123456789012345.678901234567", "2.2250738585072014e-308",
           "1.1754944e-38"}) +
      " union all " + row({"null", "null", "null", "null", "null", "null", "null"}) + " union all " +
      row({"-1", "-1", "1000000000000001", "-0.01", "-0.5", "0.1", "0.1"});
  for (const std::string ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    WriteFile(Path("numbers.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\nSql=" + sql +
                                       "\nMapColumns=0\nDestFile=numbers." + ext +
                                       "\nSheetName=Numbers\nSaveType=Replace\nRecordLimit=0\n");
    const TRun run = Run(With(DbArgs(), {"session=" + Path("numbers.ulq"), "logfile=run.log"}));
    ASSERT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("run.log"));
    // Each cell with its kind: a number as the shortest text of its double,
    // a text as it is, an empty cell as nothing.
    const std::string out = Path("cells.txt");
    const std::string cmd = "/usr/bin/python3 - " + Quote(Path("numbers." + ext)) + " >" + Quote(out) + " 2>&1 <<'PY'\n"
                            "import sys\n"
                            "name = sys.argv[1]\n"
                            "def cell(v):\n"
                            "    if v is None or v == '': return ''\n"
                            "    return 's:' + v if isinstance(v, str) else 'n:' + repr(float(v))\n"
                            "if name.endswith('.xls'):\n"
                            "    import xlrd\n"
                            "    s = xlrd.open_workbook(name).sheet_by_index(0)\n"
                            "    rows = [[c.value for c in s.row(r)] for r in range(s.nrows)]\n"
                            "else:\n"
                            "    import openpyxl\n"
                            "    rows = openpyxl.load_workbook(name, read_only=True).worksheets[0].iter_rows(values_only=True)\n"
                            "for row in rows: print(' '.join(cell(v) for v in row))\n"
                            "PY";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(out);
    EXPECT_EQ(ReadAll(out),
              "s:S s:I s:B s:D2 s:D12 s:F s:R\n"
              "n:-32768.0 n:-2147483648.0 s:-9223372036854775808 s:-99999999999999999999999999999.99 "
              "s:-1234567890123456789.123456789012 n:-1.7976931348623157e+308 n:-3.4028235e+38\n"
              "n:32767.0 n:2147483647.0 s:9223372036854775807 s:12345678901234567.89 n:1e-12 "
              "n:1.7976931348623157e+308 n:3.4028235e+38\n"
              "n:0.0 n:0.0 n:999999999999999.0 n:0.1 s:123456789012345.678901234567 n:2.2250738585072014e-308 "
              "n:1.1754944e-38\n"
              "      \n"
              "n:-1.0 n:-1.0 s:1000000000000001 n:-0.01 n:-0.5 n:0.1 n:0.1\n");
  }
}

// One rule names the workbook on every road: a name whose extension is no
// workbook's takes the form's, the default one where the session chooses
// none, as the window's pages name it.
TEST_F(StandinCommandLine, AWorkbookNameWithoutAWorkbooksExtensionTakesTheFormsOnEveryRoad) {
  const struct {
    const char* Session;
    const char* DestFile;
    const char* Written;
    const char* Sheet;
  } cases[] = {
      {"products.uld", "x6c", "x6c.xls", "Products"},
      {"products.uld", "x6c.2024", "x6c.2024.xls", "Products"},
      {"products.uld", "x6c.", "x6c.xls", "Products"},
      {"products.uld", "x6c.2024.xlsx", "x6c.2024.xlsx", "Products"},
      {"orders.ulq", "q6c.2024", "q6c.2024.xls", "Orders"},
      {"sales-2024.uls", "s6c.2024", "s6c.2024.xls", "Sales 2024"},
      {"all-tables.ula", "a6c.2024", "a6c.2024.xls", "PRODUCTS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Session) + " " + c.DestFile);
    const std::string session = DemoSession(c.Session);
    WriteFile(session, std::regex_replace(ReadAll(session), std::regex("DestFile=.*"),
                                          std::string("DestFile=") + Path(c.DestFile)));
    fs::remove(Path("run.log"));
    const TRun run = Run(With(DbArgs(), {"session=" + session, "logfile=run.log"}));
    const std::string log = ReadAll(Path("run.log"));
    EXPECT_EQ(run.Code, 0) << run.Stderr << log;
    EXPECT_NE(log.find("To File: " + Path(c.Written) + "\r\n"), std::string::npos) << log;
    if (std::string(c.DestFile) != c.Written) {
      EXPECT_FALSE(fs::exists(Path(c.DestFile)));
    }
    EXPECT_EQ(Book(Path(c.Written)).rfind(std::string("== ") + c.Sheet + "\n", 0), 0u);
  }
}

TEST_F(StandinCommandLine, ATableNamedLikeAScriptIsExportedAndItsScriptNeverRuns) {
  TDBConnection connection;
  SetStandinFields(connection);
  connection.ProviderName = "DB2";
  connection.Open();
  THostileNames names(connection);
  WriteFile(Path("shared.uld"), "[Unload]\nConvertType=TableToExcel\nSourceType=Table\nDestType=Excel\n"
                                "SourceSchema=SHARED\nSourceTable=" + THostileNames::Table +
                                "\nMapColumns=0\nDestFile=shared.xlsx\nSheetName=Shared\nSaveType=Replace\n"
                                "RecordLimit=0\nReplaceExistFile=-1\n");
  const TRun run = Run(With(DbArgs(), {"session=" + Path("shared.uld"), "logfile=run.log"}));
  EXPECT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("run.log"));
  EXPECT_EQ(names.VictimRows(), "1\n2\n3\n");
  EXPECT_EQ(Book(Path("shared.xlsx")), "== Shared\nID\t" + THostileNames::Column + "\n1\tone\n2\ttwo\n");
  EXPECT_NE(ReadAll(Path("run.log")).find("From Table: SHARED." + THostileNames::Table + "\r\n"), std::string::npos)
      << ReadAll(Path("run.log"));
}

TEST_F(StandinCommandLine, LikeTablesIntoOneXlsxSheet) {
  // Run from a workspace file, as a batch of saved sessions.
  const std::string session = DemoSession("sales-2024.uls");
  WriteFile(Path("jobs.txt"), session + "\r\n");
  const TRun run = Run(With(DbArgs(), {"workspace=" + Path("jobs.txt"), "logfile=run.log"}));
  EXPECT_EQ(run.Code, 0) << run.Stderr;
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[info]\t" + Path("jobs.txt"));
  EXPECT_EQ(lines[1], "[info]\t" + session);
  EXPECT_EQ(lines.back(), "Failed (partly) 0 tables");
  EXPECT_EQ(Book(Path("sales-2024.xlsx")),
            "== Sales 2024\nREGION\tPRODUCT_ID\tUNITS\tREVENUE\nNorth\t1\t5200\t1820\nSouth\t3\t18\t1618.2\n"
            "East\t5\t300\t1485\nNorth\t2\t4100\t902\nWest\t6\t22\t404.8\nSouth\t4\t150\t1125\nEast\t7\t60\t408\n"
            "West\t8\t45\t449.55\n");
}

// A session file of gigabytes in a workspace (sparse: it costs no disk) is
// refused by its size before a byte of it is read, naming it; a session
// whose load fails with an error goes to the log; and the session after
// them still runs. Given by name alone the huge file is refused the same
// way, before the logon.
TEST_F(StandinCommandLine, AHugeSessionFileIsRefusedByItsSizeAndTheWorkspaceGoesOn) {
  const std::string huge = Path("huge.ulq");
  WriteFile(huge, "");
  fs::resize_file(huge, 5ull << 30);
  // A session of a convert type this program does not serve.
  const std::string text = Path("text.uld");
  WriteFile(text, "[Unload]\nConvertType=TableToTxt\nSourceType=Table\nDestType=Txt\nSourceTable=EMP\n");
  const std::string unserved =
      "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: Txt/DestOptions";
  const std::string good = RowsSession(Path("rows.xlsx"), 3, 0);
  WriteFile(Path("jobs.txt"), huge + "\r\n" + text + "\r\n" + good + "\r\n");
  const std::string refusal = "Cannot open file \"" + huge + "\". \"" + huge +
                              "\" is not read: it is larger than 16 MB, more than any file of its kind holds.";
  TRun run = Run(With(DbArgs(), {"workspace=" + Path("jobs.txt"), "logfile=run.log"}));
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Stderr, "strovix: " + refusal + "\nstrovix: " + unserved + "\n");
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "[info]\t" + Path("jobs.txt"));
  EXPECT_EQ(lines[1], "[info]\t" + huge);
  EXPECT_EQ(lines[2], "[error]\t" + refusal);
  EXPECT_EQ(lines[3], "[info]\t" + text);
  EXPECT_EQ(lines[4], "[error]\t" + unserved);
  EXPECT_EQ(lines[5], "[info]\t" + good);
  EXPECT_EQ(lines.back(), "End Convert");
  EXPECT_EQ(Book(Path("rows.xlsx")), "== Rows\nN\tT\n1\trow 1\n2\trow 2\n3\trow 3\n");

  fs::remove(Path("run.log"));
  run = Run(With(DbArgs(), {"session=" + huge, "logfile=run.log"}));
  EXPECT_EQ(run.Code, 1);
  ExpectLog({"\\[error\\]\t" + Escape(refusal)});
}

TEST_F(StandinCommandLine, AnUnexpectedErrorGoesToTheLogAndStandardError) {
  // A session of a convert type this program does not serve.
  WriteFile(Path("text.uld"), "[Unload]\nConvertType=TableToTxt\nSourceType=Table\nDestType=Txt\n");
  const TRun run = Run(With(DbArgs(), {"session=" + Path("text.uld"), "logfile=run.log"}));
  EXPECT_EQ(run.Code, 1);
  const std::string message =
      "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: Txt/DestOptions";
  ExpectLog({R"(\[info\]	)" + Escape(Path("text.uld")), R"(\[error\]	)" + Escape(message)});
  EXPECT_NE(run.Stderr.find(message), std::string::npos) << run.Stderr;
}

TEST_F(StandinCommandLine, AQueryOfManyReadBuffersAndOneThatFailsMidway) {
  // Far more rows than one read buffer (50 rows a round trip), so later
  // blocks are read while earlier ones are written, and into XLSX several
  // batches of rows are written ahead on workers; then the same export meets
  // a server error on row 15000, inside a block read ahead.
  for (const std::string ext : {"xls", "xlsx"}) {
    SCOPED_TRACE(ext);
    const auto session = [&](const std::string& value) {
      WriteFile(Path("rows.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                                  "Sql=select g as \"N\", 'row ' || " + value +
                                      " as \"T\" from generate_series(1, 20000) g\nMapColumns=0\nDestFile=rows." +
                                      ext + "\nSheetName=Rows\nSaveType=Replace\nRecordLimit=0\nReplaceExistFile=-1\n");
      return Path("rows.ulq");
    };
    fs::remove(Path("run.log"));
    TRun run = Run(With(DbArgs(), {"session=" + session("g"), "logfile=run.log"}));
    ASSERT_EQ(run.Code, 0) << run.Stderr;
    EXPECT_EQ(run.Stderr, "");
    const std::string book = Book(Path("rows." + ext));
    std::string expected = "== Rows\nN\tT\n";
    for (int g = 1; g <= 20000; ++g) expected += std::to_string(g) + "\trow " + std::to_string(g) + "\n";
    EXPECT_TRUE(book == expected) << book.substr(0, 200);
    const std::string written = ReadAll(Path("rows." + ext));

    fs::remove(Path("run.log"));
    run = Run(With(DbArgs(), {"session=" + session("(1000 / (15000 - g))"), "logfile=run.log"}));
    EXPECT_EQ(run.Code, 2) << run.Stderr;
    const std::vector<std::string> lines = LogLines();
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    EXPECT_NE(all.find("Convert Failed\n"), std::string::npos) << all;
    EXPECT_NE(all.find("division by zero"), std::string::npos) << all;
    // The workbook the run was to replace stays at its name, whole; no other
    // file is left, not even a backup of that untouched workbook.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(Dir)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"book.txt", "config", "data", "probe.sql", "rows.ulq", "rows." + ext,
                                              "run.log", "stderr.txt"}));
    EXPECT_TRUE(ReadAll(Path("rows." + ext)) == written);
    fs::remove(Path("rows." + ext));
    fs::remove(Path("rows." + ext + ".bak"));
  }
}

// "Replace Existing File" keeps the previous workbook at its name until the
// new one is complete: a fetch error deep into a large export leaves it byte
// for byte, and a run that succeeds leaves the new workbook and the backup
// with the permissions the previous one had.
TEST_F(StandinCommandLine, AFailedReplaceLeavesThePreviousWorkbookAtItsName) {
  const auto session = [&](int rows, const std::string& value) {
    WriteFile(Path("rows.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                                "Sql=select g as \"N\", " + value + " as \"T\" from generate_series(1, " +
                                    std::to_string(rows) + ") g\nMapColumns=0\nDestFile=rows.xlsx\nSheetName=Rows\n"
                                    "SaveType=Replace\nRecordLimit=0\nReplaceExistFile=-1\n");
    fs::remove(Path("run.log"));
    return Run(With(DbArgs(), {"session=" + Path("rows.ulq"), "logfile=run.log"}));
  };
  const auto mode = [&](const std::string& name) {
    return static_cast<unsigned>(fs::status(Path(name)).permissions() & fs::perms::mask);
  };
  TRun run = session(3, "'previous'");
  ASSERT_EQ(run.Code, 0) << run.Stderr;
  fs::permissions(Path("rows.xlsx"), fs::perms::owner_read | fs::perms::owner_write);
  const std::string previous = ReadAll(Path("rows.xlsx"));

  run = session(200000, "1000 / (150000 - g)");
  EXPECT_EQ(run.Code, 2) << run.Stderr;
  EXPECT_NE(ReadAll(Path("run.log")).find("division by zero"), std::string::npos) << ReadAll(Path("run.log"));
  EXPECT_TRUE(ReadAll(Path("rows.xlsx")) == previous);
  EXPECT_EQ(mode("rows.xlsx"), 0600u);

  run = session(5, "'new'");
  ASSERT_EQ(run.Code, 0) << run.Stderr;
  EXPECT_EQ(Book(Path("rows.xlsx")), "== Rows\nN\tT\n1\tnew\n2\tnew\n3\tnew\n4\tnew\n5\tnew\n");
  EXPECT_TRUE(ReadAll(Path("rows.xlsx.bak")) == previous);
  EXPECT_EQ(mode("rows.xlsx"), 0600u);
  EXPECT_EQ(mode("rows.xlsx.bak"), 0600u);
}

// A FIFO at the name of the workbook a run adds its sheet to (anyone may
// write to it) ends the item at once as failed, the workbook named in the
// log, for either format; no backup is made beside it and the FIFO stays.
TEST_F(StandinCommandLine, AFifoAtTheWorkbooksNameIsRefusedByName) {
  for (const std::string ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    const std::string book = Path("book." + ext);
    ASSERT_EQ(mkfifo(book.c_str(), 0600), 0);
    ASSERT_EQ(chmod(book.c_str(), 0666), 0);
    // Without ReplaceExistFile the sheet goes into the workbook already there.
    WriteFile(Path("rows.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                                "Sql=select g as \"N\" from generate_series(1, 3) g\nMapColumns=0\nDestFile=book." +
                                    ext + "\nSheetName=Rows\nSaveType=Replace\nRecordLimit=0\n");
    fs::remove(Path("run.log"));
    TChild run = Start(With(DbArgs(), {"session=" + Path("rows.ulq"), "logfile=run.log"}));
    EXPECT_TRUE(EndsWithin(run, 60)) << "the run waits at the FIFO";
    EXPECT_EQ(run.Wait(), 2) << ReadAll(Path("stderr.txt"));
    const std::string log = ReadAll(Path("run.log"));
    EXPECT_NE(log.find("\"book." + ext + "\" is not a regular file"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(fs::symlink_status(book + ".bak")));
    EXPECT_TRUE(fs::is_fifo(book));
    fs::remove(book);
  }
}

// config.ini's read buffer is the rows of a round trip: a server error on
// row 2000 comes with a later round trip of 50 rows, and with the first one
// (made when the query runs) of 3000 rows.
TEST_F(StandinCommandLine, TheReadBufferOfConfigIniSetsTheRowsOfARoundTrip) {
  WriteFile(Path("rows.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                              "Sql=select g as \"N\", 1000 / (2000 - g) as \"T\" from generate_series(1, 3000) g\n"
                              "MapColumns=0\nDestFile=rows.xlsx\nSheetName=Rows\nSaveType=Replace\nRecordLimit=0\n"
                              "ReplaceExistFile=-1\n");
  const auto failure = [&] {
    fs::remove(Path("run.log"));
    const TRun run = Run(With(DbArgs(), {"session=" + Path("rows.ulq"), "logfile=run.log"}));
    EXPECT_NE(run.Code, 0);
    return ReadAll(Path("run.log")) + run.Stderr;
  };
  EXPECT_NE(failure().find("Error while fetching the next result"), std::string::npos);
  fs::create_directories(Dir / "data" / "Strovix");
  WriteFile((Dir / "data" / "Strovix" / "config.ini").string(), "[DBRead]\nReadBuffer=3000\n");
  EXPECT_NE(failure().find("Error while executing the query"), std::string::npos);
}

TEST_F(CommandLine, ArgumentsItDoesNotKnowGetTheUsageText) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"foo=bar", "x"}}) {
    const TRun run = Run(args);
    EXPECT_EQ(run.Code, 1) << args[0];
    EXPECT_NE(run.Stderr.find("usage: strovix session=FILE logfile=LOG"), std::string::npos) << run.Stderr;
  }
  // A known argument takes the command-line road as before: no usage text.
  const TRun run = Run({"Session=x.uld", "logfile=run.log"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Stderr.find("usage:"), std::string::npos) << run.Stderr;
}

TEST_F(CommandLine, WithoutArgumentsTheWindowRoadRunsUntilClosed) {
  // The logon dialog waits for a user: the program is still running when
  // the time is up, and printed no usage text.
  const std::string err = Path("stderr.txt");
  const std::string cmd = "cd " + Quote(Dir.string()) + " && env HOME=" + Quote(Dir.string()) +
                          " XDG_CONFIG_HOME=" + Quote((Dir / "config").string()) + " XDG_DATA_HOME=" +
                          Quote((Dir / "data").string()) + " STROVIX_UPDATE_SERVICE=http://127.0.0.1:" +
                          std::to_string(FreeLoopbackPort()) + "/ QT_QPA_PLATFORM=offscreen timeout 4 " +
                          Quote(STROVIX_BIN) + " 2>" + Quote(err);
  const int status = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 124) << ReadAll(err);
  EXPECT_EQ(ReadAll(err).find("usage:"), std::string::npos);
  // The start-dialog setting was read at start: a first start leaves it empty.
  EXPECT_NE(ReadAll((Dir / "config" / "Korvali" / "registry.ini").string()).find("NotShowLaunch="), std::string::npos);
}

// The window program told to stop while it saves a file (here its settings
// store, which the update check writes once the window road runs: strace
// sends SIGTERM at the new file's fsync, before its rename) removes the
// file's temporary name as a command-line run does, and ends on its own.
TEST_F(CommandLine, AStopSignalDuringASaveOfTheWindowProgramLeavesNoTemporaryFile) {
  REQUIRE_TOOL("command -v strace", "strace");
  // The settings of an earlier start, the update check last made long ago:
  // its new date is the only save of this start.
  const fs::path store = Dir / "config" / "Korvali";
  fs::create_directories(store);
  WriteFile((store / "registry.ini").string(), "[Software]\n\n[Software\\Korvali]\n\n[Software\\Korvali\\Strovix]\n"
                                               "NotShowLaunch=s:\nNotNotifyUpdate=s:False\nCheckUpdateDate=s:20000101\n");
  const std::string err = Path("stderr.txt");
  // The minute only bounds a program that never ends.
  const std::string cmd = "cd " + Quote(Dir.string()) + " && env HOME=" + Quote(Dir.string()) +
                          " XDG_CONFIG_HOME=" + Quote((Dir / "config").string()) + " XDG_DATA_HOME=" +
                          Quote((Dir / "data").string()) + " STROVIX_UPDATE_SERVICE=http://127.0.0.1:" +
                          std::to_string(FreeLoopbackPort()) + "/ QT_QPA_PLATFORM=offscreen timeout -s KILL 60 " +
                          "strace -f -o /dev/null -e trace=fsync -e inject=fsync:signal=TERM " + Quote(STROVIX_BIN) +
                          " 2>" + Quote(err);
  const int status = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << "not ended by its own handler: " << status << "\n"
                                                             << ReadAll(err);
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(store))
    if (e.path().filename().string().starts_with(".")) hidden.push_back(e.path().filename().string());
  EXPECT_EQ(hidden, std::vector<std::string>{});
}

TEST_F(CommandLine, ASettingsFolderThatCannotBeWrittenEndsWithOneAndItsReason) {
  // A file where the folder of the settings (registry.ini) or of the data
  // (config.ini) should be: not even root can make the folder.
  for (const char* folder : {"config", "data"}) {
    SCOPED_TRACE(folder);
    fs::remove_all(Dir / "config");
    fs::remove_all(Dir / "data");
    WriteFile(Path(folder), "");
    const TRun run = Run({"session=x.uld", "logfile=run.log"});
    EXPECT_EQ(run.Code, 1) << run.Stderr;
    EXPECT_TRUE(run.Stderr.starts_with("strovix: ")) << run.Stderr;
    EXPECT_NE(run.Stderr.find(Path(folder) + "/"), std::string::npos) << run.Stderr;
    EXPECT_FALSE(fs::exists(Path("run.log")));
  }
}

TEST_F(CommandLine, PasswordArgumentsAreOverwrittenInTheRunningProgram) {
  // The log is the standard output, a full pipe: the program waits at its
  // first log line, after its logon, until the test reads.
  TFullPipe out;
  TChild child = Start({"db2_server=nodb", "db2_hostname=127.0.0.1", "db2_port=1", "db2_username=someone",
                        "db2_password=Db2-Secret", "Password=\"plain secret\"", "db2_protocol=TCPIP",
                        "logfile=/dev/stdout"},
                       out.WriteEnd());
  out.CloseWriteEnd();
  ASSERT_TRUE(WaitsInWrite(child)) << ReadAll(Path("stderr.txt"));
  const std::string arguments = ReadAll("/proc/" + std::to_string(child.Pid) + "/cmdline");
  const std::string logged = out.Drain();
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_NE(arguments.find(std::string("db2_username=someone\0", 21)), std::string::npos) << arguments;
  EXPECT_NE(arguments.find(std::string("db2_password=", 13)), std::string::npos) << arguments;
  EXPECT_EQ(arguments.find("Secret"), std::string::npos) << arguments;
  EXPECT_EQ(arguments.find("secret"), std::string::npos) << arguments;
  EXPECT_NE(logged.find("Can not via cmd login database nodb."), std::string::npos) << logged;
}

// A stop signal while the program's own write of its log waits (its log is
// the standard output, a pipe nobody reads) still ends the run, with two,
// within seconds: the stop does not wait for the log for good.
TEST_F(CommandLine, AStopSignalEndsARunWhoseLogWriteWaits) {
  TFullPipe out;
  TChild child = Start({"session=x.uld", "logfile=/dev/stdout"}, out.WriteEnd());
  out.CloseWriteEnd();
  ASSERT_TRUE(WaitsInWrite(child)) << ReadAll(Path("stderr.txt"));
  child.Signal(SIGTERM);
  EXPECT_TRUE(EndsWithin(child, 30)) << "the stop waits for the log's write for good";
  EXPECT_EQ(child.Wait(), 2) << ReadAll(Path("stderr.txt"));
}

// Another user's FIFO at the log's name in a shared sticky folder (anyone
// may write to it), whether that user reads it or nobody does: the run ends
// at once with one, the reason on standard error naming the FIFO, and not a
// line of the log goes into it.
TEST_F(CommandLine, AFifoAtTheLogsNameIsRefusedByName) {
  const TSecondUser second("strovix-log-fifo");
  std::string shared = "/tmp/strovix-shared-XXXXXX";
  ASSERT_NE(mkdtemp(shared.data()), nullptr);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  for (const bool read : {false, true}) {
    SCOPED_TRACE(read ? "the other user reads it" : "nobody reads it");
    const std::string fifo = shared + (read ? "/read.log" : "/run.log");
    // Made by the other user, as that user would.
    const pid_t maker = fork();
    if (maker == 0) {
      if (setgid(second.Uid()) != 0 || setuid(second.Uid()) != 0) _exit(100);
      umask(0);
      if (mkfifo(fifo.c_str(), 0666) != 0) _exit(101);
      if (!read) _exit(0);
      const int end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      if (end < 0) _exit(102);
      // Keeps reading until the test ends it.
      for (;;) pause();
    }
    for (int i = 0; i < 500 && access(fifo.c_str(), F_OK) != 0; ++i) Pause();
    TChild run = Start({"session=x.uld", "logfile=" + fifo});
    const bool ended = EndsWithin(run, 30);
    int leaked = 0;
    if (read) {
      // What reached the other user: the reader's end is the FIFO's only one.
      const int end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      char buffer[256];
      const ssize_t n = end >= 0 ? ::read(end, buffer, sizeof buffer) : -1;
      leaked = n > 0 ? static_cast<int>(n) : 0;
      if (end >= 0) close(end);
      kill(maker, SIGKILL);
    }
    int status = 0;
    waitpid(maker, &status, 0);
    EXPECT_TRUE(ended) << "the run waits at the FIFO";
    EXPECT_EQ(run.Wait(), 1);
    const std::string err = ReadAll(Path("stderr.txt"));
    EXPECT_NE(err.find("\"" + fifo + "\" is not a regular file"), std::string::npos) << err;
    EXPECT_EQ(leaked, 0) << "log lines went into the FIFO";
  }
  fs::remove_all(shared);
}

// Another user's log file (everyone may write to it) in a shared folder,
// sticky or not, or in that user's home: the run refuses it by name, on one
// line of standard error that says what the folder is, and ends with one;
// not a line of the log goes into it.
TEST_F(CommandLine, AnotherUsersFileAtTheLogsNameIsRefusedByName) {
  const TSecondUser second("strovix-log-owner");
  const struct {
    const char* Name;
    mode_t Mode;
    bool Theirs; // the folder is that user's own (a home)
    const char* Folder;
  } folders[] = {
      {"sticky shared folder", 01777, false, "a folder other users may write to"},
      {"folder everyone may write to", 0777, false, "a folder other users may write to"},
      {"that user's home", 0755, true, "that user's own folder"},
  };
  for (const auto& folder : folders) {
    SCOPED_TRACE(folder.Name);
    std::string shared = "/tmp/strovix-shared-XXXXXX";
    ASSERT_NE(mkdtemp(shared.data()), nullptr);
    ASSERT_EQ(chmod(shared.c_str(), folder.Mode), 0);
    if (folder.Theirs) {
      ASSERT_EQ(chown(shared.c_str(), second.Uid(), second.Uid()), 0);
    }
    const std::string log = shared + "/run.log";
    // Made by the other user, as that user would.
    const pid_t maker = fork();
    if (maker == 0) {
      if (setgid(second.Uid()) != 0 || setuid(second.Uid()) != 0) _exit(100);
      umask(0);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      _exit(fd >= 0 && write(fd, "planted\n", 8) == 8 ? 0 : 101);
    }
    int status = 0;
    waitpid(maker, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const TRun run = Run({"session=x.uld", "logfile=" + log});
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Stderr.find("Not writing to \"" + log + "\": it belongs to another user and lies in " +
                              folder.Folder + "."),
              std::string::npos)
        << run.Stderr;
    // One refusal, one line.
    EXPECT_EQ(std::count(run.Stderr.begin(), run.Stderr.end(), '\n'), 1) << run.Stderr;
    EXPECT_EQ(ReadAll(log), "planted\n");
    fs::remove_all(shared);
  }
}

// A log named by a descriptor's number (/dev/fd/3) is the caller's only
// where the caller passed that descriptor: given a pipe there, the log goes
// into it. Not given, the number may be one of the program's own (its
// stop-signal pipe): the log is refused by name, as any other log that
// cannot be written, and the run ends with one; never written there, where
// it read as a stop signal that ended the run with two and no word anywhere.
TEST_F(CommandLine, ALogAtADescriptorNotPassedIsRefused) {
  for (const int number : {3, 4}) {
    for (const bool passed : {true, false}) {
      SCOPED_TRACE("descriptor " + std::to_string(number) + (passed ? " passed" : " not passed"));
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      const std::string name = "/dev/fd/" + std::to_string(number);
      TChild run = Start({"session=x.uld", "logfile=" + name}, -1, passed ? ends[1] : -1, number);
      close(ends[1]);
      // The log is far less than the pipe holds.
      const bool ended = EndsWithin(run, 30);
      std::string logged;
      char buffer[4096];
      for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) logged.append(buffer, static_cast<std::size_t>(n));
      close(ends[0]);
      ASSERT_TRUE(ended);
      EXPECT_EQ(run.Wait(), 1);
      const std::string err = ReadAll(Path("stderr.txt"));
      if (passed) {
        EXPECT_NE(logged.find("Can not logon Source DB"), std::string::npos) << logged;
      } else {
        EXPECT_NE(err.find("\"" + name + "\" is not a regular file"), std::string::npos) << err;
      }
    }
  }
}

// The passwords are overwritten before any library's start-up code runs
// (here that of a library the loader starts first, which copies the
// arguments the process shows then): nothing that runs before the program's
// main, however slow, leaves them readable to other users meanwhile.
TEST_F(CommandLine, ThePasswordIsGoneBeforeAnyLibraryStarts) {
  const TRun run = Run({"db2_password=Db2-Secret", "password=plain secret", "session=x.uld"},
                       {"LD_PRELOAD=" STROVIX_ARGUMENT_PEEK, "STROVIX_ARGUMENT_COPY=" + Path("seen.txt"),
                        // The sanitizers' runtime is then not the first library.
                        "ASAN_OPTIONS=" + Env("ASAN_OPTIONS") + ":verify_asan_link_order=0"});
  EXPECT_EQ(run.Code, 1) << run.Stderr;
  const std::string seen = ReadAll(Path("seen.txt"));
  EXPECT_NE(seen.find(std::string("db2_password=", 13)), std::string::npos) << "no copy was made: " << seen;
  EXPECT_EQ(seen.find("Secret"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("secret"), std::string::npos) << seen;
}

TEST_F(StandinCommandLine, StopSignalsEndTheRunWithALogLineAndTwo) {
  // The server ends the sleep once the program is gone.
  WriteFile(Path("sleep.sql"), "set client_connection_check_interval = 1000;\nselect pg_sleep(600)");
  // SIGHUP: the terminal or the remote session of the run was closed.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove(Path("run.log"));
    TChild child = Start(With(DbArgs(), {"sql=" + Path("sleep.sql"), "logfile=run.log"}));
    // The script is logged just before it runs.
    while (ReadAll(Path("run.log")).find("pg_sleep") == std::string::npos && child.Running()) Pause();
    child.Signal(signal);
    EXPECT_EQ(child.Wait(), 2) << ReadAll(Path("stderr.txt"));
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[error]\tStopped by signal " + std::to_string(signal));
  }
}

TEST_F(StandinCommandLine, AStopSignalDuringASaveLeavesThePreviousWorkbookAndNoTemporaryFile) {
  const auto session = [&](int rows) { return RowsSession("rows.xlsx", rows, 0); };
  ASSERT_EQ(Run(With(DbArgs(), {"session=" + session(3), "logfile=first.log"})).Code, 0);
  const std::string previous = ReadAll(Path("rows.xlsx"));
  ASSERT_FALSE(previous.empty());
  // The new workbook is written as a hidden file beside the old, once every
  // row is read.
  const auto hidden = [&] { return HiddenFiles(); };
  TChild child = Start(With(DbArgs(), {"session=" + session(1000000), "logfile=run.log"}));
  // A file with no name in the folder where the file system allows, else a
  // hidden one.
  const auto saving = [&] {
    for (const std::string& name : hidden())
      if (name.starts_with(".rows.xlsx.tmp")) return true;
    return HoldsUnnamedFile(child.Pid);
  };
  bool saw = false;
  while (!(saw = Steadily(saving)) && child.Running()) Pause();
  ASSERT_TRUE(saw) << "the run ended before its save: " << ReadAll(Path("run.log"));
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 2) << ReadAll(Path("stderr.txt"));
  EXPECT_EQ(hidden(), std::vector<std::string>{});
  EXPECT_TRUE(ReadAll(Path("rows.xlsx")) == previous);
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[error]\tStopped by signal 15");
}

// Another user's file swapped in at the log's name while the run waits for
// its rows (in a folder everyone may write to, where that user may rename
// over ours): the run writes its workbook whole and ends as the run did,
// with nought; the lost log is told once on standard error, and not a line
// goes into that user's file.
TEST_F(StandinCommandLine, ALogSwappedByAnotherUserMidRunLeavesTheRunsResult) {
  const TSecondUser second("strovix-log-swap");
  std::string shared = "/tmp/strovix-shared-XXXXXX";
  ASSERT_NE(mkdtemp(shared.data()), nullptr);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  WriteFile(Path("swap.sql"), "create schema if not exists \"SWAPLOG\";\ndrop table if exists \"SWAPLOG\".\"T\";\n"
                              "create table \"SWAPLOG\".\"T\" as select g as \"N\" from generate_series(1, 3) g;\n");
  ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("swap.sql"), "logfile=swap.log"})).Code, 0) << ReadAll(Path("swap.log"));
  WriteFile(Path("swap.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                              "Sql=select \"N\" from \"SWAPLOG\".\"T\" order by 1\nMapColumns=0\nDestFile=" +
                                  Path("swap.xlsx") + "\nSheetName=Rows\nSaveType=Replace\nRecordLimit=0\n");
  // The table is locked: the run waits in its statement until the log is swapped.
  TDBConnection lock;
  SetStandinFields(lock);
  lock.Open();
  lock.StartTransaction();
  TDBQuery q(&lock);
  q.SQL = "lock table \"SWAPLOG\".\"T\" in access exclusive mode";
  q.ExecSQL();
  const std::string log = shared + "/run.log";
  TChild child = Start(With(DbArgs(), {"session=" + Path("swap.ulq"), "logfile=" + log}));
  // The log has taken its first line, which names the session.
  while (ReadAll(log).find("swap.ulq") == std::string::npos && child.Running()) Pause();
  ASSERT_TRUE(child.Running()) << ReadAll(log) << ReadAll(Path("stderr.txt"));
  const std::string planted = shared + "/planted";
  WriteFile(planted, "planted\n");
  ASSERT_EQ(chown(planted.c_str(), second.Uid(), second.Uid()), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
  ASSERT_EQ(rename(planted.c_str(), log.c_str()), 0);
  lock.Rollback();
  EXPECT_EQ(child.Wait(), 0) << ReadAll(Path("stderr.txt"));
  EXPECT_EQ(Book(Path("swap.xlsx")), "== Rows\nN\n1\n2\n3\n");
  EXPECT_EQ(ReadAll(log), "planted\n");
  const std::string err = ReadAll(Path("stderr.txt"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("the log is no longer written"), std::string::npos) << err;
  EXPECT_NE(err.find("Not writing to \"" + log + "\""), std::string::npos) << err;
  fs::remove_all(shared);
}

// A stop signal while the workbook's save holds its last steps together
// (strace sends SIGTERM at the backup's rename, which is put in place with
// the workbook's) comes after the workbook is replaced: the run, which has
// only its report left, ends as it did, with nought and its log's own end,
// the new workbook and the previous one as its backup in place.
TEST_F(StandinCommandLine, AStopSignalAfterTheWorkbooksRenameEndsTheRunAsItEnded) {
  REQUIRE_TOOL("command -v strace", "strace");
  ASSERT_EQ(Run(With(DbArgs(), {"session=" + RowsSession("rows.xlsx", 3, 0), "logfile=first.log"})).Code, 0);
  const std::string previous = ReadAll(Path("rows.xlsx"));
  // The leak check cannot run under strace; renameat2 is a backup's alone.
  const TRun run = Run(With(DbArgs(), {"session=" + RowsSession("rows.xlsx", 5, 0), "logfile=run.log"}),
                       {"ASAN_OPTIONS=" + Env("ASAN_OPTIONS") + ":detect_leaks=0", "strace", "-f", "-o", "/dev/null",
                        "-e", "trace=renameat2", "-e", "inject=renameat2:signal=TERM:when=1"});
  EXPECT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("run.log"));
  EXPECT_EQ(Book(Path("rows.xlsx")), "== Rows\nN\tT\n1\trow 1\n2\trow 2\n3\trow 3\n4\trow 4\n5\trow 5\n");
  EXPECT_TRUE(ReadAll(Path("rows.xlsx.bak")) == previous);
  EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "End Convert");
}

// A run of root (umask 022) that replaces another user's private workbook
// in a shared sticky folder leaves the new workbook and the backup of the
// old one as private as it was, the backup's bytes the old workbook's. The
// same user's "workbook" that claims a gigabyte of nothing behind a
// package's signature is refused at once, naming it: no backup copy is
// made, nothing is added beside it and it stays as it was.
TEST_F(StandinCommandLine, AnotherUsersWorkbookStaysPrivateAndAPlantedSparseOneIsRefused) {
  const TSecondUser second("strovix-book-owner");
  std::string shared = "/tmp/strovix-shared-XXXXXX";
  ASSERT_NE(mkdtemp(shared.data()), nullptr);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const mode_t umaskBefore = umask(022);
  const auto mode = [](const std::string& name) {
    return static_cast<unsigned>(fs::status(name).permissions() & fs::perms::mask);
  };
  const std::string book = shared + "/book.xlsx";
  ASSERT_EQ(Run(With(DbArgs(), {"session=" + RowsSession(book, 3, 0), "logfile=first.log"})).Code, 0);
  ASSERT_EQ(chown(book.c_str(), second.Uid(), second.Uid()), 0);
  ASSERT_EQ(chmod(book.c_str(), 0600), 0);
  const std::string previous = ReadAll(book);
  TRun run = Run(With(DbArgs(), {"session=" + RowsSession(book, 5, 0), "logfile=run.log"}));
  EXPECT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("run.log"));
  EXPECT_EQ(Book(book), "== Rows\nN\tT\n1\trow 1\n2\trow 2\n3\trow 3\n4\trow 4\n5\trow 5\n");
  EXPECT_TRUE(ReadAll(book + ".bak") == previous);
  EXPECT_EQ(mode(book), 0600u);
  EXPECT_EQ(mode(book + ".bak"), 0600u);

  const std::string claims = shared + "/claims.xlsx";
  WriteFile(claims, std::string("PK\x03\x04", 4));
  ASSERT_EQ(truncate(claims.c_str(), off_t{1} << 30), 0);
  ASSERT_EQ(chown(claims.c_str(), second.Uid(), second.Uid()), 0);
  WriteFile(Path("claims.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                                "Sql=select 1 as \"N\"\nMapColumns=0\nDestFile=" + claims +
                                    "\nSheetName=Rows\nSaveType=Replace\nRecordLimit=0\nReplaceExistFile=-1\n");
  run = Run(With(DbArgs(), {"session=" + Path("claims.ulq"), "logfile=claims.log"}));
  EXPECT_EQ(run.Code, 2) << run.Stderr;
  const std::string log = ReadAll(Path("claims.log"));
  EXPECT_NE(log.find("\"" + claims + "\" is not an XLSX or XLS workbook"), std::string::npos) << log;
  EXPECT_EQ(fs::file_size(claims), uint64_t{1} << 30);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(shared)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"book.xlsx", "book.xlsx.bak", "claims.xlsx"}));
  umask(umaskBefore);
  fs::remove_all(shared);
}

// The finished sheets of an XLS export wait for the save in a spool file
// that has no name in the folder: a run stopped while it holds one leaves
// nothing beside the previous workbook, which stays as it was.
TEST_F(StandinCommandLine, AStopSignalWhileXlsSheetsAreSpooledLeavesNoFile) {
  const auto session = [&](int rows) { return RowsSession("rows.xls", rows, 1000); };
  ASSERT_EQ(Run(With(DbArgs(), {"session=" + session(3), "logfile=first.log"})).Code, 0);
  const std::string previous = ReadAll(Path("rows.xls"));
  ASSERT_FALSE(previous.empty());
  const auto hidden = [&] { return HiddenFiles(); };
  TChild child = Start(With(DbArgs(), {"session=" + session(1000000), "logfile=run.log"}));
  // The spool file, open in the program with no name in the folder.
  const auto spooling = [&] { return HoldsUnnamedFile(child.Pid); };
  std::vector<std::string> seen;
  bool spooled = false;
  while (!(spooled = Steadily(spooling)) && child.Running()) {
    for (const std::string& name : hidden())
      if (name.find(".spool") != std::string::npos) seen.push_back(name);
    Pause();
  }
  ASSERT_TRUE(spooled) << "the run ended before it spooled a sheet: " << ReadAll(Path("run.log"));
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 2) << ReadAll(Path("stderr.txt"));
  EXPECT_EQ(seen, std::vector<std::string>{});
  EXPECT_EQ(hidden(), std::vector<std::string>{});
  EXPECT_TRUE(ReadAll(Path("rows.xls")) == previous);
}

namespace {
std::string StandinValue(const std::string& sql) {
  TDBConnection c;
  SetStandinFields(c);
  c.Open();
  TDBQuery q(&c);
  q.SQL = sql;
  q.Open();
  return std::string(q.FieldText(0));
}

// Waits (two minutes at most) until the server shows a statement of the
// program's in `activity` (a from-clause over pg_stat_activity), while the
// program runs; whether it did.
bool StatementStarted(TChild& program, const std::string& activity) {
  for (int i = 0; i < 1200 && program.Running(); ++i) {
    if (StandinValue("select count(*) " + activity) != "0") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
} // namespace

// A scheduled export through the SSH tunnel whose network is cut silently
// while the query runs on the server (the server process that serves the
// tunnel is stopped): after config.ini's read timeout the tunnel gives up and
// closes the driver's connection, the export ends as failed, the log says
// why, and the exit code is that of a failed item.
TEST_F(StandinCommandLine, AnExportThroughASilentlyCutTunnelFails) {
  const std::string host = Env("STROVIX_TEST_SSH_HOST"), sshPort = Env("STROVIX_TEST_SSH_PORT");
  if (host.empty() || sshPort.empty() || Env("STROVIX_TEST_SSH_USER").empty())
    SKIP_OR_FAIL("The SSH test server is not running (run the tests through scripts/test, or eval the output of "
                 "scripts/sshd-standin start)");
  REQUIRE_TOOL("command -v ssh-keyscan", "ssh-keyscan (openssh-client)");
  const fs::path data = Dir / "data" / "Strovix";
  fs::create_directories(data);
  // The server's key is known, as a user accepted it once in the window.
  ASSERT_EQ(std::system(("ssh-keyscan -p " + sshPort + " -t ed25519 " + Quote(host) + " >" +
                         Quote((data / "known_hosts").string()) + " 2>/dev/null")
                            .c_str()),
            0);
  WriteFile((data / "config.ini").string(), "[SSH]\nReadTimeout=1\n");
  // Rows come for a while, then the server sleeps over one, the driver
  // waiting for its answer until long after the tunnel gave up.
  WriteFile(Path("slow.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                              "Sql=select g as \"N\", case when g = 2000 then (select 0 from pg_sleep(61)) else g end "
                              "as \"T\" from generate_series(1, 3000) g\nMapColumns=0\nDestFile=slow.xlsx\n"
                              "SheetName=Rows\nSaveType=Replace\nRecordLimit=0\nReplaceExistFile=-1\n");
  TDB2DBLogonOption o;
  SetStandinOption(o);
  o.UseSSH = true;
  o.SSHOption->SSHHost = host;
  o.SSHOption->SSHPort = std::atoi(sshPort.c_str());
  o.SSHOption->SSHUserName = Env("STROVIX_TEST_SSH_USER");
  o.SSHOption->SSHPassword = Env("STROVIX_TEST_SSH_PASSWORD");
  o.SaveToIni(Path("slow.ulq"), "SourceDB");

  // Other tests sleep on the same server meanwhile: only this query's sleep
  // counts, and only it is ended afterwards.
  const std::string sleeping = "from pg_stat_activity where pid <> pg_backend_pid() and wait_event = 'PgSleep' "
                               "and query like '%pg_sleep(61)%'";
  TChild run = Start({"session=" + Path("slow.ulq"), "logfile=run.log"});
  ASSERT_TRUE(StatementStarted(run, sleeping)) << "the query did not start: " << ReadAll(Path("run.log")) << ReadAll(Path("stderr.txt"));
  int code = -1;
  {
    TSshServerPause pause(std::atoi(sshPort.c_str()), run.Pid);
    ASSERT_FALSE(pause.Pids().empty()) << "no server process serves the program's tunnel";
    // Two minutes at most: a tunnel that never gives up fails the test, not the run of tests.
    for (int i = 0; i < 6000 && run.Running(); ++i) Pause();
    run.Signal(SIGKILL);
    code = run.Wait();
  }
  StandinValue("select count(pg_terminate_backend(pid)) " + sleeping);
  const std::string log = ReadAll(Path("run.log"));
  EXPECT_EQ(code, 2) << log << ReadAll(Path("stderr.txt"));
  const std::string reason = "[error]\tSSH tunnel: the SSH server " + host + ":" + sshPort +
                             " did not answer for 1 seconds; the tunnel and its connections are closed.";
  const std::size_t said = log.find(reason), failed = log.find("Convert Failed");
  EXPECT_NE(said, std::string::npos) << log;
  EXPECT_NE(failed, std::string::npos) << log;
  EXPECT_LT(said, failed) << log;
  EXPECT_FALSE(fs::exists(Path("slow.xlsx")));
}

// A stop signal while the server runs a statement of a query export (the
// query itself, or the count around it) ends that statement on the server
// too: nothing is left working there for a program that is gone.
TEST_F(StandinCommandLine, AStopSignalCancelsTheStatementTheServerRuns) {
  struct TCase {
    const char* Name;
    std::string Sql;
  };
  const std::string mark = "strovix_stop_" + std::to_string(getpid());
  // The pattern is split so that the statement's own text does not match it.
  const std::vector<TCase> cases = {
      {"the query", "select 1 as \"X\" from pg_sleep(600) where '" + mark + "_q' <> ''"},
      // Rows past the first block, which a count statement counts.
      {"its count", "select g as \"X\" from generate_series(1, 1000) g, pg_sleep(case when current_query() like '%' || "
                    "'count(*) from' || ' (%' then 600 else 0 end) where '" + mark + "_c' <> ''"},
  };
  const std::string activity = "from pg_stat_activity where pid <> pg_backend_pid() and wait_event = 'PgSleep' "
                               "and query like '%" + mark + "%'";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(Path("run.log"));
    WriteFile(Path("sleep.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\nSql=" + c.Sql +
                                     "\nMapColumns=0\nDestFile=sleep.xlsx\nSheetName=Rows\nSaveType=Replace\n"
                                     "RecordLimit=0\n");
    TChild child = Start(With(DbArgs(), {"session=" + Path("sleep.ulq"), "logfile=run.log"}));
    ASSERT_TRUE(StatementStarted(child, activity)) << "the statement did not start: " << ReadAll(Path("run.log")) << ReadAll(Path("stderr.txt"));
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 2) << ReadAll(Path("stderr.txt"));
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[error]\tStopped by signal 15");
    // The server ends a cancelled statement as soon as it reads the cancel;
    // a statement nobody cancelled sleeps on for ten minutes.
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
      ended = StandinValue("select count(*) " + activity) == "0";
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    StandinValue("select count(pg_terminate_backend(pid)) " + activity);
    EXPECT_TRUE(ended) << "the server still runs the statement of the stopped program";
    EXPECT_FALSE(fs::exists(Path("sleep.xlsx")));
  }
}

namespace {
// A TCP relay to the stand-in that passes every connection through, except
// the server's cancel requests (a connection of their own that opens with
// them): those it takes and never answers, as a server or a network gone
// silent would. The requester then waits for an answer for good.
class TSilentCancelRelay {
public:
  TSilentCancelRelay(const std::string& host, int port) : FHost(host), FPort(port) {
    FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(FListener, 16) != 0 || getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    FOwnPort = ntohs(address.sin_port);
    FAcceptor = std::thread([this] { Accept(); });
  }
  ~TSilentCancelRelay() {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FStopping = true;
      for (const int fd : FSockets) shutdown(fd, SHUT_RDWR);
    }
    shutdown(FListener, SHUT_RDWR);
    if (FAcceptor.joinable()) FAcceptor.join();
    for (std::thread& t : FRelays) t.join();
    for (const int fd : FSockets) close(fd);
    close(FListener);
  }
  int Port() const { return FOwnPort; }
  int CancelsHeld() {
    std::lock_guard<std::mutex> guard(FLock);
    return FCancels;
  }

private:
  // Kept until the relay ends; false once it is ending.
  bool Keep(int fd) {
    std::lock_guard<std::mutex> guard(FLock);
    FSockets.push_back(fd);
    if (FStopping) shutdown(fd, SHUT_RDWR);
    return !FStopping;
  }
  void Accept() {
    for (;;) {
      const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      if (!Keep(client)) return;
      FRelays.emplace_back([this, client] { Relay(client); });
    }
  }
  static bool ReadFull(int fd, unsigned char* buffer, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = read(fd, buffer + done, size - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  static bool WriteFull(int fd, const unsigned char* buffer, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = write(fd, buffer + done, size - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  void Relay(int client) {
    unsigned char start[8];
    if (!ReadFull(client, start, sizeof start)) return;
    const auto word = [&](int at) {
      return (uint32_t(start[at]) << 24) | (uint32_t(start[at + 1]) << 16) | (uint32_t(start[at + 2]) << 8) |
             uint32_t(start[at + 3]);
    };
    // CancelRequest: length 16, code 1234 5678.
    if (word(0) == 16 && word(4) == 80877102u) {
      std::lock_guard<std::mutex> guard(FLock);
      ++FCancels;
      return; // held open, unanswered, until the relay ends
    }
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 || !Keep(server)) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(FPort));
    inet_pton(AF_INET, FHost.c_str(), &address.sin_addr);
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !WriteFull(server, start, sizeof start))
      return;
    unsigned char buffer[65536];
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) return;
      for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        // Either end gone: the other is told at once, so that the server
        // sees its client leave.
        if (n <= 0 || !WriteFull(fds[1 - i].fd, buffer, static_cast<std::size_t>(n))) {
          shutdown(client, SHUT_RDWR);
          shutdown(server, SHUT_RDWR);
          return;
        }
      }
    }
  }

  std::string FHost;
  int FPort;
  int FListener = -1;
  int FOwnPort = 0;
  std::thread FAcceptor;
  std::vector<std::thread> FRelays;
  std::mutex FLock;
  std::vector<int> FSockets;
  bool FStopping = false;
  int FCancels = 0;
};
} // namespace

// A stop signal whose cancel of the running statement gets no answer still
// ends the run, with the temporary files removed and the log's last line
// written before the cancel is even asked for.
TEST_F(StandinCommandLine, AStopSignalWhoseCancelGetsNoAnswerStillEndsTheRun) {
  TSilentCancelRelay relay(Env("STROVIX_TEST_DB2_HOST"), std::atoi(Env("STROVIX_TEST_DB2_PORT").c_str()));
  ASSERT_NE(relay.Port(), 0);
  const std::string mark = "strovix_silent_" + std::to_string(getpid());
  // The server ends the sleep once the relay tells it the program is gone.
  WriteFile(Path("sleep.sql"), "set client_connection_check_interval = 1000;\nselect pg_sleep(600) where '" + mark +
                                   "_q' <> ''");
  std::vector<std::string> args;
  for (const std::string& a : DbArgs())
    if (!a.starts_with("db2_hostname=") && !a.starts_with("db2_port=")) args.push_back(a);
  args.push_back("db2_hostname=127.0.0.1");
  args.push_back("db2_port=" + std::to_string(relay.Port()));
  const std::string activity = "from pg_stat_activity where pid <> pg_backend_pid() and wait_event = 'PgSleep' "
                               "and query like '%" + mark + "%'";
  TChild child = Start(With(args, {"sql=" + Path("sleep.sql"), "logfile=run.log"}));
  ASSERT_TRUE(StatementStarted(child, activity)) << "the statement did not start: " << ReadAll(Path("run.log")) << ReadAll(Path("stderr.txt"));
  child.Signal(SIGTERM);
  // A minute only so that a program that never ends fails the test instead
  // of holding up the run of tests.
  for (int i = 0; i < 3000 && child.Running(); ++i) Pause();
  const bool ended = !child.Running();
  if (!ended) child.Signal(SIGKILL);
  const int code = child.Wait();
  StandinValue("select count(pg_terminate_backend(pid)) " + activity);
  EXPECT_TRUE(ended) << "the program waits for the cancel's answer for good";
  EXPECT_EQ(code, 2) << ReadAll(Path("stderr.txt"));
  EXPECT_GT(relay.CancelsHeld(), 0) << "the program did not try to cancel the statement";
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[error]\tStopped by signal 15");
}

// A query export runs the user's statement once for its rows and once more
// for their count: a query that draws from a sequence moves it on by no more
// than that, and the workbook holds the rows of one execution.
TEST_F(StandinCommandLine, AQueryExportRunsItsStatementOnceAndItsCountOnce) {
  const std::string seq = "strovix_seq_" + std::to_string(getpid());
  StandinValue("drop sequence if exists " + seq);
  StandinValue("create sequence " + seq);
  const std::string drawn = "select case when is_called then last_value else 0 end from " + seq;
  ASSERT_EQ(StandinValue(drawn), "0");
  WriteFile(Path("seq.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                             "Sql=select nextval('" + seq + "') as \"N\", \"K\" from (values (1), (2), (3)) v(\"K\")\n"
                             "MapColumns=0\nDestFile=seq.xlsx\nSheetName=Rows\nSaveType=Replace\nRecordLimit=0\n");
  const TRun run = Run(With(DbArgs(), {"session=" + Path("seq.ulq"), "logfile=run.log"}));
  EXPECT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("run.log"));
  const int rose = std::atoi(StandinValue(drawn).c_str());
  StandinValue("drop sequence " + seq);
  EXPECT_GE(rose, 3);
  EXPECT_LE(rose, 3 + 3) << "the rows' execution and the count's, no other";
  const std::string book = Book(Path("seq.xlsx"));
  EXPECT_NE(book.find("3\t3"), std::string::npos) << book;
}

namespace {
// The statements a program sent its driver, from the trace the driver
// manager (unixODBC) writes of its calls: each text as given to SQLExecDirect
// or SQLPrepare, a long one cut after its first 128 characters.
std::vector<std::string> TracedStatements(const std::string& trace) {
  std::vector<std::string> statements;
  const std::string open = "SQL = [", close = "][length = ";
  for (std::size_t at = trace.find(open); at != std::string::npos; at = trace.find(open, at)) {
    at += open.size();
    const std::size_t end = trace.find(close, at);
    if (end == std::string::npos) break;
    statements.push_back(trace.substr(at, end - at));
    at = end;
  }
  return statements;
}
} // namespace

TRun StandinCommandLine::TracedRun(const std::vector<std::string>& args, std::vector<std::string>& sent) {
  // The trace goes into a file whose name is short: the driver manager
  // takes no trace file of a longer one.
  char folder[] = "/tmp/strovix-trace-XXXXXX";
  if (!mkdtemp(folder)) {
    ADD_FAILURE() << "no folder for the trace";
    return TRun();
  }
  const std::string trace = std::string(folder) + "/trace.log";
  const std::string odbc = Path("odbc");
  fs::create_directories(odbc);
  WriteFile(odbc + "/odbcinst.ini",
            ReadAll(Env("ODBCSYSINI") + "/odbcinst.ini") + "\n[ODBC]\nTrace=Yes\nTraceFile=" + trace + "\n");
  const TRun run = Run(args, {"ODBCSYSINI=" + odbc});
  sent = TracedStatements(ReadAll(trace));
  fs::remove_all(folder);
  EXPECT_FALSE(sent.empty()) << "no trace of the driver's calls";
  return run;
}

// What a many-tables run sends the server for each table: its statement
// once, whose execution samples the item (when the run selects it and again
// when it prepares it) and gives its rows; the first table's first rows once
// more, when the session is loaded. Only the first table's rows are counted by
// a statement (they go past the first block of rows): each later table's
// statement runs while the table before it is written, and its rows, which
// all come ahead, are their own count. The column types of all the tables come from one
// catalog statement, and the server's version is asked once for the run. The
// driver manager's trace of the program's calls shows them. The workbook
// holds every table's rows, each column of its own type.
TEST_F(StandinCommandLine, AManyTablesRunSendsEachTableItsRowsAndCountAndTheTypesOnce) {
  std::string tables = "create schema if not exists \"TRIPSET\";\n";
  const struct {
    const char* Name;
    int Rows;
  } sizes[] = {{"T1", 120}, {"T2", 80}, {"T3", 0}};
  for (const auto& t : sizes)
    tables += std::string("drop table if exists \"TRIPSET\".\"") + t.Name + "\";\ncreate table \"TRIPSET\".\"" + t.Name +
              "\" as select g::integer as \"N\", ('r' || g)::varchar(10) as \"S\", date '2024-01-01' + g % 28 as \"D\", "
              "(g / 4.0)::decimal(8,2) as \"P\" from generate_series(1, " + std::to_string(t.Rows) + ") g;\n";
  WriteFile(Path("tables.sql"), tables);
  ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("tables.sql"), "logfile=tables.log"})).Code, 0) << ReadAll(Path("tables.log"));
  WriteFile(Path("trips.ula"), "[Unload]\nConvertType=TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\n"
                               "SourceSchema=TRIPSET\nSelectedItems=T1,T2,T3\nDestFile=trips.xlsx\n"
                               "FileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 Sheet\nRecordLimit=0\n");
  std::vector<std::string> sent;
  const TRun run = TracedRun(With(DbArgs(), {"session=" + Path("trips.ula"), "logfile=run.log"}), sent);
  ASSERT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("run.log"));
  ASSERT_FALSE(sent.empty()) << "no trace of the driver's calls";
  const auto count = [&](const std::string& prefix) {
    return std::count_if(sent.begin(), sent.end(), [&](const std::string& s) { return s.starts_with(prefix); });
  };
  EXPECT_EQ(count("select VERSIONNUMBER from sysibm.sysversions"), 1);
  EXPECT_EQ(count("SELECT COLNAME AS COLUMN_NAME"), 1) << "the column types of all the tables";
  for (const auto& t : sizes) {
    const std::string table = std::string("\"TRIPSET\".\"") + t.Name + "\"";
    const std::string rows = "select * from " + table;
    std::vector<std::string> expected = {rows};
    // Loading the session samples its first table, in the session's schema.
    if (&t == &sizes[0]) expected.insert(expected.begin(), rows + " fetch first 10 rows only");
    if (&t == &sizes[0]) expected.push_back("select count(*) from (" + rows + "\n) a");
    std::vector<std::string> ofTable;
    for (const std::string& s : sent)
      if (s.find(table) != std::string::npos) ofTable.push_back(s);
    EXPECT_EQ(ofTable, expected) << t.Name;
  }

  std::string book;
  for (const auto& t : sizes) {
    book += std::string("== ") + t.Name + "\nN\tS\tD\tP\n";
    for (int g = 1; g <= t.Rows; ++g) {
      char day[32], price[32];
      std::snprintf(day, sizeof day, "2024-01-%02d", 1 + g % 28);
      *std::to_chars(price, price + sizeof price - 1, g / 4.0).ptr = '\0';
      book += std::to_string(g) + "\tr" + std::to_string(g) + "\t" + day + "\t" + price + "\n";
    }
  }
  EXPECT_EQ(Book(Path("trips.xlsx")), book);
  EXPECT_NE(ReadAll(Path("run.log")).find("Total Convert Records: 200"), std::string::npos) << ReadAll(Path("run.log"));
}

// Tables with a column of unbounded length, whose rows come one at a time:
// each run still sends a table's statement once for its samples and rows,
// with one count of its rows, and a table's limited sample is counted by the
// rows it gave. A many-tables run and a one-table run; the workbook holds
// every row; the one-table session is an old one, whose empty column list
// takes every column.
TEST_F(StandinCommandLine, TablesOfRowsThatComeOneAtATimeAreSentOncePerRun) {
  std::string tables = "create schema if not exists \"LONGSET\";\n";
  const struct {
    const char* Name;
    int Rows;
  } sizes[] = {{"T1", 120}, {"T2", 80}};
  for (const auto& t : sizes)
    tables += std::string("drop table if exists \"LONGSET\".\"") + t.Name + "\";\ncreate table \"LONGSET\".\"" +
              t.Name + "\" as select g as \"N\", 'text ' || g as \"S\" from generate_series(1, " +
              std::to_string(t.Rows) + ") g;\n";
  WriteFile(Path("tables.sql"), tables);
  ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("tables.sql"), "logfile=tables.log"})).Code, 0) << ReadAll(Path("tables.log"));
  const auto rowsOf = [&](int from, int to) {
    std::string rows = "N\tS\n";
    for (int g = from; g <= to; ++g) rows += std::to_string(g) + "\ttext " + std::to_string(g) + "\n";
    return rows;
  };
  const auto ofTable = [](const std::vector<std::string>& sent, const std::string& table) {
    std::vector<std::string> statements;
    for (const std::string& s : sent)
      if (s.find("\"LONGSET\".\"" + table + "\"") != std::string::npos) statements.push_back(s);
    return statements;
  };
  const auto counted = [](const std::string& rows) { return "select count(*) from (" + rows + "\n) a"; };

  WriteFile(Path("set.ula"), "[Unload]\nConvertType=TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\n"
                             "SourceSchema=LONGSET\nSelectedItems=T1,T2\nDestFile=set.xlsx\n"
                             "FileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 Sheet\nRecordLimit=0\n");
  std::vector<std::string> sent;
  TRun run = TracedRun(With(DbArgs(), {"session=" + Path("set.ula"), "logfile=run.log"}), sent);
  ASSERT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("run.log"));
  for (const auto& t : sizes) {
    const std::string rows = std::string("select * from \"LONGSET\".\"") + t.Name + "\"";
    std::vector<std::string> expected = {rows, counted(rows)};
    // Loading the session samples its first table.
    if (&t == &sizes[0]) expected.insert(expected.begin(), rows + " fetch first 10 rows only");
    EXPECT_EQ(ofTable(sent, t.Name), expected) << t.Name;
  }
  EXPECT_EQ(Book(Path("set.xlsx")), "== T1\n" + rowsOf(1, 120) + "== T2\n" + rowsOf(1, 80));

  // One-table sessions: an old one with an empty column list, one that
  // chose every column in order, one that chose a column. Those that take
  // every column sample the table once, when the session loads: the run's
  // sample is the execution that gives the rows. A choice of some columns is
  // checked against the table by a second sample at the run.
  const std::string all = "select * from \"LONGSET\".\"T1\"", first = all + " fetch first 10 rows only";
  const std::string one = "select \"S\" from \"LONGSET\".\"T1\"";
  const struct {
    const char* Columns;
    std::vector<std::string> Sent;
    std::string Book;
  } sessions[] = {
      {"", {first, all, counted(all)}, "== T1\n" + rowsOf(1, 120)},
      {"Columns=1|2\nSelectedColumnNames=N|S\n", {first, all, counted(all)}, "== T1\n" + rowsOf(1, 120)},
      {"Columns=2\nSelectedColumnNames=S\n", {first, first, one, counted(one)}, ""},
  };
  for (const auto& c : sessions) {
    SCOPED_TRACE(c.Columns);
    WriteFile(Path("one.uld"), std::string("[Unload]\nConvertType=TableToExcel\nSourceType=Table\nDestType=Excel\n"
                                           "SourceSchema=LONGSET\nSourceTable=T1\nMapColumns=0\nDestFile=one.xlsx\n"
                                           "SheetName=T1\nSaveType=Replace\nRecordLimit=0\n") + c.Columns);
    run = TracedRun(With(DbArgs(), {"session=" + Path("one.uld"), "logfile=one.log"}), sent);
    ASSERT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("one.log"));
    EXPECT_EQ(ofTable(sent, "T1"), c.Sent);
    if (!c.Book.empty()) {
      EXPECT_EQ(Book(Path("one.xlsx")), c.Book);
    }
  }
}

// A stop signal while the workbook a run adds its sheet to is read (seconds,
// for a large one) ends the run with nothing replaced: the workbook stays as
// it was, and so does the backup an earlier run left, which a backup made at
// the run's start used to replace.
TEST_F(StandinCommandLine, AStopSignalWhileTheWorkbookToAddToIsReadLeavesTheOlderBackup) {
  const std::string book = Path("big.xlsx");
  ASSERT_EQ(CommandOutput("/usr/bin/python3 '" MAKE_BIG_BOOK "' " + Quote(book) + " 200000 2>&1"), "");
  const std::string before = ReadAll(book);
  WriteFile(book + ".bak", "the workbook before the last run");
  WriteFile(Path("add.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                             "Sql=select 1 as \"N\"\nMapColumns=0\nDestFile=big.xlsx\nSheetName=Added\n"
                             "SaveType=Replace\nRecordLimit=0\n");
  TChild child = Start(With(DbArgs(), {"session=" + Path("add.ulq"), "logfile=run.log"}));
  // The workbook is read whole before its parts are: once the program has
  // read as many bytes as it holds, it reads the workbook's sheet.
  const auto readBytes = [&] {
    std::ifstream in("/proc/" + std::to_string(child.Pid) + "/io");
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("rchar: ")) return std::stoull(line.substr(7));
    return 0ull;
  };
  while (readBytes() < before.size() && child.Running()) Pause();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(child.Running()) << "the run ended before the signal: " << ReadAll(Path("run.log"));
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 2) << ReadAll(Path("stderr.txt"));
  EXPECT_TRUE(ReadAll(book) == before);
  EXPECT_EQ(ReadAll(book + ".bak"), "the workbook before the last run");
  EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[error]\tStopped by signal 15");
}

// Many tables into one workbook are written when the run ends, through a
// temporary file renamed over the workbook: a run stopped from outside
// between two tables leaves the workbook as the run found it, whole, and
// the backup of the run before (it replaced nothing) as it was.
TEST_F(StandinCommandLine, AManyTablesRunEndedBetweenTablesLeavesTheWorkbookItFound) {
  std::string tables = "create schema if not exists \"KILLSET\";\n";
  for (const char* t : {"T1", "T2", "T3"})
    tables += std::string("drop table if exists \"KILLSET\".\"") + t + "\";\ncreate table \"KILLSET\".\"" + t +
              "\" as select g as \"N\", 'row ' || g as \"S\" from generate_series(1, 3) g;\n";
  WriteFile(Path("tables.sql"), tables);
  ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("tables.sql"), "logfile=tables.log"})).Code, 0) << ReadAll(Path("tables.log"));
  const auto session = [&](const std::string& ext, const std::string& items) {
    WriteFile(Path("set.ula"), "[Unload]\nConvertType=TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\n"
                               "SourceSchema=KILLSET\nSelectedItems=" + items + "\nDestFile=all." + ext +
                                   "\nFileType=" + (ext == "xls" ? "Xls (Excel)" : "Xlsx (Excel 2007)") +
                                   "\nStoreType=1 Table 1 Sheet\nRecordLimit=0\n");
    return Path("set.ula");
  };
  const auto hidden = [&] { return HiddenFiles(); };
  const struct {
    int Signal;
    const char* Ext;
  } cases[] = {{SIGKILL, "xlsx"}, {SIGTERM, "xls"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Ext) + " " + std::to_string(c.Signal));
    const std::string file = Path(std::string("all.") + c.Ext);
    fs::remove(file);
    ASSERT_EQ(Run(With(DbArgs(), {"session=" + session(c.Ext, "T2"), "logfile=first.log"})).Code, 0)
        << ReadAll(Path("first.log"));
    const std::string previous = ReadAll(file);
    ASSERT_FALSE(previous.empty());
    WriteFile(file + ".bak", "the workbook before the last run");
    // The third table is locked: the run waits inside it until it is ended.
    TDBConnection lock;
    SetStandinFields(lock);
    lock.Open();
    lock.StartTransaction();
    TDBQuery q(&lock);
    q.SQL = "lock table \"KILLSET\".\"T3\" in access exclusive mode";
    q.ExecSQL();
    fs::remove(Path("run.log"));
    TChild child = Start(With(DbArgs(), {"session=" + session(c.Ext, "T1,T2,T3"), "logfile=run.log"}));
    const auto done = [&] {
      const std::string log = ReadAll(Path("run.log"));
      int n = 0;
      for (std::size_t at = log.find(" records    Elapsed"); at != std::string::npos;
           at = log.find(" records    Elapsed", at + 1))
        ++n;
      return n;
    };
    while (done() < 2 && child.Running()) Pause();
    ASSERT_EQ(done(), 2) << ReadAll(Path("run.log"));
    child.Signal(c.Signal);
    const int code = child.Wait();
    lock.Rollback();
    EXPECT_EQ(code, c.Signal == SIGKILL ? -1 : 2) << ReadAll(Path("stderr.txt"));
    EXPECT_TRUE(ReadAll(file) == previous);
    EXPECT_EQ(ReadAll(file + ".bak"), "the workbook before the last run");
    EXPECT_EQ(Book(file), "== T2\nN\tS\n1\trow 1\n2\trow 2\n3\trow 3\n");
    EXPECT_EQ(hidden(), std::vector<std::string>{});
  }
}

// A many-tables run into an existing workbook whose connection ends (the
// server ends its session) while the third table's statement waits: the
// tables after it fail, the workbook written holds the new sheets of the
// tables before it, and the log says which sheets keep their older data.
TEST_F(StandinCommandLine, AConnectionLostAtATableSwitchSaysWhichSheetsKeepOlderData) {
  const auto tables = [&](int value) {
    std::string sql = "create schema if not exists \"LOSTSET\";\n";
    for (const char* t : {"T1", "T2", "T3", "T4"})
      sql += std::string("drop table if exists \"LOSTSET\".\"") + t + "\";\ncreate table \"LOSTSET\".\"" + t +
             "\" as select " + std::to_string(value) + " as \"N\";\n";
    WriteFile(Path("tables.sql"), sql);
    ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("tables.sql"), "logfile=tables.log"})).Code, 0)
        << ReadAll(Path("tables.log"));
  };
  WriteFile(Path("set.ula"), "[Unload]\nConvertType=TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\n"
                             "SourceSchema=LOSTSET\nSelectedItems=T1,T2,T3,T4\nDestFile=all.xlsx\n"
                             "FileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 Sheet\nRecordLimit=0\n");
  const auto book = [](const std::string& values) {
    std::string text;
    for (std::size_t k = 0; k < values.size(); ++k)
      text += "== T" + std::to_string(k + 1) + "\nN\n" + values[k] + "\n";
    return text;
  };
  tables(1);
  ASSERT_EQ(Run(With(DbArgs(), {"session=" + Path("set.ula"), "logfile=first.log"})).Code, 0)
      << ReadAll(Path("first.log"));
  ASSERT_EQ(Book(Path("all.xlsx")), book("1111"));
  tables(2);
  // The third table is locked: the run waits inside its statement until its
  // session is ended.
  TDBConnection lock;
  SetStandinFields(lock);
  lock.Open();
  lock.StartTransaction();
  TDBQuery q(&lock);
  q.SQL = "lock table \"LOSTSET\".\"T3\" in access exclusive mode";
  q.ExecSQL();
  TChild child = Start(With(DbArgs(), {"session=" + Path("set.ula"), "logfile=run.log"}));
  const std::string waiting = "from pg_stat_activity where pid <> pg_backend_pid() and wait_event_type = 'Lock' "
                              "and query like '%\"LOSTSET\".\"T3\"%'";
  const bool started = StatementStarted(child, waiting);
  if (started) StandinValue("select count(pg_terminate_backend(pid)) " + waiting);
  const int code = child.Wait();
  lock.Rollback();
  ASSERT_TRUE(started) << ReadAll(Path("run.log")) << ReadAll(Path("stderr.txt"));
  EXPECT_EQ(code, 2) << ReadAll(Path("stderr.txt"));
  EXPECT_EQ(Book(Path("all.xlsx")), book("2211"));
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
              return l.find("these sheets keep their older data: T3, T4.") != std::string::npos;
            }),
            1)
      << ReadAll(Path("run.log"));
  // The failed item says which server went away, not only the driver's words.
  const std::string lost = "The connection to the database server " + std::string(std::getenv("STROVIX_TEST_DB2_HOST")) +
                           ":" + std::getenv("STROVIX_TEST_DB2_PORT") + " was lost: ";
  EXPECT_NE(ReadAll(Path("run.log")).find(lost), std::string::npos) << ReadAll(Path("run.log"));
}

// A table whose rows fail on the server from its third row on (a view
// dividing by zero there): its sample fails, and so does its item, with the
// server's reason in the log; the workbook stays as it was (a many-tables
// run's keeps the failed table's sheet). Alone, and in a many-tables run
// after a table whose last row lets the view's statement run ahead of its item.
TEST_F(StandinCommandLine, ATableWhoseSampleFailsFailsItsItemAndLeavesTheWorkbook) {
  const auto view = [&](const std::string& divisor) {
    WriteFile(Path("view.sql"), "create schema if not exists \"BADSAMPLE\";\n"
                                "drop table if exists \"BADSAMPLE\".\"T\";\n"
                                "create table \"BADSAMPLE\".\"T\" as select g as \"N\" from generate_series(1, 3) g;\n"
                                "create or replace view \"BADSAMPLE\".\"V\" as select g as \"N\", 12 / (" + divisor +
                                    " - g) as \"Q\" from generate_series(1, 5) g;\n");
    ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("view.sql"), "logfile=view.log"})).Code, 0) << ReadAll(Path("view.log"));
  };
  const struct {
    const char* Name;
    std::string SessionName;
    std::string Session;
    std::string File;
    std::string Book; // before the failed run and after it
  } cases[] = {
      {"one table", "bad.uld", "[Unload]\nConvertType=TableToExcel\nSourceType=Table\nDestType=Excel\nSourceSchema=BADSAMPLE\n"
                    "SourceTable=V\nMapColumns=0\nDestFile=one.xlsx\nSheetName=V\nSaveType=Replace\nRecordLimit=0\n"
                    "ReplaceExistFile=-1\n",
       "one.xlsx", "== V\nN\tQ\n1\t2\n2\t3\n3\t4\n4\t6\n5\t12\n"},
      {"many tables", "bad.ula", "[Unload]\nConvertType=TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\n"
                      "SourceSchema=BADSAMPLE\nSelectedItems=T,V\nDestFile=all.xlsx\nFileType=Xlsx (Excel 2007)\n"
                      "StoreType=1 Table 1 Sheet\nRecordLimit=0\n",
       "all.xlsx", "== T\nN\n1\n2\n3\n== V\nN\tQ\n1\t2\n2\t3\n3\t4\n4\t6\n5\t12\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Path(c.SessionName), c.Session);
    fs::remove(Path(c.File));
    view("6");
    ASSERT_EQ(Run(With(DbArgs(), {"session=" + Path(c.SessionName), "logfile=first.log"})).Code, 0)
        << ReadAll(Path("first.log"));
    ASSERT_EQ(Book(Path(c.File)), c.Book);
    view("3");
    fs::remove(Path("run.log"));
    const TRun run = Run(With(DbArgs(), {"session=" + Path(c.SessionName), "logfile=run.log"}));
    EXPECT_EQ(run.Code, 2) << run.Stderr;
    const std::string log = ReadAll(Path("run.log"));
    EXPECT_NE(log.find("division by zero"), std::string::npos) << log;
    EXPECT_EQ(Book(Path(c.File)), c.Book) << log;
  }
}

// Quoted names are the server's exactly: tables whose names differ only in
// letter case are two tables, each exported with its own rows, into a folder
// and into one workbook, where the second sheet gets a name of its own.
TEST_F(StandinCommandLine, TablesWhoseNamesDifferOnlyInLetterCaseEachExportTheirOwnRows) {
  WriteFile(Path("tables.sql"),
            "create schema if not exists \"CASESET\";\n"
            "drop table if exists \"CASESET\".\"A_B\";\ndrop table if exists \"CASESET\".\"a_b\";\n"
            "create table \"CASESET\".\"A_B\" as select g as \"N\", 'upper ' || g as \"S\" from generate_series(1, 2) g;\n"
            "create table \"CASESET\".\"a_b\" as select g as \"N\", 'lower ' || g as \"S\" from generate_series(1, 3) g;\n");
  ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("tables.sql"), "logfile=tables.log"})).Code, 0) << ReadAll(Path("tables.log"));
  const std::string upper = "N\tS\n1\tupper 1\n2\tupper 2\n";
  const std::string lower = "N\tS\n1\tlower 1\n2\tlower 2\n3\tlower 3\n";
  for (const char* ext : {"xlsx", "xls"}) {
    for (const char* store : {"1 Table 1 File", "1 Table 1 Sheet"}) {
      const bool folder = std::string(store) == "1 Table 1 File";
      SCOPED_TRACE(std::string(ext) + ", " + store);
      const fs::path out = Dir / (std::string(ext) + (folder ? "-files" : "-book"));
      fs::create_directories(out);
      WriteFile(Path("case.ula"), "[Unload]\nConvertType=TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\n"
                                  "SourceSchema=CASESET\nSelectedItems=A_B,a_b\nDestFolder=" + out.string() +
                                      "\nDestFile=" + (out / "both").string() + "\nFileType=" +
                                      (std::string(ext) == "xls" ? "Xls (Excel)" : "Xlsx (Excel 2007)") +
                                      "\nStoreType=" + store + "\nRecordLimit=0\n");
      fs::remove(Path("run.log"));
      const TRun run = Run(With(DbArgs(), {"session=" + Path("case.ula"), "logfile=run.log"}));
      const std::string log = ReadAll(Path("run.log"));
      EXPECT_EQ(run.Code, 0) << run.Stderr << log;
      EXPECT_NE(log.find("From Table: CASESET.A_B\r\n"), std::string::npos) << log;
      EXPECT_NE(log.find("From Table: CASESET.a_b\r\n"), std::string::npos) << log;
      EXPECT_NE(log.find("Succeeded 2 tables"), std::string::npos) << log;
      if (folder) {
        EXPECT_EQ(Book((out / ("A_B." + std::string(ext))).string()), "== A_B\n" + upper);
        EXPECT_EQ(Book((out / ("a_b." + std::string(ext))).string()), "== a_b\n" + lower);
      } else {
        EXPECT_EQ(Book((out / ("both." + std::string(ext))).string()), "== A_B\n" + upper + "== a_b_2\n" + lower);
      }
    }
  }
  // So are columns: the chosen column "a" of a query is "a", not "A".
  WriteFile(Path("case.ulq"), "[Unload]\nConvertType=QueryToExcel\nSourceType=Query\nDestType=Excel\n"
                              "Sql=select 1 as \"A\", 2 as \"a\", 3 as \"B\"\nMapColumns=1\nColumns=2|3\n"
                              "SelectedColumnNames=a|B\nFields=a###|B###\nDestFile=columns.xlsx\nSheetName=Columns\nSaveType=Replace\n");
  const TRun run = Run(With(DbArgs(), {"session=" + Path("case.ulq"), "logfile=columns.log"}));
  EXPECT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("columns.log"));
  EXPECT_EQ(Book(Path("columns.xlsx")), "== Columns\na\tB\n2\t3\n");
}

// A session saved by the earlier writer reads as that writer meant it: the
// one table "ORDER ITEMS" was written between quotes, a list of several
// tables with commas or blanks between them. The writer of today puts one
// more pair of quotes around a value the file's reader would unquote.
TEST_F(StandinCommandLine, EarlierSessionsChoosingTablesWithBlanksExportTheTablesTheyChose) {
  WriteFile(Path("tables.sql"),
            "create schema if not exists \"OLDPICK\";\n"
            "drop table if exists \"OLDPICK\".\"ORDER ITEMS\";\ndrop table if exists \"OLDPICK\".\"ORDER\";\n"
            "drop table if exists \"OLDPICK\".\"ITEMS\";\n"
            "create table \"OLDPICK\".\"ORDER ITEMS\" as select 1 as \"N\", 'order items' as \"S\";\n"
            "create table \"OLDPICK\".\"ORDER\" as select 2 as \"N\", 'order' as \"S\";\n"
            "create table \"OLDPICK\".\"ITEMS\" as select 3 as \"N\", 'items' as \"S\";\n");
  ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("tables.sql"), "logfile=tables.log"})).Code, 0) << ReadAll(Path("tables.log"));
  const struct {
    const char* Items; // as the session file holds it
    std::vector<const char*> Tables;
    bool AlsoLike; // run into one sheet too
  } cases[] = {
      {"\"ORDER ITEMS\"", {"ORDER ITEMS"}, true},                // the earlier writer's one table
      {"ORDER,ITEMS", {"ORDER", "ITEMS"}, true},                 // its list
      {"ORDER ITEMS", {"ORDER", "ITEMS"}, false},                // its list, hand-written with a blank
      {"\"\"ORDER ITEMS\"\"", {"ORDER ITEMS"}, true},            // today's writer's one table
      {"\"ORDER ITEMS\",ITEMS", {"ORDER ITEMS", "ITEMS"}, false}, // a list starting with a quoted table
      {"\"ORDER ITEMS\",\"ORDER\"", {"ORDER ITEMS", "ORDER"}, true},
      {"ITEMS,\"ORDER ITEMS\"", {"ITEMS", "ORDER ITEMS"}, false},
  };
  for (const char* type : {"TableSetToExcelSet", "TableSetToExcel"}) {
    const bool many = std::string(type) == "TableSetToExcelSet";
    for (const auto& c : cases) {
      if (!many && !c.AlsoLike) continue;
      SCOPED_TRACE(std::string(type) + " " + c.Items);
      std::string text = "[Unload]\nConvertType=" + std::string(type) + "\nSourceType=TableSet\nDestType=" +
                         (many ? "ExcelSet" : "Excel") + "\nSourceSchema=OLDPICK\nSelectedItems=" + c.Items +
                         "\nDestFile=" + Path("picked.xlsx") + "\nRecordLimit=0\n";
      text += many ? "FileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 Sheet\n" : "SheetName=Picked\nSaveType=Replace\n";
      const std::string session = Path(many ? "picked.ula" : "picked.uls");
      WriteFile(session, text);
      fs::remove(Path("run.log"));
      fs::remove(Path("picked.xlsx"));
      const TRun run = Run(With(DbArgs(), {"session=" + session, "logfile=run.log"}));
      const std::string log = ReadAll(Path("run.log"));
      EXPECT_EQ(run.Code, 0) << run.Stderr << log;
      std::string froms, rows;
      for (const char* t : c.Tables) {
        froms += std::string("From Table: OLDPICK.") + t + "\n";
        const std::string row = std::string(t) == "ORDER ITEMS" ? "1\torder items\n"
                                : std::string(t) == "ORDER"     ? "2\torder\n"
                                                                : "3\titems\n";
        rows += many ? std::string("== ") + t + "\nN\tS\n" + row : row;
      }
      std::string seen;
      for (const std::string& l : LogLines())
        if (l.starts_with("From Table: ")) seen += l + "\n";
      EXPECT_EQ(seen, froms) << log;
      EXPECT_EQ(Book(Path("picked.xlsx")), many ? rows : "== Picked\nN\tS\n" + rows);
    }
  }
}

// A table whose name starts or ends with a blank is another table than the
// one without: each session form that names it (today's writer's quoted list,
// the earlier writer's, a one-table session) exports that table's rows, into
// a folder, into one workbook and by the one-table road.
TEST_F(StandinCommandLine, TablesWhoseNamesStartOrEndWithABlankExportTheirOwnRows) {
  WriteFile(Path("tables.sql"),
            "create schema if not exists \"BLANKS\";\n"
            "drop table if exists \"BLANKS\".\" lead\";\ndrop table if exists \"BLANKS\".\"lead\";\n"
            "drop table if exists \"BLANKS\".\"trail \";\ndrop table if exists \"BLANKS\".\"trail\";\n"
            "create table \"BLANKS\".\" lead\" as select 'lead blank' as \"R\";\n"
            "create table \"BLANKS\".\"lead\" as select 'no blank' as \"R\";\n"
            "create table \"BLANKS\".\"trail \" as select 'trail blank' as \"R\";\n"
            "create table \"BLANKS\".\"trail\" as select 'no trail' as \"R\";\n");
  ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("tables.sql"), "logfile=tables.log"})).Code, 0) << ReadAll(Path("tables.log"));
  const auto rows = [](const std::string& table) {
    return std::string("R\n") + (table == " lead"    ? "lead blank\n"
                                 : table == "trail " ? "trail blank\n"
                                 : table == "lead"   ? "no blank\n"
                                                     : "no trail\n");
  };
  const struct {
    const char* Type; // the session's convert type
    const char* Line; // the line that names the tables, as the session file holds it
    std::vector<std::string> Tables;
  } cases[] = {
      {"1 Table 1 File", "SelectedItems=\" lead\",\"trail \",lead", {" lead", "trail ", "lead"}}, // today's writer
      {"1 Table 1 Sheet", "SelectedItems=\"\" lead\"\"", {" lead"}},                               // today's writer
      {"1 Table 1 Sheet", "SelectedItems=\" lead\"", {" lead"}},                                     // the earlier writer
      {"1 Table 1 Sheet", "SelectedItems=\" lead\",\"trail \"", {" lead", "trail "}},              // the earlier writer
      {"Table", "SourceTable=\" lead\"", {" lead"}},
      {"Table", "SourceTable=\"trail \"", {"trail "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Line);
    const std::string type = c.Type;
    const fs::path out = Dir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string book = (out / "book.xlsx").string();
    std::string text;
    if (type == "Table")
      text = "[Unload]\nConvertType=TableToExcel\nSourceType=Table\nDestType=Excel\nSourceSchema=BLANKS\n" +
             std::string(c.Line) + "\nMapColumns=0\nDestFile=" + book + "\nSheetName=One\nSaveType=Replace\nRecordLimit=0\n";
    else
      text = "[Unload]\nConvertType=TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\nSourceSchema=BLANKS\n" +
             std::string(c.Line) + "\nDestFolder=" + out.string() + "\nDestFile=" + book +
             "\nFileType=Xlsx (Excel 2007)\nStoreType=" + type + "\nRecordLimit=0\n";
    WriteFile(Path("blanks.ula"), text);
    fs::remove(Path("run.log"));
    const TRun run = Run(With(DbArgs(), {"session=" + Path("blanks.ula"), "logfile=run.log"}));
    EXPECT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("run.log"));
    std::string froms, seen, sheets;
    for (const std::string& t : c.Tables) {
      froms += "From Table: BLANKS." + t + "\n";
      if (type == "1 Table 1 File") {
        EXPECT_EQ(Book((out / (t + ".xlsx")).string()), "== " + t + "\n" + rows(t)) << t;
      }
      sheets += "== " + (type == "Table" ? std::string("One") : t) + "\n" + rows(t);
    }
    for (const std::string& l : LogLines())
      if (l.starts_with("From Table: ")) seen += l + "\n";
    EXPECT_EQ(seen, froms);
    if (type != "1 Table 1 File") {
      EXPECT_EQ(Book(book), sheets);
    }
  }
}

// Tables whose names hold control characters, or are "." and "..", among
// others: every road writes every table, under sheet names the workbook can
// hold and file names that are neither hidden nor out of the folder, and the
// log shows the names' control characters instead of passing them to the
// terminal that shows it.
TEST_F(StandinCommandLine, TablesNamedWithControlCharactersOrDotsAreWrittenUnderSafeNames) {
  WriteFile(Path("tables.sql"),
            "create schema if not exists \"HOSTILE\";\n"
            "drop table if exists \"HOSTILE\".\"ctl\x01name\";\ndrop table if exists \"HOSTILE\".\"esc\x1b[31mred\";\n"
            "drop table if exists \"HOSTILE\".\".\";\ndrop table if exists \"HOSTILE\".\"..\";\n"
            "drop table if exists \"HOSTILE\".\"plain\";\n"
            "create table \"HOSTILE\".\"ctl\x01name\" as select 1 as \"N\";\n"
            "create table \"HOSTILE\".\"esc\x1b[31mred\" as select 2 as \"N\";\n"
            "create table \"HOSTILE\".\".\" as select 3 as \"N\";\n"
            "create table \"HOSTILE\".\"..\" as select 4 as \"N\";\n"
            "create table \"HOSTILE\".\"plain\" as select 5 as \"N\";\n");
  ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("tables.sql"), "logfile=tables.log"})).Code, 0) << ReadAll(Path("tables.log"));
  const std::string items = "SelectedItems=plain,\"ctl\x01name\",\"esc\x1b[31mred\",.,..\n";
  const std::string sheets = "== plain\nN\n5\n== ctl_name\nN\n1\n== esc__31mred\nN\n2\n== .\nN\n3\n== ..\nN\n4\n";
  const struct {
    const char* Store;
    const char* FileType;
    const char* Ext;
  } cases[] = {{"1 Table 1 Sheet", "Xlsx (Excel 2007)", "xlsx"},
               {"1 Table 1 Sheet", "Xls (Excel)", "xls"},
               {"1 Table 1 File", "Xlsx (Excel 2007)", "xlsx"}};
  for (const auto& c : cases) {
    const bool folder = std::string(c.Store) == "1 Table 1 File";
    SCOPED_TRACE(std::string(c.Store) + " " + c.Ext);
    const fs::path out = Dir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    WriteFile(Path("hostile.ula"), "[Unload]\nConvertType=TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\n"
                                   "SourceSchema=HOSTILE\n" + items + "DestFolder=" + out.string() +
                                       "\nDestFile=" + (out / "book").string() + "\nFileType=" + c.FileType +
                                       "\nStoreType=" + c.Store + "\nRecordLimit=0\n");
    fs::remove(Path("run.log"));
    const TRun run = Run(With(DbArgs(), {"session=" + Path("hostile.ula"), "logfile=run.log"}));
    const std::string log = ReadAll(Path("run.log"));
    EXPECT_EQ(run.Code, 0) << run.Stderr << log;
    EXPECT_NE(log.find("From Table: HOSTILE.ctl\\x01name\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("From Table: HOSTILE.esc\\x1B[31mred\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find_first_of(std::string("\x01\x1b", 2)), std::string::npos) << log;
    if (folder) {
      std::vector<std::string> files;
      for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
      std::sort(files.begin(), files.end());
      EXPECT_EQ(files, (std::vector<std::string>{"_..xlsx", "_.xlsx", "ctl_name.xlsx", "esc_[31mred.xlsx", "plain.xlsx"}));
      EXPECT_EQ(Book((out / "_.xlsx").string()), "== .\nN\n3\n");
      EXPECT_EQ(Book((out / "_..xlsx").string()), "== ..\nN\n4\n");
      EXPECT_EQ(Book((out / "ctl_name.xlsx").string()), "== ctl_name\nN\n1\n");
    } else {
      EXPECT_EQ(Book((out / ("book." + std::string(c.Ext))).string()), sheets);
    }
  }

  // A session's own sheet name is made safe by the same rule; no name at all
  // takes the table's.
  const struct {
    const char* Sheet; // as the session file holds it
    const char* Written;
  } names[] = {{"a/b\\c:d?e*f[g]h", "a_b_c_d_e_f_g_h"}, {"esc\x1b[1m", "esc__1m"}, {"", "plain"}};
  for (const auto& n : names) {
    SCOPED_TRACE(std::string("sheet ") + n.Sheet);
    WriteFile(Path("sheet.uld"), "[Unload]\nConvertType=TableToExcel\nSourceType=Table\nDestType=Excel\n"
                                 "SourceSchema=HOSTILE\nSourceTable=plain\nMapColumns=0\nDestFile=" + Path("sheet.xlsx") +
                                     "\nSheetName=" + n.Sheet + "\nSaveType=Replace\nRecordLimit=0\nReplaceExistFile=-1\n");
    const TRun run = Run(With(DbArgs(), {"session=" + Path("sheet.uld"), "logfile=sheet.log"}));
    EXPECT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("sheet.log"));
    EXPECT_EQ(Book(Path("sheet.xlsx")), std::string("== ") + n.Written + "\nN\n5\n");
  }
}

namespace {
// The program's own session writer in the test, with the stand-in as the
// source: sessions saved as the wizard saves them, then run by the program.
class SessionWriterCommandLine : public StandinCommandLine {
protected:
  void SetUp() override {
    StandinCommandLine::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    OpenStandinSource(DB, DBConvert);
    if (HasFatalFailure()) return;
    Product = TVantrelSessionObjectFactory::Create();
    ConvertSessionObjectFactory = Product.get();
  }
  void TearDown() override {
    ConvertSessionObjectFactory = nullptr;
    Product.reset();
    SourceDBObjectFactory = nullptr;
    SourceDBConvertObjectFactory = nullptr;
    DBConvert.reset();
    DB.reset();
    StandinCommandLine::TearDown();
  }

  std::unique_ptr<TConvertSession> NewSession(const std::string& convertType) {
    return Product->NewSession(TConvertTypeOptions::CreateFromConvertType(convertType));
  }
  static TSchemaChoiceOptions& Choice(TConvertSession& s) {
    return dynamic_cast<TSchemaChoiceOptions&>(dynamic_cast<TNItemSourceSetOptions&>(s.SourceSetOptions()).ChoiceOptions());
  }
  static TFileDestOptions& FileDest(TConvertSession& s) {
    return dynamic_cast<TFileDestOptions&>(s.DestSetOptions().DestOptions());
  }
  static TExcelExportOptions& Sheet(TConvertSession& s) {
    return dynamic_cast<TExcelExportOptions&>(FileDest(s).ExportOptions());
  }
  static TExcelDestSetContainOptions& Container(TConvertSession& s) {
    return dynamic_cast<TExcelDestSetContainOptions&>(dynamic_cast<TNItemDestSetOptions&>(s.DestSetOptions()).ContainOptions());
  }

  std::unique_ptr<TDBObjectFactory> DB;
  std::unique_ptr<TDBConvertObjectFactory> DBConvert;
  std::unique_ptr<TVantrelSessionObjectFactory> Product;
};
} // namespace

// A many-tables session loaded from its file shows its first table as a run
// reads it, in the session's schema: the sample is of that table, never of a
// table of that name in the default schema, which cannot succeed.
TEST_F(SessionWriterCommandLine, ALoadedManyTablesSessionSamplesItsFirstTableInItsSchema) {
  const std::string file = Path("sales.ula");
  WriteFile(file, "[Unload]\nConvertType=TableSetToExcelSet\nSourceType=TableSet\nDestType=ExcelSet\n"
                  "SourceSchema=SALES\nSelectedItems=REGION\nDestFile=sales.xlsx\nFileType=Xlsx (Excel 2007)\n"
                  "StoreType=1 Table 1 Sheet\nRecordLimit=0\n");
  auto l = Product->LoadSession(file);
  EXPECT_EQ(Choice(*l).SchemaOptions->Schema, "SALES");
  auto& source = dynamic_cast<TTableSourceOptions&>(l->SourceSetOptions().SourceOptions());
  EXPECT_EQ(source.GetSchema(), "SALES");
  EXPECT_EQ(source.GetTable(), "REGION");
  EXPECT_EQ(source.OriginColumnNames.Items(), (std::vector<std::string>{"REGION_ID", "NAME"}));
  ASSERT_EQ(source.SampleRows.size(), 3u);
  EXPECT_EQ(source.SampleRows[2], (std::vector<std::string>{"3", "East"}));
}

// Texts that the session file's reader would trim or unquote, through the
// writer and the reader of each convert type; then sessions choosing the one
// table "ORDER ITEMS" beside tables named "ORDER" and "ITEMS" export that
// table and no other.
TEST_F(SessionWriterCommandLine, EveryTextReadsBackAsSavedAndARunTakesExactlyTheChosenTables) {
  const std::vector<std::string> texts = {"ORDER ITEMS", "\"quoted\"", "'single'", "\"left only", "right only\"",
                                          " lead", "trail ", "\t both ", "a,b", "x=y", "say \"hi\" twice",
                                          "\"a\",\"b\"", "\"\"", "'\""};
  std::vector<std::vector<std::string>> lists;
  for (const std::string& t : texts) lists.push_back({t});
  lists.push_back({"A B", "C D"});
  lists.push_back({"\"x\"", "y z "});
  int n = 0;
  for (const std::vector<std::string>& items : lists) {
    const std::string& text = items.front();
    SCOPED_TRACE("[" + text + "] of " + std::to_string(items.size()));
    const auto roundTrip = [&](TConvertSession& saved, const std::string& ext) {
      const std::string file = Path("round" + std::to_string(++n) + "." + ext);
      saved.SaveToFile(file);
      return Product->LoadSession(file);
    };
    {
      auto s = NewSession("TableToExcel");
      auto& source = dynamic_cast<TTableSourceOptions&>(s->SourceSetOptions().SourceOptions());
      source.SetSchema("DB2INST1");
      source.SetTable(text);
      FileDest(*s).DestFileOptions().DestFile = text;
      Sheet(*s).SheetName = text;
      auto l = roundTrip(*s, "uld");
      EXPECT_EQ(dynamic_cast<TTableSourceOptions&>(l->SourceSetOptions().SourceOptions()).GetTable(), text);
      EXPECT_EQ(FileDest(*l).DestFileOptions().DestFile, text);
      EXPECT_EQ(Sheet(*l).SheetName, text);
    }
    {
      // Loading runs the statement for its columns: the text is a literal of it.
      std::string literal;
      for (char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
      const std::string sql = "select '" + literal + "' as \"T\"";
      auto s = NewSession("QueryToExcel");
      dynamic_cast<TQuerySourceOptions&>(s->SourceSetOptions().SourceOptions()).SqlOptions->Sql = sql;
      FileDest(*s).DestFileOptions().DestFile = text;
      Sheet(*s).SheetName = text;
      auto l = roundTrip(*s, "ulq");
      EXPECT_EQ(dynamic_cast<TQuerySourceOptions&>(l->SourceSetOptions().SourceOptions()).SqlOptions->Sql, sql);
      EXPECT_EQ(FileDest(*l).DestFileOptions().DestFile, text);
      EXPECT_EQ(Sheet(*l).SheetName, text);
    }
    {
      auto s = NewSession("TableSetToExcel");
      Choice(*s).SchemaOptions->Schema = "DB2INST1";
      Choice(*s).ItemsOptions->SetItems(items);
      FileDest(*s).DestFileOptions().DestFile = text;
      Sheet(*s).SheetName = text;
      auto l = roundTrip(*s, "uls");
      EXPECT_EQ(Choice(*l).GetItems(), items);
      EXPECT_EQ(l->GetItemCount(), static_cast<int>(items.size()));
      EXPECT_EQ(FileDest(*l).DestFileOptions().DestFile, text);
      EXPECT_EQ(Sheet(*l).SheetName, text);
    }
    for (const char* store : {"1 Table 1 Sheet", "1 Table 1 File"}) {
      auto s = NewSession("TableSetToExcelSet");
      Choice(*s).SchemaOptions->Schema = "DB2INST1";
      Choice(*s).ItemsOptions->SetItems(items);
      Container(*s).StoreType = store;
      Container(*s).DestFile = text;
      Container(*s).DestFolder = text;
      auto l = roundTrip(*s, "ula");
      EXPECT_EQ(Choice(*l).GetItems(), items);
      EXPECT_EQ(l->GetItemCount(), static_cast<int>(items.size()));
      EXPECT_EQ(Container(*l).DestFile, text);
      EXPECT_EQ(Container(*l).DestFolder, text);
    }
  }

  WriteFile(Path("tables.sql"),
            "create schema if not exists \"PICKSET\";\n"
            "drop table if exists \"PICKSET\".\"ORDER ITEMS\";\ndrop table if exists \"PICKSET\".\"ORDER\";\n"
            "drop table if exists \"PICKSET\".\"ITEMS\";\n"
            "create table \"PICKSET\".\"ORDER ITEMS\" as select 1 as \"N\", 'order items' as \"S\";\n"
            "create table \"PICKSET\".\"ORDER\" as select 2 as \"N\", 'order' as \"S\";\n"
            "create table \"PICKSET\".\"ITEMS\" as select 3 as \"N\", 'items' as \"S\";\n");
  ASSERT_EQ(Run(With(DbArgs(), {"sql=" + Path("tables.sql"), "logfile=tables.log"})).Code, 0) << ReadAll(Path("tables.log"));
  {
    auto s = NewSession("TableSetToExcelSet");
    Choice(*s).SchemaOptions->Schema = "PICKSET";
    Choice(*s).ItemsOptions->SetItems({"ORDER ITEMS"});
    // As the pages leave it: the table source on the chosen schema too.
    Choice(*s).ApplyItem(s->SourceSetOptions().SourceOptions(), 0);
    Container(*s).StoreType = "1 Table 1 Sheet";
    Container(*s).FileType = "Xlsx (Excel 2007)";
    Container(*s).DestFile = Path("picked.xlsx");
    Container(*s).RecordLimit = 0;
    s->SaveToFile(Path("picked.ula"));
  }
  {
    auto s = NewSession("TableSetToExcel");
    Choice(*s).SchemaOptions->Schema = "PICKSET";
    Choice(*s).ItemsOptions->SetItems({"ORDER ITEMS"});
    // As the pages leave it: the table source on the chosen schema too.
    Choice(*s).ApplyItem(s->SourceSetOptions().SourceOptions(), 0);
    FileDest(*s).DestFileOptions().DestFile = Path("like.xlsx");
    Sheet(*s).SheetName = "Like";
    Sheet(*s).SaveType = "Replace";
    Sheet(*s).RecordLimit = 0;
    s->SaveToFile(Path("like.uls"));
  }
  const struct {
    const char* Session;
    const char* Book;
    const char* Rows;
  } runs[] = {{"picked.ula", "picked.xlsx", "== ORDER ITEMS\nN\tS\n1\torder items\n"},
              {"like.uls", "like.xlsx", "== Like\nN\tS\n1\torder items\n"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.Session);
    fs::remove(Path("run.log"));
    const TRun run = Run(With(DbArgs(), {"session=" + Path(r.Session), "logfile=run.log"}));
    EXPECT_EQ(run.Code, 0) << run.Stderr << ReadAll(Path("run.log"));
    const std::string log = ReadAll(Path("run.log"));
    EXPECT_NE(log.find("From Table: PICKSET.ORDER ITEMS\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("From Table: PICKSET.ORDER\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("From Table: PICKSET.ITEMS\r\n"), std::string::npos) << log;
    EXPECT_EQ(Book(Path(r.Book)), r.Rows);
  }
}
