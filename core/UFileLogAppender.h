#pragma once
#include <memory>
#include <string>

#include "ULogger.h"

class TFileLogAppender : public TLogAppender {
public:
  explicit TFileLogAppender(std::string fileName, unsigned newMode = 0666)
      : FileName(std::move(fileName)), NewMode(newMode) {}
  ~TFileLogAppender() override { DetachFromLoggers(); }
  static std::unique_ptr<TFileLogAppender> CreateForFile(const std::string& fileName, unsigned newMode = 0666) {
    return std::make_unique<TFileLogAppender>(fileName, newMode);
  }
  void Append(const std::string& line) override;

  std::string FileName;
  // The permissions of a new log file (less the umask); see ULogUtil::AppendLogLine.
  unsigned NewMode;
};
