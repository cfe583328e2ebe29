#pragma once
#include <memory>
#include <string>

#include "ULogger.h"

class TFileLogAppender : public TLogAppender {
public:
  explicit TFileLogAppender(std::string fileName) : FileName(std::move(fileName)) {}
  ~TFileLogAppender() override { DetachFromLoggers(); }
  static std::unique_ptr<TFileLogAppender> CreateForFile(const std::string& fileName) {
    return std::make_unique<TFileLogAppender>(fileName);
  }
  void Append(const std::string& line) override;

  std::string FileName;
};
