#pragma once
// The Save Session dialog: the session file's name, saved with "OK" or with
// "Save && Make Batch File". A bare name goes into the "Strovix" folder of
// the user's documents, with the session type's extension.
#include <string>

#include "UIForm.h"

class TUIFileNameEdit;
class TUILabel;

class TSessionSaveDlg : public TUIForm {
public:
  TSessionSaveDlg();
  // Shows the dialog modally; true when the user accepted it.
  bool Execute();
  TUIFileNameEdit& SessionFileEdit() const { return *FSessionFile; }
  void SetDescription(const std::string& text);

  // Completes the name in the edit; false (with a message) when it is empty
  // or no file can be created there.
  bool CheckSessionFile();
  void btnSaveClick();
  void btnBatchClick();
  void btnCancelClick();

  bool Accepted = false;
  bool MakeBatchFile = false;

private:
  TUILabel* FDescription;
  TUIFileNameEdit* FSessionFile;
};
