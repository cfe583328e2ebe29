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
};
