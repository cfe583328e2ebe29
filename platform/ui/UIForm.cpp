/*
 * Wraps a dialog window that owns its named controls: Add builds each inside the window, Adopt
 * names and keeps it, and the destructor ends them before the window goes.
 */
#include "UIForm.h"

#include <QDialog>

#include "UIText.h"

TUIForm::TUIForm(const std::string& name, TComponent* owner) : TComponent(owner), FWidget(std::make_unique<QDialog>()) {
  Name = name;
  FWidget->setObjectName(ToQt(name));
}

TUIForm::~TUIForm() {
  // Controls first: each leaves the form's component list while the form and
  // its window still exist.
  FControls.clear();
}

std::string TUIForm::Caption() const { return ToStd(FWidget->windowTitle()); }
void TUIForm::SetCaption(const std::string& value) { FWidget->setWindowTitle(ToQt(value)); }
QWidget* TUIForm::ContentParent() const { return FWidget.get(); }

void TUIForm::Adopt(std::unique_ptr<TUIControl> control, const std::string& name) {
  control->Name = name;
  control->Widget()->setObjectName(ToQt(name));
  FControls.push_back(std::move(control));
}

TUIForm::TModalResult TUIForm::ShowModal() {
  return FWidget->exec() == QDialog::Accepted ? mrOk : mrCancel;
}
void TUIForm::Show() { FWidget->show(); }
// Any result but mrOk rejects the dialog, mrNone included, so a running ShowModal then returns
// mrCancel.
void TUIForm::Close(TModalResult result) {
  if (result == mrOk) FWidget->accept();
  else FWidget->reject();
}
