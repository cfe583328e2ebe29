#pragma once
// "Configure DB2 CLI Driver": where IBM's ODBC/CLI driver lies. The folder is
// kept for the connection's driver search and its bin folder goes on the
// user's search path.
#include <memory>
#include <string>

class TUIForm;
class TUIFolderEdit;

class TConfigCliDlg {
public:
  TConfigCliDlg();
  ~TConfigCliDlg();
  // Shows the saved folder; true when the dialog ended with a save.
  bool Execute();
  // The OK button: saves and closes when the folder passes the check.
  void btnSaveClick();
  void btnCancelClick();
  // Refuses an empty folder and a folder without the driver library, telling the user.
  bool ValidateFolder();
  bool Saved() const { return FSaved; }
  TUIForm& Form() const { return *FForm; }
  TUIFolderEdit& FolderEdit() const { return *FEdtFolder; }

  static constexpr const char* DownloadUrl =
      "https://www.ibm.com/support/pages/db2-odbc-cli-driver-download-and-installation-information";

private:
  std::unique_ptr<TUIForm> FForm;
  TUIFolderEdit* FEdtFolder = nullptr;
  bool FSaved = false;
};
