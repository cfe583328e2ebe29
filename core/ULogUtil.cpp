#include "ULogUtil.h"

#include <mutex>

#include "UDateTime.h"
#include "UException.h"
#include "UFileIO.h"

namespace ULogUtil {

std::string TimeStamp() { return FormatDateTime("yyyy-mm-dd hh:mm:ss:zzz", Now()); }

namespace {
std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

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
} // namespace

void AppendLogLine(const std::string& fileName, const std::string& text, unsigned newMode) {
  if (fileName.empty()) return;
  std::lock_guard<std::mutex> guard(LogLock());
  WriteLogLine(fileName, text, newMode);
}

void AppendLastLogLine(const std::string& fileName, const std::string& text) {
  LogLock().lock(); // never released: the process ends holding it
  if (!fileName.empty()) WriteLogLine(fileName, text, 0666);
}

} // namespace ULogUtil
