#include "ULogger.h"

#include <algorithm>

#include "UStringUtil.h"

std::recursive_mutex& TLogger::Lock() {
  // Never destroyed: loggers are used during static destruction too.
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

TLogAppender::~TLogAppender() { DetachFromLoggers(); }

void TLogAppender::DetachFromLoggers() {
  std::lock_guard<std::recursive_mutex> guard(TLogger::Lock());
  // RemoveAppender edits FLoggers, so work on a copy.
  std::vector<TLogger*> loggers = FLoggers;
  for (TLogger* logger : loggers) logger->RemoveAppender(this);
}

TLogger::~TLogger() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  for (TLogAppender* a : FAppenders) {
    auto& owners = a->FLoggers;
    owners.erase(std::remove(owners.begin(), owners.end(), this), owners.end());
  }
}

std::vector<TLogAppender*> TLogger::Appenders() const {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return FAppenders;
}

void TLogger::AddAppender(TLogAppender* appender) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  FAppenders.push_back(appender);
  appender->FLoggers.push_back(this);
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto it = std::find(FAppenders.begin(), FAppenders.end(), appender);
  if (it == FAppenders.end()) return;
  FAppenders.erase(it);
  auto& owners = appender->FLoggers;
  auto own = std::find(owners.begin(), owners.end(), this);
  if (own != owners.end()) owners.erase(own);
}

void TLogger::Log(TLogLevel level, const std::string& message) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // Appenders added while a message is being logged do not receive it.
  const std::size_t count = FAppenders.size();
  std::string line;
  for (std::size_t i = 0; i < count && i < FAppenders.size(); ++i) {
    TLogAppender* a = FAppenders[i];
    if (level >= a->Level) {
      if (line.empty()) line = FormatMessage(level, message);
      a->Append(line);
    }
  }
}

std::string TLogger::FormatMessage(TLogLevel level, const std::string& message) {
  const char* tag;
  switch (level) {
  case 4: tag = "[fatal]"; break;
  case 3: tag = "[error]"; break;
  case 2: tag = "[warn]"; break;
  case 1: tag = "[info]"; break;
  default: tag = "[debug]"; break;
  }
  std::string line(tag);
  line.push_back('\t');
  // As the run's own lines: control characters of names in the message are
  // shown, not acted on.
  line += UStringUtil::EscapeControlChars(message, true);
  return line;
}
