#include "UDebugHelper.h"

#include "ULog.h"
#include "UMemoryLogAppender.h"

TMemoryLogAppender& TDebugHelper::Appender() {
  static TMemoryLogAppender* log = [] {
    // Lives for the whole process, so no logger can outlive it.
    auto* a = new TMemoryLogAppender();
    a->Level = 0;
    a->MaxSize = DebugLogMaxSize;
    return a;
  }();
  return *log;
}

std::string TDebugHelper::GetLog() { return Appender().GetText(); }
void TDebugHelper::Clear() { Appender().Clear(); }
