#pragma once
// A UI package finds one part's controls on a page form by their names and
// keeps references to them; the form owns the controls.
#include "UObject.h"

class TUIPackage : public TObject {
public:
  virtual void Bind(TComponent& form) { (void)form; }
};

// The base of every part's package; with no controls of its own it is also
// the empty package of a part that a wizard shape does not show.
class TPartUIPackage : public TUIPackage {};
