#pragma once
// The item map of a wizard: which source items go to which destinations.
#include "UDataConvertController.h"

class TItemMapController : public TDataConvertController {
public:
  virtual void SourceSetChanged() = 0;
  virtual void DestSetChanged() = 0;
  virtual void AfterRun() = 0;
};
