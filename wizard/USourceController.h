#pragma once
// The base of the controllers of one source; the type registrations name the concrete ones.
#include <string>

#include "UDataConvertController.h"

class TSourceController : public TDataConvertController {
public:
  // The set shape the source is shown in: "SetType1To1", or the shape of the
  // many-item set that holds it.
  std::string SetType = "SetType1To1";
  void SetSetType(const std::string& value) { SetType = value; }
  // Points the source at one item; a source that is never an item of a set
  // (a query) does not provide it, and asking it is an error.
  virtual void SetSourceItem(const std::string& name);
};
