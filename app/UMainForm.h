#pragma once
// The main window of the window road: the logon state of the source
// database, the tree of its tables and views, the tabbed SQL windows, and the
// actions that start the export wizards, reopen saved sessions and open the
// tools. Closing it ends the program.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QTabBar;
class QToolButton;
class QTreeWidget;
class TDBConvertFormManager;
class TDBDictionary;
class TDBFacade;
class TDBObjectFactory;
class TDBObjectView;
class TDialogFactory;
class TVantrel;
class TWorkspace;

class TMainForm : public QMainWindow {
public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The window road: the window framework (unless one runs already), the
  // main window and its event loop; returns the exit code.
  static int RunMainWindow(TVantrel& app);

  // Chooses a file to open: (default extension, filter "text|*.ext") -> path,
  // empty when cancelled. Replaceable for runs without a user.
  static std::function<std::string(const std::string& defaultExt, const std::string& filter)> FileChooser;

  void NewExport(const std::string& convertType);
  void OpenSession(const std::string& fileName, const std::string& convertType, const std::string& sourceType,
                   const std::string& destType);
  void OpenTableToExcelSession(const std::string& fileName);
  void OpenQueryToExcelSession(const std::string& fileName);
  void OpenTablesToExcelSession(const std::string& fileName);
  void OpenSimilarTablesToExcelSession(const std::string& fileName);
  // The session actions: choose a file of the kind, then open it.
  void ChooseTableToExcelSession();
  void ChooseQueryToExcelSession();
  void ChooseTablesToExcelSession();
  void ChooseSimilarTablesToExcelSession();
  void ViewSqlData(const std::string& sql);
  void OpenSqlFile(const std::string& fileName);
  void ViewTableData();
  void EnableDBActions();
  void DisableDBActions();
  void Logon();
  // The window's side of an open connection: actions on, tree bound, caption.
  void AfterLogon();
  void Logoff();
  void Exit();
  // The first show: logon when not connected, then the start dialog once.
  void FirstShow();
  void ShowDBInfo();

  TDBObjectView& ObjectView() const { return *FObjectView; }
  TDBConvertFormManager& FormManager() const { return *FFormManager; }
  TDialogFactory& DialogFactory() const { return *FDialogFactory; }
  TDBFacade& Facade() const { return *FFacade; }
  // An action by its name ("actLogon"); raises for an unknown name.
  QAction* Action(const std::string& name) const;

  QAction *actLogon, *actLogoff, *actTableToExcel, *actQueryToExcel, *actTablesToExcel, *actSimilarTablesToExcel,
      *actTableToExcelSession, *actQueryToExcelSession, *actTablesToExcelSession, *actSimilarTablesToExcelSession,
      *actQuery, *actOpenSql, *actCreateBatchFile, *actExit, *actViewTableData;
  QToolButton *btnExport, *btnOpenSession, *btnSelectTask;
  QMenu *mniOpenSession, *pmExport, *pmSession, *pmTree;
  QLabel* lblSchema;
  QComboBox* cbbSchema;
  QTreeWidget* tvDB;
  QTabBar* pgcChild;
  QMdiArea* mdiArea;
  QAction* mniAbout;

protected:
  void showEvent(QShowEvent* event) override;
  // The window closed (its close button, or Exit): the session ends first,
  // as at Exit.
  void closeEvent(QCloseEvent* event) override;

private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreatePanels();
  std::string ChooseFile(const std::string& defaultExt, const std::string& filter);

  std::unique_ptr<TDialogFactory> FDialogFactory;
  TDBObjectFactory* FFactory = nullptr;
  std::unique_ptr<TDBFacade> FFacade;
  std::unique_ptr<TDBConvertFormManager> FFormManager;
  std::unique_ptr<TWorkspace> FWorkspace;
  std::unique_ptr<TDBObjectView> FObjectView;
  TDBDictionary* FDictionary = nullptr;
  bool FShown = false;
};

// Holds the form manager and nothing else.
class TWorkspace {
public:
  explicit TWorkspace(TDBConvertFormManager* formManager) : FFormManager(formManager) {}
  TDBConvertFormManager* FormManager() const { return FFormManager; }

private:
  TDBConvertFormManager* FFormManager;
};
