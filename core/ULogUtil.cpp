#include "ULogUtil.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>

#include "UDateTime.h"
#include "UException.h"
#include "UFileIO.h"

namespace ULogUtil {

std::string TimeStamp() { return FormatDateTime("yyyy-mm-dd hh:mm:ss:zzz", Now()); }

namespace {
std::timed_mutex& LogLock() {
  static std::timed_mutex lock;
  return lock;
}

// How long the last line waits for another thread's write to the log.
constexpr auto kLastLineWait = std::chrono::seconds(3);

void WriteLogLine(const std::string& fileName, const std::string& text, unsigned newMode) {
  std::string line;
  line.reserve(text.size() + 30);
  line += '[';
  line += TimeStamp();
  line += "] ";
  line += text;
  line += "\r\n";
  bool opened = false;
  if (const int error = UFileIO::AppendFileBytes(fileName, line, newMode, opened))
    throw EInOutError(std::string(opened ? "Cannot write file" : "Cannot open file") + " \"" + fileName + "\". " +
                      UFileIO::ErrorText(error));
}

// The logs this process has written to, and those among them it can no
// longer write (under LogLock).
std::set<std::string>& WrittenLogs() {
  static std::set<std::string> logs;
  return logs;
}
std::set<std::string>& LostLogs() {
  static std::set<std::string> logs;
  return logs;
}
} // namespace

void AppendLogLine(const std::string& fileName, const std::string& text, unsigned newMode) {
  if (fileName.empty()) return;
  std::lock_guard<std::timed_mutex> guard(LogLock());
  if (LostLogs().contains(fileName)) return;
  try {
    WriteLogLine(fileName, text, newMode);
  } catch (const EInOutError& e) {
    // A log refused at its first line (another user's file at its name)
    // stops the run before it does anything. One that took lines and can no
    // longer be written (another user's file swapped in at its name, a full
    // disk) is only the run's report: the run's work and its result stand,
    // and the loss is told once where a scheduler keeps it.
    if (!WrittenLogs().contains(fileName)) throw;
    LostLogs().insert(fileName);
    std::fprintf(stderr, "strovix: the log is no longer written: %s\n", e.what());
    return;
  }
  WrittenLogs().insert(fileName);
}

bool AppendLastLogLine(const std::string& fileName, const std::string& text) {
  // A thread whose write never returns (a log on a pipe nobody reads) holds
  // the lock for good: the process then ends without its last line rather
  // than not at all.
  if (!LogLock().try_lock_for(kLastLineWait)) return false;
  // Never released: the process ends holding it.
  if (!fileName.empty()) WriteLogLine(fileName, text, 0666);
  return true;
}

} // namespace ULogUtil
