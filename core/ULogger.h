#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using TLogLevel = uint8_t; // 0 debug, 1 info, 2 warn, 3 error, 4 fatal

class TLogger;

class TLogAppender {
public:
  TLogAppender() = default;
  TLogAppender(const TLogAppender&) = delete;
  TLogAppender& operator=(const TLogAppender&) = delete;
  // A logger keeps only a reference to its appenders; an appender that is freed
  // while loggers still hold it detaches itself from them first. A subclass
  // whose Append uses members of its own detaches in its own destructor, so
  // that no other thread logs into it while those members are destroyed.
  virtual ~TLogAppender();

  virtual void Append(const std::string& line) = 0;

  TLogLevel Level = 0;
  void SetDebugLevel() { Level = 0; }
  void SetInfoLevel() { Level = 1; }
  void SetErrorLevel() { Level = 3; }

  // Removes this appender from every logger it is attached to.
  void DetachFromLoggers();

private:
  friend class TLogger;
  std::vector<TLogger*> FLoggers;
};

// Loggers and appenders are used from any thread (the SSH tunnel forwards on
// its own): one process-wide lock covers every logger's list of appenders and
// every message on its way through them, so a message goes out whole and an
// appender can be added, removed or read meanwhile.
class TLogger {
public:
  TLogger() = default;
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;
  ~TLogger();

  void AddAppender(TLogAppender* appender);
  // Detaches an appender; the caller keeps owning it.
  void RemoveAppender(TLogAppender* appender);
  std::vector<TLogAppender*> Appenders() const;

  void Debug(const std::string& message) { Log(0, message); }
  void Info(const std::string& message) { Log(1, message); }
  void Error(const std::string& message) { Log(3, message); }
  void Log(TLogLevel level, const std::string& message);

  static std::string FormatMessage(TLogLevel level, const std::string& message);

  // The lock of all logging; recursive, so an appender may log or detach
  // itself while a message passes through it.
  static std::recursive_mutex& Lock();

private:
  std::vector<TLogAppender*> FAppenders;
};
