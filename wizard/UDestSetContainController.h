#pragma once
// The base of the controllers of what holds a set of destinations (a workbook, a folder).
#include "UDataConvertController.h"

class TSourceOptions;

class TDestSetContainController : public TDataConvertController {
public:
  // The source of the item being shown changed.
  virtual void SourceChanged(TSourceOptions* sourceOptions) { (void)sourceOptions; }
};
