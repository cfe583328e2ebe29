#include "ULogUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "UDateTime.h"
#include "UException.h"

namespace ULogUtil {

std::string TimeStamp() { return FormatDateTime("yyyy-mm-dd hh:mm:ss:zzz", Now()); }

namespace {
std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

void WriteLogLine(const std::string& fileName, const std::string& text) {
  std::string line;
  line.reserve(text.size() + 30);
  line += '[';
  line += TimeStamp();
  line += "] ";
  line += text;
  line += "\r\n";
  FILE* f = std::fopen(fileName.c_str(), "ab");
  if (!f) throw EInOutError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  const int err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed)
    throw EInOutError("Cannot write file \"" + fileName + "\". " + std::strerror(written ? errno : err));
}
} // namespace

void AppendLogLine(const std::string& fileName, const std::string& text) {
  if (fileName.empty()) return;
  std::lock_guard<std::mutex> guard(LogLock());
  WriteLogLine(fileName, text);
}

void AppendLastLogLine(const std::string& fileName, const std::string& text) {
  LogLock().lock(); // never released: the process ends holding it
  if (!fileName.empty()) WriteLogLine(fileName, text);
}

} // namespace ULogUtil
