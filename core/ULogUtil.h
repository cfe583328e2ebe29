#pragma once
#include <string>

namespace ULogUtil {
// Appends "[yyyy-mm-dd hh:mm:ss:zzz] " + text + CR LF to the file, creating it
// when missing (with newMode, less the umask; a newMode private to the owner
// also narrows an existing file's permissions to it). Every append opens and
// closes the file under one process-wide lock. An empty file name writes
// nothing; a failed open or write raises EInOutError, unless the file took
// a line before: the loss is then told once on standard error, and this and
// every later line of the file are dropped.
void AppendLogLine(const std::string& fileName, const std::string& text, unsigned newMode = 0666);
// The same, for a process that ends right after it: every later append, from
// any thread, waits for good, so this line stays the file's last. Another
// thread's append that does not end within a few seconds leaves the line
// unwritten (false), so that the process still ends.
bool AppendLastLogLine(const std::string& fileName, const std::string& text);

// The local time as the log files and memory logs stamp it.
std::string TimeStamp();
} // namespace ULogUtil
