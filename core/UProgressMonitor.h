#pragma once
#include <cstdint>
#include <string>

// A progress display: the wizard's progress page, or nothing at all.
class TProgressMonitor {
public:
  virtual ~TProgressMonitor() = default;
  virtual void SetMax(int64_t total) = 0; // -1 when the total cannot be told
  virtual void Progress(int64_t position) = 0;
  virtual void Finish(int64_t position) = 0;
  virtual void Reset() = 0;
  virtual void SetNotifyText(const std::string& text) = 0;
  virtual void SetMessageText(const std::string& text) = 0;

  // The display refreshes only on positions that are multiples of the step.
  void SetStep(int step) { Step = step == 0 ? 1 : step; }
  double StartTick = 0;
  int Step = 1;
  std::string UnitName = "records";
};

class TMockProgressMonitor : public TProgressMonitor {
public:
  void SetMax(int64_t) override {}
  void Progress(int64_t) override {}
  void Finish(int64_t) override {}
  void Reset() override {}
  void SetNotifyText(const std::string&) override {}
  void SetMessageText(const std::string&) override {}
};
