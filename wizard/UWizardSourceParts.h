#pragma once
// What the wizards ask of the source area beyond the controller and package
// bases. The source-set controllers and the N-item source-set package
// implement these; a wizard asks for them with dynamic_cast, so a source area
// without them still works (it is bound and validated as a whole).
#include <string>

class TDataConvertController;
class TUIPackage;

// The source area of the N-item wizards: the choice of items goes on the
// source-set page, the first item's source (file items only) on the next page.
class IWizardSourceSetUIPackage {
public:
  virtual ~IWizardSourceSetUIPackage() = default;
  virtual TUIPackage* ChoiceUIPackage() const = 0;
  // Null when the items are not files.
  virtual TUIPackage* SourceUIPackage() const = 0;
};

// The source-set controller as the wizards drive it.
class IWizardSourceSetController {
public:
  virtual ~IWizardSourceSetController() = default;
  // Points the source at one item (the 1-to-1 wizard's downloaded file).
  virtual void SetSourceItem(const std::string& name) = 0;
  // The N-item choice of items; null for one item.
  virtual TDataConvertController* ChoiceController() const = 0;
};
