#pragma once
#include <string>

class TMemoryLogAppender;

// The debug memory log: every message of the global logger from start-up on,
// capped at 524,288 characters, for the exception report and the log window.
class TDebugHelper {
public:
  static constexpr int DebugLogMaxSize = 524288;
  static std::string GetLog();
  static void Clear();
  static TMemoryLogAppender& Appender();
};
