#pragma once
// A progress display on four controls of a page: a bar, a message line (count,
// total, elapsed and remaining time), a percentage and a notice line.
//
// A run of a million records reports every hundredth record; the display
// takes a report only when MinIntervalMs has passed since the last one it
// showed (the first, the final and every reset show at once), so the run is
// not slowed by its display.
#include <cstdint>
#include <string>

#include "UProgressMonitor.h"

class TUIProgressBar;
class TUILabel;

class TGUIProgressMonitor : public TProgressMonitor {
public:
  void Bind(TUIProgressBar* bar, TUILabel* message, TUILabel* percent, TUILabel* notify);
  void SetMax(int64_t total) override;
  void Progress(int64_t position) override;
  void Finish(int64_t position) override;
  void Reset() override;
  void SetNotifyText(const std::string& text) override;
  void SetMessageText(const std::string& text) override;
  void AppendMessage(const std::string& text);
  void SetPosition(int64_t position);

  TUIProgressBar* ProgressBar() const { return FBar; }
  TUILabel* MessageLabel() const { return FMessage; }
  TUILabel* PercentLabel() const { return FPercent; }
  TUILabel* NotifyLabel() const { return FNotify; }
  int64_t Total() const { return FTotal; }
  bool TotalUnknown() const { return FTotalUnknown; }

  double MinIntervalMs = 50;

private:
  void ShowPercent(int64_t position);
  TUIProgressBar* FBar = nullptr;
  TUILabel* FMessage = nullptr;
  TUILabel* FPercent = nullptr;
  TUILabel* FNotify = nullptr;
  int64_t FTotal = -1;
  bool FTotalUnknown = false;
  double FLastShown = -1e300;
};
