#pragma once
// Runs load, save and validate over the top-level controllers of a wizard, in order.
#include <vector>

#include "UObject.h"

class TDataConvertController;

class TConvertSessionFormMapper : public TObject {
public:
  void Add(TDataConvertController* controller) { FControllers.push_back(controller); }
  void LoadSessionOptions();
  void SaveSessionOptions();
  // False at the first controller that fails; the rest are not asked.
  bool Validate();
  const std::vector<TDataConvertController*>& Controllers() const { return FControllers; }

private:
  std::vector<TDataConvertController*> FControllers; // not owned
};
