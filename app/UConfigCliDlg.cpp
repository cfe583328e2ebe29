/*
 * Asks for the folder of the DB2 CLI driver and stores it once the driver library has been found
 * there. Execute fills the field with the stored folder and blocks in the modal form; the buttons'
 * handlers close the form and leave the outcome in FSaved, which Execute returns. A refused folder
 * keeps the form open, with the focus back in the field.
 */
#include "UConfigCliDlg.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "UDB2Util.h"
#include "UDBConnection.h"
#include "UHyperLink.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIForm.h"
#include "UStringUtil.h"
#include "USystemUtil.h"

TConfigCliDlg::TConfigCliDlg() : FForm(std::make_unique<TUIForm>("TConfigCliDlg")) {
  TUIForm& f = *FForm;
  f.SetCaption("Configure DB2 CLI Driver");
  auto* outer = new QVBoxLayout(f.Widget());
  auto& label = f.Add<TUILabel>("lblFolder");
  label.SetCaption("DB2 CLI Driver Folder");
  outer->addWidget(label.Widget());
  FEdtFolder = &f.Add<TUIFolderEdit>("edtFolder");
  outer->addWidget(FEdtFolder->Widget());
  auto* link = new THyperLink(f.Widget());
  link->setObjectName("lnkDownload");
  link->setText("Download DB2 CLI Driver");
  link->SetURL(DownloadUrl);
  outer->addWidget(link);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto& ok = f.Add<TUIButton>("btnSave");
  ok.SetCaption("OK");
  ok.SetDefault(true);
  ok.OnClick.Code = [this](TObject*) { btnSaveClick(); };
  auto& cancel = f.Add<TUIButton>("btnCancel");
  cancel.SetCaption("Cancel");
  cancel.SetCancel(true);
  cancel.OnClick.Code = [this](TObject*) { btnCancelClick(); };
  buttons->addWidget(ok.Widget());
  buttons->addWidget(cancel.Widget());
  outer->addLayout(buttons);
  f.Widget()->resize(460, 150);
}

// Defined here, where TUIForm is a complete type: the header only declares it, and the unique_ptr
// needs the full type to delete the form.
TConfigCliDlg::~TConfigCliDlg() = default;

bool TConfigCliDlg::Execute() {
  // Reset at each showing, so a form closed by neither button counts as not saved, even after an
  // earlier save.
  FSaved = false;
  FEdtFolder->SetText(UDB2Util::GetCliDriverFolder());
  FForm->ShowModal();
  return FSaved;
}

bool TConfigCliDlg::ValidateFolder() {
  const std::string folder = UStringUtil::Trim(FEdtFolder->Text());
  if (folder.empty()) {
    TUIDialogs::ShowMessage("Please enter DB2 CLI driver folder.");
    FEdtFolder->SetFocus();
    return false;
  }
  // The connection finds the driver library only in these places; a folder
  // without it would be saved for nothing.
  if (TDBConnection::FindCliDriverLibrary(folder).empty()) {
    TUIDialogs::ShowMessage("The DB2 CLI driver library libdb2o.so is not in \"" + folder + "\" (nor in its lib or lib64 folder).");
    FEdtFolder->SetFocus();
    return false;
  }
  return true;
}

void TConfigCliDlg::btnSaveClick() {
  if (!ValidateFolder()) return;
  // Trailing slashes go, so "/opt/cli//" is stored as "/opt/cli"; the size test keeps a lone "/"
  // from becoming empty.
  std::string folder = UStringUtil::Trim(FEdtFolder->Text());
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  USystemUtil::AddToUserPath(folder + "/bin");
  UDB2Util::SetCliDriverFolder(folder);
  FSaved = true;
  FForm->Close(TUIForm::mrOk);
}

void TConfigCliDlg::btnCancelClick() {
  FSaved = false;
  FForm->Close(TUIForm::mrCancel);
}
