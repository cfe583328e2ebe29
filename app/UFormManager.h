#pragma once
// The form managers: open the kinds of child window (the SQL windows, each
// with a tab) and the modal tool windows that the main window's menus ask for.
#include <map>
#include <memory>
#include <string>

class QMdiArea;
class QTabBar;
class QWidget;
class TMDIPager;
class TSqlWindow;

class TFormManager {
public:
  virtual ~TFormManager() = default;
  virtual void ActivatePage(int index) = 0;
  virtual int PageCount() = 0;
  virtual void CloseAll() = 0;
};

class TMDIFormManager : public TFormManager {
public:
  TMDIFormManager(QWidget* mainWindow, QTabBar* pageControl, QMdiArea* area);
  ~TMDIFormManager() override;
  void ActivatePage(int index) override;
  int PageCount() override;
  void CloseAll() override;
  TMDIPager& Pager() const { return *FPager; }

protected:
  QWidget* FMainWindow;
  std::unique_ptr<TMDIPager> FPager;
};

class TConvertFormManager : public TMDIFormManager {
public:
  using TMDIFormManager::TMDIFormManager;
  // The scheduled-task list, modally.
  void ShowTaskList();
  // The debug memory log in a modal "Log" window.
  void ShowLog();
};

class TDBConvertFormManager : public TConvertFormManager {
public:
  TDBConvertFormManager(QWidget* mainWindow, QTabBar* pageControl, QMdiArea* area);
  ~TDBConvertFormManager() override;
  // Each takes a caption prefix; the main window passes an empty one.
  TSqlWindow* NewSqlWindow(const std::string& prefix);
  TSqlWindow* OpenSqlFile(const std::string& prefix, const std::string& fileName);
  TSqlWindow* RunSql(const std::string& prefix, const std::string& sql);
  int WindowCount() const { return static_cast<int>(FWindows.size()); }

private:
  // A new bound SQL window in a tab of the caption; none when it could not be shown.
  TSqlWindow* AddSqlWindow(const std::string& caption);
  std::map<int, std::unique_ptr<TSqlWindow>> FWindows; // by tag
};
