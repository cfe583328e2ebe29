#pragma once
// Shows how a statement ended, with the statement text below the message.
#include <memory>
#include <string>

#include "UIForm.h"

class TSqlMessageForm {
public:
  TSqlMessageForm();
  ~TSqlMessageForm();

  void SetSql(const std::string& text);
  // In red for an error, else in black.
  void SetMessage(const std::string& text, bool isError);
  void ShowModal() { FForm->ShowModal(); }
  std::string Message() const { return FMessage->Caption(); }
  bool IsError() const { return FIsError; }
  std::string Sql() const { return FSql->Text(); }

  TUIForm& Form() { return *FForm; }
  QDialog* Widget() const { return FForm->Widget(); }

private:
  std::unique_ptr<TUIForm> FForm;
  TUILabel* FMessage = nullptr;
  TUISqlEditor* FSql = nullptr;
  bool FIsError = false;
};
