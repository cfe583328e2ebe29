#include "UWizardDlg.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "UIControls.h"
#include "UIEvents.h"
#include "UUIUtil.h"
#include "URttiUtil.h"

TWizardDlg::TWizardDlg(TComponent* owner, const std::string& name, bool usualButtons)
    : TUIForm(name, owner), FContext(std::make_unique<QObject>()) {
  QDialog* window = Widget();
  SetCaption("Wizard Dlg");
  auto* outer = new QHBoxLayout(window);
  FStepPicture = &Add<TUIStepPicture>("wimg1");
  FStepPicture->SetEnabled(false);
  FStepPicture->Widget()->setFixedWidth(150);
  outer->addWidget(FStepPicture->Widget());

  auto* right = new QVBoxLayout();
  outer->addLayout(right, 1);
  FWorkPanel = &Add<TUIPanel>("pnlWork");
  right->addWidget(FWorkPanel->Widget(), 1);
  FButtonStrip = new QHBoxLayout();
  FButtonStrip->addStretch(1);
  right->addLayout(FButtonStrip);

  if (usualButtons) {
    AddButton("btnBack", "Back").OnClick = TNotifyEvent{[this](TObject*) { btnBackClick(); }, this};
    AddNextAndCancelButtons();
  }

  // finished comes from every way a dialog closes (reject, accept, the close
  // box, Escape) and not from hide(), which is how pages step aside.
  QObject::connect(window, &QDialog::finished, FContext.get(), [this] {
    TUIEvents::Guard([this] {
      TCloseAction action = caHide;
      FormClose(action);
    });
  });
  window->resize(624, 442);
}

TWizardDlg::~TWizardDlg() {
  // No close notification from a page that is being freed.
  FContext.reset();
}

QWidget* TWizardDlg::WorkArea() const { return FWorkPanel->Widget(); }

TUIButton& TWizardDlg::AddButton(const std::string& name, const std::string& caption) {
  TUIButton& button = Add<TUIButton>(name);
  button.SetCaption(caption);
  FButtonStrip->addWidget(button.Widget());
  return button;
}

void TWizardDlg::AddNextAndCancelButtons() {
  TUIButton& next = AddButton("btnNext", "Next");
  next.SetDefault(true);
  next.OnClick = TNotifyEvent{[this](TObject*) { btnNextClick(); }, this};
  TUIButton& cancel = AddButton("btnCancel", "Cancel");
  cancel.SetCancel(true);
  cancel.OnClick = TNotifyEvent{[this](TObject*) { btnCancelClick(); }, this};
}

void TWizardDlg::ShowPage() {
  QDialog* window = Widget();
  // Every page blocks the rest of the program, as one modal wizard does.
  if (!window->isVisible()) window->setWindowModality(Qt::ApplicationModal);
  window->show();
  window->raise();
  window->activateWindow();
}

void TWizardDlg::ShowPageInPlaceOf(const TWizardDlg& previous) {
  QDialog* window = Widget();
  const QDialog* from = previous.Widget();
  // Next and Back leave the wizard where the user has it: the page takes the
  // previous one's place and size, growing where its own content needs more
  // (a page of a grid of columns after a page of a few fields).
  window->resize(from->size()
                     .expandedTo(window->sizeHint())
                     .expandedTo(window->minimumSizeHint())
                     .expandedTo(window->minimumSize()));
  window->move(from->pos());
  ShowPage();
}

void TWizardDlg::HidePage() { Widget()->hide(); }
bool TWizardDlg::IsShown() const { return Widget()->isVisible(); }

void TWizardDlg::btnNextClick() { OnNext(this); }
void TWizardDlg::btnBackClick() { OnBack(this); }
void TWizardDlg::btnCancelClick() { Close(mrCancel); }

void TWizardDlg::FormClose(TCloseAction& action) {
  if (OnClose) OnClose(*this, action);
}

void SetWizardSteps(TWizardDlg& page, const TWizardSteps& steps, int index) {
  TUIStepPicture* picture = page.StepPicture();
  picture->Clear();
  for (const auto& [name, text] : steps) picture->AddItem(name, text);
  picture->SetItemIndex(index);
  if (index >= 0 && index < static_cast<int>(steps.size())) page.SetCaption(steps[static_cast<std::size_t>(index)].first);
}

void HideBackButton(TWizardDlg& page) {
  TRttiUtil::Cast<TUIControl>(UUIUtil::GetComponent(page, "btnBack"))->SetVisible(false);
}
