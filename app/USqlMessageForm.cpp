/*
 * Builds a small dialog that puts a message above a read-only SQL text. The two kept pointers
 * refer to controls added to FForm, so the setters can be used once the constructor has run, in
 * either order and again for the next statement.
 */
#include "USqlMessageForm.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "UIControls.h"

TSqlMessageForm::TSqlMessageForm() : FForm(std::make_unique<TUIForm>("SqlMessageForm")) {
  FForm->SetCaption("Sql Message");
  auto* layout = new QVBoxLayout(FForm->Widget());
  auto& message = FForm->Add<TUILabel>("txtMessage");
  FMessage = &message;
  layout->addWidget(message.Widget());
  auto& sql = FForm->Add<TUISqlEditor>("edtSql");
  FSql = &sql;
  sql.SetReadOnly(true);
  // The stretch of 1 gives the editor the spare height when the dialog grows.
  layout->addWidget(sql.Widget(), 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto& close = FForm->Add<TUIButton>("btnClose");
  close.SetCaption("Close");
  close.SetDefault(true);
  close.SetCancel(true);
  close.OnClick.Code = [this](TObject*) { FForm->Close(TUIForm::mrOk); };
  buttons->addWidget(close.Widget());
  layout->addLayout(buttons);
  FForm->Widget()->resize(700, 340);
}

TSqlMessageForm::~TSqlMessageForm() = default;

void TSqlMessageForm::SetSql(const std::string& text) {
  FSql->SetText(text);
}

void TSqlMessageForm::SetMessage(const std::string& text, bool isError) {
  // The flag is kept beside the colour, so IsError need not read the style sheet.
  FIsError = isError;
  FMessage->SetCaption(text);
  FMessage->Widget()->setStyleSheet(isError ? "color: #C00000;" : "color: black;");
}
