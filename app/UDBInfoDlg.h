#pragma once
// "Database Information": the type and server version of each open database.
#include <QDialog>
#include <string>

class QPlainTextEdit;

class TDBInfoDlg : public QDialog {
public:
  explicit TDBInfoDlg(QWidget* parent = nullptr);
  // Fills the memo from the application's databases.
  void LoadInfo();
  // Puts the memo's whole text on the clipboard.
  void CopyInfo();
  std::string InfoText() const;
  QPlainTextEdit* memInfo;
};
