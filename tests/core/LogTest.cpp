#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "UDebugHelper.h"
#include "UException.h"
#include "UFileLogAppender.h"
#include "ULog.h"
#include "ULogUtil.h"
#include "UMemoryLogAppender.h"

namespace {
struct CollectingAppender : TLogAppender {
  std::vector<std::string> lines;
  void Append(const std::string& line) override { lines.push_back(line); }
};
} // namespace

TEST(Log, LevelsReachAppendersAtOrBelowTheMessageLevel) {
  TLogger logger;
  CollectingAppender debug, info, warn, error;
  info.SetInfoLevel();
  warn.Level = 2;
  error.SetErrorLevel();
  for (auto* a : {&debug, &info, &warn, &error}) logger.AddAppender(a);
  logger.Log(2, "w");
  logger.Debug("d");
  logger.Error("e");
  EXPECT_EQ(debug.lines, (std::vector<std::string>{"[warn]\tw", "[debug]\td", "[error]\te"}));
  EXPECT_EQ(info.lines, (std::vector<std::string>{"[warn]\tw", "[error]\te"}));
  EXPECT_EQ(warn.lines, (std::vector<std::string>{"[warn]\tw", "[error]\te"}));
  EXPECT_EQ(error.lines, (std::vector<std::string>{"[error]\te"}));
  EXPECT_EQ(TLogger::FormatMessage(4, "f"), "[fatal]\tf");
  EXPECT_EQ(TLogger::FormatMessage(9, "x"), "[debug]\tx");
}

TEST(Log, RegistryIsCaseInsensitiveAndGlobalFeedsTheDebugLog) {
  EXPECT_EQ(&TLog::GetLogger("global"), &TLog::Global());
  EXPECT_EQ(&TLog::GetLogger("CmdLine"), &TLog::GetLogger("cmdline"));
  TDebugHelper::Clear();
  TLog::Global().Info("seen by the debug log");
  EXPECT_NE(TDebugHelper::GetLog().find("[info]\tseen by the debug log\r\n"), std::string::npos);
  TDebugHelper::Clear();
  EXPECT_EQ(TDebugHelper::GetLog(), "");
}

TEST(Log, FileLinesCarryTheStampAndAppendNeverTruncates) {
  const std::string file = MakeTestDir("log") + "/run.log";
  auto appender = TFileLogAppender::CreateForFile(file);
  appender->SetInfoLevel();
  TLogger logger;
  logger.AddAppender(appender.get());
  logger.Info("first");
  logger.Debug("not written");
  logger.Error("second");
  TLogger other;
  auto again = TFileLogAppender::CreateForFile(file);
  other.AddAppender(again.get());
  other.Info("third");
  const std::string text = ReadWholeFile(file);
  const std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\] \[(info|error)\]\t(first|second|third)\r\n)");
  std::string rest = text;
  int count = 0;
  for (std::smatch m; std::regex_search(rest, m, line); rest = m.suffix()) {
    EXPECT_EQ(m.position(0), 0);
    ++count;
  }
  EXPECT_EQ(count, 3) << text;
  EXPECT_TRUE(rest.empty());
}

TEST(Log, EmptyFileNameWritesNothingAndFailuresRaise) {
  TFileLogAppender none("");
  EXPECT_NO_THROW(none.Append("x"));
  EXPECT_NO_THROW(ULogUtil::AppendLogLine("", "x"));
  TFileLogAppender bad(MakeTestDir("badlog") + "/missing/folder/x.log");
  EXPECT_THROW(bad.Append("x"), EInOutError);
}

