#pragma once
// The column map of a wizard: which source columns go to which destination columns.
#include "UDataConvertController.h"

class TSourceOptions;
class TDestOptions;

class TFieldMapController : public TDataConvertController {
public:
  // The source whose columns are mapped; not owned.
  void SetSourceOptions(TSourceOptions* options) { FSourceOptions = options; }
  TSourceOptions* SourceOptions() const { return FSourceOptions; }
  virtual void SetDestOptions(TDestOptions* options) = 0;
  virtual void SourceChanged() = 0;
  virtual void DestChanged() = 0;

private:
  TSourceOptions* FSourceOptions = nullptr;
};
