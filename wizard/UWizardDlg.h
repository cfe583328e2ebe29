#pragma once
// The base of every wizard page form.
//
// A page is a TUIForm with one fixed frame, built by the constructor:
//   - "wimg1", the step list on the left (a TUIStepPicture);
//   - "pnlWork", the work panel on the right: a page puts its controls into
//     WorkArea() (as their parent) and sets its own layout on it;
//   - the bottom strip of buttons. With the usual buttons it holds "btnBack"
//     ("Back"), "btnNext" ("Next", the default button) and "btnCancel"
//     ("Cancel", the cancel button); a page with other buttons passes
//     usualButtons = false and adds its own with AddButton.
// The usual buttons raise OnBack and OnNext and close the form (Cancel).
// However a page closes (Cancel, Escape, the window's close box, Close), the
// page raises OnClose once; hiding a page (HidePage) is not closing it.
//
// Pages hold no logic of the wizard: the wizard sets OnBack, OnNext and
// OnClose, and the controllers find the controls by their names. A page form
// is made without an owner (TComponent* owner is passed on for the registry,
// which creates forms with TRttiUtil::CreateComponent).
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UIForm.h"

class QHBoxLayout;

// What happens to a form that closes; the wizard's pages only hide.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The steps of a wizard, one per page in page order: name (the page's
// caption) and text (the step's comment in the step list).
using TWizardSteps = std::vector<std::pair<std::string, std::string>>;

class TWizardDlg : public TUIForm {
public:
  explicit TWizardDlg(TComponent* owner, const std::string& name = "WizardDlg", bool usualButtons = true);
  ~TWizardDlg() override;

  // Raised by btnBack and btnNext; the sender is the page.
  TNotifyEvent OnBack;
  TNotifyEvent OnNext;
  // Raised once each time the form closes.
  std::function<void(TWizardDlg& page, TCloseAction& action)> OnClose;

  // The step list of the page; null only while a subclass replaces it.
  TUIStepPicture* StepPicture() const { return FStepPicture; }
  TUIPanel& WorkPanel() const { return *FWorkPanel; }
  // The parent of the page's own controls.
  QWidget* WorkArea() const;

  // Navigation: shown and brought to the front, or hidden; neither closes it.
  void ShowPage();
  // Shown where the previous page stands, at its size unless this page needs more.
  void ShowPageInPlaceOf(const TWizardDlg& previous);
  void HidePage();
  bool IsShown() const;

  // The handlers of the usual buttons and of closing (public so that tests
  // and the wizard can press them as the user would).
  virtual void btnNextClick();
  virtual void btnBackClick();
  virtual void btnCancelClick();

protected:
  // A new button at the end of the bottom strip.
  TUIButton& AddButton(const std::string& name, const std::string& caption);
  // "btnNext" (the default button, raising OnNext) and "btnCancel" (the cancel
  // button, closing the form), as the usual buttons have them.
  void AddNextAndCancelButtons();
  void SetStepPicture(TUIStepPicture* picture) { FStepPicture = picture; }
  // Raises OnClose with the page and the close action.
  virtual void FormClose(TCloseAction& action);

private:
  TUIStepPicture* FStepPicture = nullptr;
  TUIPanel* FWorkPanel = nullptr;
  QHBoxLayout* FButtonStrip = nullptr;
  // Receives the window's signals; freed before the window.
  std::unique_ptr<QObject> FContext;
};

// Fills the page's step list with one item per step (name as caption, text as
// comment), selects item index and makes the name of step index the page's caption.
void SetWizardSteps(TWizardDlg& page, const TWizardSteps& steps, int index);
// Hides the page's "btnBack"; raises the missing-component error when it has none.
void HideBackButton(TWizardDlg& page);
