#pragma once
// The main window's child windows, shown maximised one at a time with a row
// of tabs above them, one tab per child. A child and its tab carry the same
// tag; every search pairs them by it.
#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QWidget;

class TTabRenameDlg : public QDialog {
public:
  explicit TTabRenameDlg(QWidget* parent = nullptr);
  // Shows the current name as current and as the new name; true when accepted.
  bool Execute(const std::string& currentName);
  std::string NewName() const;
  QLabel* lblCurrentName;
  QLineEdit* edtNewName;
  bool Accepted = false;
};

class TMDIPager {
public:
  TMDIPager(QWidget* mainWindow, QTabBar* pageControl, QMdiArea* area);
  ~TMDIPager();

  // Adds the form as a maximised child with a tab of the caption; returns the
  // pair's tag, or 0 when the child could not be made (the user was told).
  int AddForm(QWidget* form, const std::string& caption);
  void ShowActiveForm();
  void ActivatePage(int index);
  void TabContextPopup(int index);
  void RenameTab();
  void CloseTab();
  void CloseAll();
  int PageCount() const;

  // Called with a child's tag once the child is gone.
  std::function<void(int tag)> OnFormClosed;

  QTabBar* PageControl() const { return FPageControl; }
  QMdiArea* Area() const { return FArea; }
  QMenu* PopupMenu() const { return FPopup; }
  TTabRenameDlg* RenameDlg() const { return FRenameDlg; }
  QMdiSubWindow* ChildOf(int tag) const;
  int TabOf(int tag) const;
  int TagOfTab(int index) const;
  int PopupIndex() const { return FPopupIndex; }

private:
  void FormClosed(int tag);
  QWidget* FMainWindow;
  QTabBar* FPageControl;
  QMdiArea* FArea;
  QMenu* FPopup;
  TTabRenameDlg* FRenameDlg;
  int FPopupIndex = -1;
  int FNextTag = 0;
  bool FClosing = false; // the window goes: its children's ends change no tabs
};
