#pragma once
// The base of the controllers of one destination; the type registrations name the concrete ones.
#include "UDataConvertController.h"

class TSourceOptions;

class TDestController : public TDataConvertController {
public:
  // The current source, whose names the destination pages derive theirs from; not owned.
  void SetSourceOptions(TSourceOptions* options) { FSourceOptions = options; }
  TSourceOptions* SourceOptions() const { return FSourceOptions; }
  // A new source was chosen.
  virtual void SourceChanged() {}
  // Shows what the last run wrote.
  virtual void ViewOutput() = 0;
  // Whether there is something for ViewOutput to show (a run stopped before
  // it wrote a new file leaves none).
  virtual bool HasOutput() { return true; }

private:
  TSourceOptions* FSourceOptions = nullptr;
};
