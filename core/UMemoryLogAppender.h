#pragma once
#include <string>
#include <vector>

#include "ULogger.h"

// Keeps the recent history of the run for the exception report and the log
// window. Append, GetText and Clear hold the logging lock, so the history can
// be read while other threads log; Lines itself is for a reader that knows no
// other thread logs into it.
class TMemoryLogAppender : public TLogAppender {
public:
  TMemoryLogAppender() = default;
  ~TMemoryLogAppender() override { DetachFromLoggers(); }
  void Append(const std::string& line) override;
  // All lines, each followed by CR LF.
  std::string GetText() const;
  void Clear();

  std::vector<std::string> Lines;
  int MaxSize = 0; // characters (UTF-16 units); 0 = no cap
  int AppendCount = 0;

private:
  // Measures the whole text only every 1,001st append, so between two checks the
  // log may run past MaxSize by up to 1,000 lines.
  void TrimToMaxSize();
};
