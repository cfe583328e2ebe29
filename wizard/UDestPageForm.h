#pragma once
// The frame the destination pages share until they stand on the wizard's page
// base: the step list "wimg1" on the left, the work panel "pnlWork", and
// "btnBack", "btnNext" (default) and "btnCancel" (cancel) at the bottom.
#include <string>

#include "UIForm.h"

class QWidget;

class TDestPageForm : public TUIForm {
public:
  TDestPageForm(TComponent* owner, const std::string& name);
  // The parent of the page's own controls.
  QWidget* WorkArea() const { return FWorkArea; }

private:
  QWidget* FWorkArea = nullptr;
};
