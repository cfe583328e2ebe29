#include "ULogUtil.h"

#include <mutex>

#include "UDateTime.h"
#include "UException.h"
#include "UFileIO.h"

namespace ULogUtil {

std::string TimeStamp() { return FormatDateTime("yyyy-mm-dd hh:mm:ss:zzz", Now()); }

void AppendLogLine(const std::string& fileName, const std::string& text, unsigned newMode) {
  if (fileName.empty()) return;
  static std::mutex lock;
  std::string line;
  line.reserve(text.size() + 30);
  line += '[';
  line += TimeStamp();
  line += "] ";
  line += text;
  line += "\r\n";
  std::lock_guard<std::mutex> guard(lock);
  bool opened = false;
  if (const int error = UFileIO::AppendFileBytes(fileName, line, newMode, opened))
    throw EInOutError(std::string(opened ? "Cannot write file" : "Cannot open file") + " \"" + fileName + "\". " +
                      UFileIO::ErrorText(error));
}

} // namespace ULogUtil
