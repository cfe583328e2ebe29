#include "UConvertStatus.h"

#include <ctime>

double TConvertStatus::Tick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void TConvertStatus::Start() {
  Converted = 0;
  Errors = 0;
  NotifyText.clear();
  ErrorText.clear();
  StartTick = Tick();
  Fire(OnStart);
}

void TConvertStatus::Finish() {
  EndTick = Tick();
  Fire(OnEnd);
}

void TConvertStatus::AdjustTotal() {
  if (Converted != Total && Errors == 0) Total = Converted;
}

double TConvertStatus::GetElapsed() const { return Tick() - StartTick; }
