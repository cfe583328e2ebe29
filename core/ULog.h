#pragma once
#include <string>

#include "ULogger.h"

// The process-wide registry of named loggers; names compare without regard to
// case and the registry owns the loggers.
class TLog {
public:
  static TLogger& Global();
  static TLogger& GetLogger(const std::string& name);

  // Logs from inside an error handler: a failing log write must not replace
  // the error being handled, so its own failure goes to standard error.
  static void LogInHandler(TLogger& logger, TLogLevel level, const std::string& message) noexcept;
  // The same, leaving the failure to the caller: whether the message was
  // logged, and else why not (in failure).
  static bool TryLog(TLogger& logger, TLogLevel level, const std::string& message, std::string& failure) noexcept;
};