TEST(Log, FailedWriteInsideAHandlerDoesNotReplaceTheError) {
  TLogger logger;
  TFileLogAppender bad(MakeTestDir("badlog2") + "/missing/x.log");
  logger.AddAppender(&bad);
  EXPECT_THROW(logger.Error("boom"), EInOutError);
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(TLog::LogInHandler(logger, 3, "record 7 failed"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("record 7 failed"), std::string::npos);
}

TEST(Log, AFreedAppenderLeavesItsLoggers) {
  TLogger a, b;
  CollectingAppender keep;
  a.AddAppender(&keep);
  {
    auto temp = std::make_unique<CollectingAppender>();
    a.AddAppender(temp.get());
    b.AddAppender(temp.get());
  }
  EXPECT_EQ(a.Appenders().size(), 1u);
  EXPECT_TRUE(b.Appenders().empty());
  a.Info("still fine");
  b.Info("nobody listens");
  EXPECT_EQ(keep.lines.size(), 1u);
  // A logger that goes first leaves its appenders usable.
  auto survivor = std::make_unique<CollectingAppender>();
  {
    TLogger shortLived;
    shortLived.AddAppender(survivor.get());
  }
  survivor.reset();
}

TEST(Log, MemoryLogTrimsOnlyOnEveryThousandAndFirstAppend) {
  TMemoryLogAppender log;
  log.MaxSize = 1024;
  const std::string line(100 - 24, 'x'); // the stamp and TAB make 24 characters
  for (int i = 0; i < 1000; ++i) log.Append(line);
  EXPECT_EQ(log.GetText().size(), 1000u * 102u); // untrimmed, CR LF after each
  log.Append(line);
  const std::string text = log.GetText();
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.substr(0, 6), "......");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  TMemoryLogAppender unlimited;
  for (int i = 0; i < 2500; ++i) unlimited.Append("y");
  EXPECT_EQ(unlimited.Lines.size(), 2500u);
}

// Threads log while appenders are added, removed and read: every message
// arrives whole and once, in each thread's order.
TEST(Log, ThreadsLogWhileAppendersComeAndGo) {
  TLogger logger;
  TMemoryLogAppender all;
  logger.AddAppender(&all);
  constexpr int kThreads = 4, kMessages = 2000;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&logger, &running, t] {
      for (int m = 0; m < kMessages; ++m) logger.Info("t" + std::to_string(t) + " m" + std::to_string(m));
      --running;
    });
  while (running > 0) {
    auto passing = std::make_unique<TMemoryLogAppender>();
    logger.AddAppender(passing.get());
    const std::string sofar = all.GetText();
    EXPECT_TRUE(sofar.empty() || sofar.substr(sofar.size() - 2) == "\r\n");
    passing.reset(); // detaches itself
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(logger.Appenders(), std::vector<TLogAppender*>{&all});
  ASSERT_EQ(all.Lines.size(), static_cast<std::size_t>(kThreads * kMessages));
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : all.Lines) {
    const std::size_t at = line.find("\t[info]\tt");
    ASSERT_NE(at, std::string::npos) << line;
    const int t = std::stoi(line.substr(at + 9));
    const std::string expected = "t" + std::to_string(t) + " m" + std::to_string(next[t]++);
    EXPECT_EQ(line.substr(at + 8), expected);
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kMessages));
}

// A log created private to its owner is that whatever the umask, and an
// earlier one others could read is narrowed; other logs keep the umask's mode.
TEST(Log, APrivateLogIsForItsOwnerOnly) {
  const mode_t old = ::umask(022);
  const std::string dir = MakeTestDir("log-modes");
  const auto mode = [](const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  TFileLogAppender exceptions(dir + "/exception.log", 0600);
  exceptions.Append("first");
  EXPECT_EQ(mode(dir + "/exception.log"), 0600u);
  ASSERT_EQ(::chmod((dir + "/exception.log").c_str(), 0644), 0);
  exceptions.Append("second");
  EXPECT_EQ(mode(dir + "/exception.log"), 0600u);
  TFileLogAppender run(dir + "/run.log");
  run.Append("first");
  EXPECT_EQ(mode(dir + "/run.log"), 0644u);
  ::umask(old);
}

// A log reached through a link another user planted in a shared sticky
// folder, at the log's name or at its folder (the shared logs folder led to
// our private one), is not written; the error names the link.
TEST(Log, APlantedLinkIsRefusedByName) {
  const std::string dir = MakeTestDir("log-planted");
  const std::string shared = dir + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::mkdir((dir + "/private").c_str(), 0700), 0);
  const struct {
    const char* Link;   // planted in the shared folder
    const char* Target; // where it leads, in dir
    const char* Log;    // the log's name below the shared folder
    const char* Chosen; // the file it would have reached, in dir
  } cases[] = {
      {"run.log", "chosen", "run.log", "chosen"},
      {"logs", "private", "logs/run.log", "private/run.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Log);
    const std::string link = shared + "/" + c.Link;
    ASSERT_EQ(::symlink((dir + "/" + c.Target).c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), ::geteuid() == 65534 ? 65533 : 65534, static_cast<gid_t>(-1)), 0)
        << "giving the link to another user needs root";
    const std::string error = ErrorOf([&] { ULogUtil::AppendLogLine(shared + "/" + c.Log, "x"); });
    EXPECT_NE(error.find("symbolic link \"" + link + "\""), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + c.Chosen));
  }
}
