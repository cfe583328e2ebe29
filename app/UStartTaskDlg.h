#pragma once
// The start dialog: the four new exports and the four kinds of saved session,
// each saved kind with a drop-down of its recent session files.
#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QMenu;
class QToolButton;
class TMainForm;

class TStartTaskDlg : public QDialog {
public:
  explicit TStartTaskDlg(TMainForm& mainForm, QWidget* parent = nullptr);
  // The recent-session lists' registry sub keys, in the order Table, Query, All, Similar Tables.
  static const std::vector<std::string>& SessionListKeys();

  QToolButton* SessionButton(int kind) const { return FSessionButtons[kind]; }
  QCheckBox* chkNotShow;

  // The actions, each closing the dialog after its work.
  void NewExport(int kind);
  void ChooseSession(int kind);
  void OpenRecentSession(int kind, const std::string& fileName);
  void NotShowClick();

private:
  TMainForm& FMainForm;
  QToolButton* FSessionButtons[4] = {};
};
