/*
 * Hands out loggers by name, creating each on its first request and keeping it for the life of the
 * process, and logs for error handlers without throwing. Lookups run under the lock that all
 * logging shares. LogInHandler builds on TryLog, which turns an exception into false plus a
 * reason.
 */
#include "ULog.h"

#include <cstdio>
#include <map>
#include <memory>

#include "UDebugHelper.h"
#include "UMemoryLogAppender.h"
#include "UUnicode.h"

namespace {
std::map<std::string, std::unique_ptr<TLogger>, UUnicode::TextLess>& Registry() {
  // Never destroyed: units that log during static destruction still find their logger.
  static auto* registry = new std::map<std::string, std::unique_ptr<TLogger>, UUnicode::TextLess>();
  return *registry;
}
} // namespace

TLogger& TLog::Global() { return GetLogger("Global"); }

TLogger& TLog::GetLogger(const std::string& name) {
  // AddAppender below takes this same lock again, which works only because it is recursive.
  std::lock_guard<std::recursive_mutex> guard(TLogger::Lock());
  auto& reg = Registry();
  auto it = reg.find(name);
  if (it == reg.end()) {
    it = reg.emplace(name, std::make_unique<TLogger>()).first;
    // The debug memory log follows the global logger from its first message on.
    if (UUnicode::SameText(name, "Global")) it->second->AddAppender(&TDebugHelper::Appender());
  }
  return *it->second;
}

void TLog::LogInHandler(TLogger& logger, TLogLevel level, const std::string& message) noexcept {
  std::string failure;
  if (!TryLog(logger, level, message, failure))
    std::fprintf(stderr, "%s\n(log write failed%s%s)\n", message.c_str(), failure.empty() ? "" : ": ", failure.c_str());
}

bool TLog::TryLog(TLogger& logger, TLogLevel level, const std::string& message, std::string& failure) noexcept {
  failure.clear();
  try {
    logger.Log(level, message);
    return true;
  } catch (const std::exception& e) {
    // Copying the text may itself throw; leaving this noexcept function that way would end the
    // process, so the reason then stays empty.
    try {
      failure = e.what();
    } catch (...) {
    }
  } catch (...) {
  }
  return false;
}
