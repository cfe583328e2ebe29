/*
 * Asks for the name of a session file and makes sure it can be used before closing. Both saving
 * buttons go through CheckSessionFile, which completes the name and writes it back to the edit,
 * where the caller reads it after Execute. The result is left in Accepted and MakeBatchFile; the
 * dialog itself saves no session.
 */
#include "USessionSaveDlg.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <cstdio>

#include "UFileUtil.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UStringUtil.h"
#include "USystemUtil.h"

TSessionSaveDlg::TSessionSaveDlg() : TUIForm("SessionSaveDlg") {
  SetCaption("Save Session");
  QDialog* window = Widget();
  // The selector names one object, so the colour does not spread to the controls inside the
  // dialog.
  window->setStyleSheet("QDialog#SessionSaveDlg { background-color: #FFFBF0; }");
  auto* grid = new QGridLayout(window);
  FDescription = &Add<TUILabel>("lblSessionDesc");
  // The cast holds only as long as the label's widget is a QLabel. Long descriptions wrap within
  // the fixed height set next.
  static_cast<QLabel*>(FDescription->Widget())->setWordWrap(true);
  FDescription->Widget()->setFixedHeight(57);
  grid->addWidget(FDescription->Widget(), 0, 0, 1, 2);
  auto& label = Add<TUILabel>("lblSessionFile");
  label.SetCaption("Session File");
  grid->addWidget(label.Widget(), 1, 0);
  FSessionFile = &Add<TUIFileNameEdit>("edtSessionFile");
  FSessionFile->DialogKind = TUIFileNameEdit::dkSave;
  grid->addWidget(FSessionFile->Widget(), 1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto& save = Add<TUIButton>("btnSave");
  save.SetCaption("OK");
  save.SetDefault(true);
  auto& batch = Add<TUIButton>("btnBatch");
  // Qt shows a doubled ampersand as a single one; a lone one would mark a shortcut key.
  batch.SetCaption("Save && Make Batch File");
  auto& cancel = Add<TUIButton>("btnCancel");
  cancel.SetCaption("Cancel");
  cancel.SetCancel(true);
  for (TUIButton* b : {&save, &batch, &cancel}) buttons->addWidget(b->Widget());
  grid->addLayout(buttons, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  save.OnClick = TNotifyEvent{[this](TObject*) { btnSaveClick(); }, this};
  batch.OnClick = TNotifyEvent{[this](TObject*) { btnBatchClick(); }, this};
  cancel.OnClick = TNotifyEvent{[this](TObject*) { btnCancelClick(); }, this};
  window->resize(463, 159);
}

void TSessionSaveDlg::SetDescription(const std::string& text) { FDescription->SetCaption(text); }

bool TSessionSaveDlg::Execute() {
  ShowModal();
  // Accepted starts false and only the two saving buttons set it, so a new dialog closed in any
  // other way returns false.
  return Accepted;
}

// With the default extension "ext", the entry " my job " is trimmed, becomes "my_job", gets the
// documents folder in front and ends as "my_job.ext".
bool TSessionSaveDlg::CheckSessionFile() {
  std::string name = UStringUtil::Trim(FSessionFile->Text());
  if (name.empty()) {
    TUIDialogs::ShowMessage("Please choose/enter Sessoin file.");
    FSessionFile->SetFocus();
    return false;
  }
  // Only a bare name has its spaces replaced and a folder added; a name typed with a path keeps
  // both as they are.
  if (UFileUtil::ExtractFilePath(name).empty()) {
    for (char& c : name)
      if (c == ' ') c = '_';
    const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/Strovix";
    UFileUtil::CreateDirs(folder);
    name = folder + "/" + name;
  }
  if (UFileUtil::ExtractFileExt(name).empty()) name += "." + FSessionFile->DefaultExt;
  // Written back before the checks below, so the user sees the full name even when they fail.
  FSessionFile->SetText(name);
  // An existing file passes without the trial creation, which is followed by a removal.
  if (UFileUtil::FileExists(name)) return true;
  const std::string error = UFileUtil::TryCreateFile(name);
  if (error.empty()) {
    // Only a check: a file left here would be backed up as an earlier
    // session when the session is saved.
    std::remove(name.c_str());
    return true;
  }
  TUIDialogs::ShowMessage("Can not create Session file \"" + name + "\": " + error + ", please select another file.");
  FSessionFile->SetFocus();
  return false;
}

void TSessionSaveDlg::btnSaveClick() {
  // A failed check leaves the dialog open for another name.
  if (!CheckSessionFile()) return;
  Accepted = true;
  Close(mrOk);
}

void TSessionSaveDlg::btnBatchClick() {
  if (!CheckSessionFile()) return;
  // Set only after the check has passed, so a true value always comes with Accepted.
  MakeBatchFile = true;
  Accepted = true;
  Close(mrOk);
}

void TSessionSaveDlg::btnCancelClick() {
  Accepted = false;
  Close(mrCancel);
}
