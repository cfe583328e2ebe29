#pragma once
// The base of the source pages: the wizard page frame (step picture "wimg1",
// work panel "pnlWork", and the bottom buttons). A thin stand-in while the
// wizard framework's page base is not in this branch; the pages use only
// what that base offers (WorkArea, AddButton).
#include <string>

#include "UIForm.h"

class QHBoxLayout;

class TSourcePageBase : public TUIForm {
public:
  TSourcePageBase(TComponent* owner, const std::string& name, bool usualButtons = true);
  TNotifyEvent OnBack;
  TNotifyEvent OnNext;
  QWidget* WorkArea() const;
  TUIStepPicture* StepPicture() const { return FStepPicture; }

protected:
  TUIButton& AddButton(const std::string& name, const std::string& caption);

private:
  TUIStepPicture* FStepPicture = nullptr;
  TUIPanel* FWorkPanel = nullptr;
  QHBoxLayout* FButtonStrip = nullptr;
};
