/*
 * Lays out the frame of a destination page: a row with the step picture and the work panel, and
 * the buttons beneath it. A page puts its own controls into the panel that WorkArea returns.
 */
#include "UDestPageForm.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "UIControls.h"

TDestPageForm::TDestPageForm(TComponent* owner, const std::string& name) : TUIForm(name, owner) {
  auto* outer = new QVBoxLayout(Widget());
  auto* body = new QHBoxLayout();
  // The stretch of 1 gives spare height to this row; the button row keeps its own.
  outer->addLayout(body, 1);
  auto& picture = Add<TUIStepPicture>("wimg1");
  picture.Widget()->setFixedWidth(160);
  body->addWidget(picture.Widget());
  auto& work = Add<TUIPanel>("pnlWork");
  body->addWidget(work.Widget(), 1);
  FWorkArea = work.Widget();

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto& back = Add<TUIButton>("btnBack");
  back.SetCaption("Back");
  auto& next = Add<TUIButton>("btnNext");
  next.SetCaption("Next");
  next.SetDefault(true);
  auto& cancel = Add<TUIButton>("btnCancel");
  cancel.SetCaption("Cancel");
  cancel.SetCancel(true);
  // Only Cancel gets its action here; Back and Next are left without a handler.
  cancel.OnClick = TNotifyEvent{[this](TObject*) { Close(mrCancel); }, this};
  for (TUIButton* b : {&back, &next, &cancel}) buttons->addWidget(b->Widget());
  outer->addLayout(buttons);
}
