#pragma once
// The destination side of a wizard: derives names from the source set and opens what a run wrote.
#include "UDataConvertController.h"

class TSourceSetOptions;

class TDestSetController : public TDataConvertController {
public:
  virtual void SetSourceSetOptions(TSourceSetOptions* options) = 0;
  virtual void SourceSetChanged() = 0;
  virtual void ViewOutput() = 0;
};
