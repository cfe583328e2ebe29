/*
 * Builds the frame the source pages share: a picture on the left, and on the right a work panel
 * above a row of buttons. A page fills the panel through WorkArea and may append buttons to the
 * row. Back and Next hand over to events set from outside, while Cancel closes the form itself.
 */
#include "USourcePageBase.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

TSourcePageBase::TSourcePageBase(TComponent* owner, const std::string& name, bool usualButtons)
    : TUIForm(name, owner) {
  SetCaption("Wizard Dlg");
  auto* outer = new QHBoxLayout(Widget());
  FStepPicture = &Add<TUIStepPicture>("wimg1");
  FStepPicture->Widget()->setFixedWidth(160);
  FStepPicture->SetEnabled(false);
  outer->addWidget(FStepPicture->Widget());
  auto* right = new QVBoxLayout();
  outer->addLayout(right, 1);
  FWorkPanel = &Add<TUIPanel>("pnlWork");
  right->addWidget(FWorkPanel->Widget(), 1);
  FButtonStrip = new QHBoxLayout();
  // The leading stretch pushes the buttons to the right edge; later AddButton calls append from
  // left to right.
  FButtonStrip->addStretch(1);
  right->addLayout(FButtonStrip);
  if (usualButtons) {
    TUIButton& back = AddButton("btnBack", "Back");
    // OnBack is read at the click, so it may be assigned after the page is made.
    back.OnClick.Code = [this](TObject*) { OnBack(this); };
    TUIButton& next = AddButton("btnNext", "Next");
    next.SetDefault(true);
    next.OnClick.Code = [this](TObject*) { OnNext(this); };
    TUIButton& cancel = AddButton("btnCancel", "Cancel");
    cancel.SetCancel(true);
    cancel.OnClick.Code = [this](TObject*) { Close(mrCancel); };
  }
  Widget()->resize(624, 442);
}

QWidget* TSourcePageBase::WorkArea() const { return FWorkPanel->Widget(); }

TUIButton& TSourcePageBase::AddButton(const std::string& name, const std::string& caption) {
  TUIButton& button = Add<TUIButton>(name);
  button.SetCaption(caption);
  FButtonStrip->addWidget(button.Widget());
  return button;
}
