#pragma once
#include <functional>
#include <string>

// The observable state of one item's run; each event fires only when set.
class TConvertStatus {
public:
  using TEvent = std::function<void(TConvertStatus&)>;

  void Start();
  void Finish();
  void DoError() { Fire(OnError); }
  void DoNotify() { Fire(OnNotify); }
  void DoProgress() { Fire(OnProgress); }
  // A run that ended without errors converted exactly what it counted.
  void AdjustTotal();
  double GetElapsed() const;
  // Milliseconds of a steady clock.
  static double Tick();

  int Total = 0; // -1 when the reader cannot count
  int Converted = 0;
  int Errors = 0;
  double StartTick = 0;
  double EndTick = 0;
  std::string NotifyText;
  std::string ErrorText;
  std::string SourceDescription;
  std::string DestDescription;
  TEvent OnStart, OnEnd, OnError, OnNotify, OnProgress;

private:
  void Fire(const TEvent& event) {
    if (event) event(*this);
  }
};
