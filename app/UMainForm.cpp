/*
 * Builds the program's main window and carries out its commands. The constructor makes the
 * actions, then the panels, menus and tool bar that show them, and last the helpers that work on
 * those widgets. One logon state governs the rest: Logon opens the session and AfterLogon enables
 * the actions and binds the tree, while Logoff ends the session, disables them and closes the
 * child windows. Exports and saved sessions get a wizard from ConvertSessionObjectFactory and hand
 * it to TShellSeams; SQL goes to the form manager. RunMainWindow puts the application object and
 * the event loop around all this.
 */
#include "UMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "PlatformFolders.h"
#include "UConvertSessionObjectFactory.h"
#include "UConvertTypeOptions.h"
#include "UConvertWizard.h"
#include "UCoreHooks.h"
#include "UDBConnection.h"
#include "UDBConvertApp.h"
#include "UDBDictionary.h"
#include "UDBFacade.h"
#include "UPaintWhileWaiting.h"
#include "UServerWaits.h"
#include "UDBInfoDlg.h"
#include "UDBObjectFactory.h"
#include "UDBObjectView.h"
#include "UDialogFactory.h"
#include "UIApplication.h"
#include "UException.h"
#include "UFileUtil.h"
#include "UFormManager.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIEvents.h"
#include "UIText.h"
#include "UShellSeams.h"
#include "USystemUtil.h"
#include "UVantrel.h"

namespace {
const char* HomePage = "https://www.korvali.com/";
const char* SupportMail = "mailto:support@korvali.com";

// Runs the file dialog modally over the active window. Cancelling gives an empty string, which the
// callers take as nothing to do. The filters in this program are written as text|*.ext, for
// example Sql File (*.sql)|*.sql, so QtFilter converts them to the form Qt's dialog takes.
std::string DefaultFileChooser(const std::string& defaultExt, const std::string& filter) {
  QFileDialog dialog(QApplication::activeWindow(), QString(), QString(), ToQt(TUIFileNameEdit::QtFilter(filter)));
  dialog.setObjectName("dlgOpenForm");
  // Limits the choice to one file that exists, so the callers get a name they can open rather than
  // one typed for a new file.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(ToQt(defaultExt));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return ToStd(dialog.selectedFiles().first());
}

// Runs the handler of a menu entry or button; what it raises goes to the report.
template <typename F>
void OnTriggered(QAction* action, QObject* context, F handler) {
  // The handler is copied into the connection, so a lambda passed as a temporary stays valid. The
  // context object ends the connection when it is destroyed, which matters for handlers that
  // captured the window.
  QObject::connect(action, &QAction::triggered, context, [handler] { TUIEvents::Guard(handler); });
}

void OpenInDesktop(const std::string& target) { TUIDialogs::OpenDocument(target); }
} // namespace

// Starts as the real dialog. ChooseFile looks at it on each call, so a replacement takes effect at
// once, and an emptied function counts as a cancelled choice.
std::function<std::string(const std::string&, const std::string&)> TMainForm::FileChooser = DefaultFileChooser;

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  // The order matters: the action pointers have no initial value, and the panels, menus and tool
  // bar below add them to themselves. An action made later would be read here before it exists.
  CreateActions();
  CreatePanels();
  CreateMenus();
  CreateToolBar();
  FDialogFactory = std::make_unique<TDialogFactory>(this);
  // Borrowed, not owned. It may be null, so Logon and Logoff test it before asking for the
  // connection.
  FFactory = SourceDBObjectFactory;
  FFacade = std::make_unique<TDBFacade>(FFactory);
  // Takes the tab bar and the MDI area that CreatePanels made, so it can't be built before the
  // panels.
  FFormManager = std::make_unique<TDBConvertFormManager>(this, pgcChild, mdiArea);
  FWorkspace = std::make_unique<TWorkspace>(FFormManager.get());
  FObjectView = std::make_unique<TDBObjectView>(tvDB, lblSchema, cbbSchema, pmTree);
  FObjectView->OnViewData = [this] { ViewTableData(); };
  mniAbout->setText("About Strovix");
  setWindowTitle("Strovix");
  // The window starts in the logged-off state. This call touches the actions, the Open Session
  // submenu and three tool buttons, so it has to follow all the Create methods.
  DisableDBActions();
  // The hook is global and captures this window, which lets code that doesn't know the window open
  // an SQL result. The destructor has to empty it again.
  TCoreHooks::ViewSqlData = [this](const std::string& sql) { ViewSqlData(sql); };
  resize(1000, 680);
}

TMainForm::~TMainForm() {
  // Emptied first, so nothing can call into a window that is being taken down.
  TCoreHooks::ViewSqlData = nullptr;
  // The children and their tabs go with the window; the pager must not follow them.
  FObjectView.reset();
  // The tree, the tabs and the MDI area are children of the window and are deleted later, by the
  // base class destructor, so they still exist while the two helpers go.
  FFormManager.reset();
}

void TMainForm::CreateActions() {
  // The object name is the key that Action() searches by, so renaming one breaks its callers
  // without a compile error. The window is the parent and deletes the actions.
  auto make = [this](QAction*& action, const char* name, const char* caption) {
    action = new QAction(caption, this);
    action->setObjectName(name);
  };
  make(actLogon, "actLogon", "Logon");
  make(actLogoff, "actLogoff", "Logoff");
  make(actTableToExcel, "actTableToExcel", "Export Table To Excel");
  make(actQueryToExcel, "actQueryToExcel", "Export Query To Excel");
  make(actTablesToExcel, "actTablesToExcel", "Export Tables To Excel");
  make(actSimilarTablesToExcel, "actSimilarTablesToExcel", "Export Similar Tables To 1 Sheet");
  make(actTableToExcelSession, "actTableToExcelSession", "Export Table To Excel Session");
  make(actQueryToExcelSession, "actQueryToExcelSession", "Export Query To Excel Session");
  make(actTablesToExcelSession, "actTablesToExcelSession", "Export Tables To Excel Session");
  make(actSimilarTablesToExcelSession, "actSimilarTablesToExcelSession", "Export Similar Tables To 1 Sheet Session");
  make(actQuery, "actQuery", "Sql Query");
  make(actOpenSql, "actOpenSql", "Open Sql File");
  make(actCreateBatchFile, "actCreateBatchFile", "Create Batch File");
  make(actExit, "actExit", "Exit");
  make(actViewTableData, "actViewTableData", "View Table Data");
  const QStyle* s = style();
  actLogon->setIcon(s->standardIcon(QStyle::SP_DialogYesButton));
  actLogoff->setIcon(s->standardIcon(QStyle::SP_DialogNoButton));
  actQuery->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
  actOpenSql->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  actExit->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));

  OnTriggered(actLogon, this, [this] { Logon(); });
  OnTriggered(actLogoff, this, [this] { Logoff(); });
  // The text picks the wizard, and NewExport splits it at "To", so its spelling counts. Several
  // tables into several outputs is TableSetToExcelSet; similar tables into one sheet is
  // TableSetToExcel.
  OnTriggered(actTableToExcel, this, [this] { NewExport("TableToExcel"); });
  OnTriggered(actQueryToExcel, this, [this] { NewExport("QueryToExcel"); });
  OnTriggered(actTablesToExcel, this, [this] { NewExport("TableSetToExcelSet"); });
  OnTriggered(actSimilarTablesToExcel, this, [this] { NewExport("TableSetToExcel"); });
  OnTriggered(actTableToExcelSession, this, [this] { ChooseTableToExcelSession(); });
  OnTriggered(actQueryToExcelSession, this, [this] { ChooseQueryToExcelSession(); });
  OnTriggered(actTablesToExcelSession, this, [this] { ChooseTablesToExcelSession(); });
  OnTriggered(actSimilarTablesToExcelSession, this, [this] { ChooseSimilarTablesToExcelSession(); });
  OnTriggered(actQuery, this, [this] { FFormManager->NewSqlWindow(""); });
  OnTriggered(actOpenSql, this, [this] {
    // An empty name means the user cancelled, and no window is opened.
    const std::string file = ChooseFile("sql", "Sql File (*.sql)|*.sql");
    if (!file.empty()) OpenSqlFile(file);
  });
  // The seam is read at the click, not while the window is built, so it may be set after the
  // constructor has run.
  OnTriggered(actCreateBatchFile, this,
              [] { TShellSeams::Need(TShellSeams::CreateBatchFile, "The batch-file dialog")(); });
  OnTriggered(actExit, this, [this] { Exit(); });
  OnTriggered(actViewTableData, this, [this] { ViewTableData(); });
}

void TMainForm::CreatePanels() {
  auto* splitter = new QSplitter(this);
  auto* pnlBg = new QWidget(splitter);
  pnlBg->setObjectName("pnlBg");
  auto* left = new QVBoxLayout(pnlBg);
  left->setContentsMargins(4, 4, 4, 4);
  auto* schemaRow = new QHBoxLayout();
  lblSchema = new QLabel("Schema", pnlBg);
  lblSchema->setObjectName("lblSchema");
  cbbSchema = new QComboBox(pnlBg);
  cbbSchema->setObjectName("cbbSchema");
  cbbSchema->setEnabled(false);
  schemaRow->addWidget(lblSchema);
  schemaRow->addWidget(cbbSchema, 1);
  left->addLayout(schemaRow);
  tvDB = new QTreeWidget(pnlBg);
  tvDB->setObjectName("tvDB");
  tvDB->setHeaderHidden(true);
  left->addWidget(tvDB, 1);
  pmTree = new QMenu(this);
  pmTree->setObjectName("pmTree");
  pmTree->addSeparator();
  // The same QAction objects go into this pop-up, the File menu and the Export button's menu.
  // Enabling or disabling one changes it in all these places.
  for (QAction* a : {actTableToExcel, actQueryToExcel, actTablesToExcel, actSimilarTablesToExcel}) pmTree->addAction(a);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  // Without margins and spacing the row of tabs sits directly on the child windows it belongs to.
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  pgcChild = new QTabBar(right);
  pgcChild->setObjectName("pgcChild");
  // Tabs keep the width of their captions instead of stretching over the whole row.
  pgcChild->setExpanding(false);
  // Hidden at the start because there is no child window yet, and an empty row would only take
  // space.
  pgcChild->hide();
  mdiArea = new QMdiArea(right);
  mdiArea->setObjectName("mdiArea");
  rightLayout->addWidget(pgcChild);
  rightLayout->addWidget(mdiArea, 1);
  splitter->addWidget(pnlBg);
  splitter->addWidget(right);
  // Index 1 is the right side: it takes the extra width when the window grows, and the tree keeps
  // its own. The starting sizes, 240 and 760, add up to the 1000 the constructor gives the window.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({240, 760});
  setCentralWidget(splitter);
}

void TMainForm::CreateMenus() {
  QMenuBar* mmMain = menuBar();
  mmMain->setObjectName("mmMain");
  QMenu* file = mmMain->addMenu("&File");
  file->setObjectName("mniFile");
  for (QAction* a : {actTableToExcel, actQueryToExcel, actTablesToExcel, actSimilarTablesToExcel}) file->addAction(a);
  file->addSeparator();
  file->addAction(actQuery);
  file->addAction(actOpenSql);
  // Kept in a member because the submenu is not one of the shared actions and is switched on and
  // off separately with the logon state.
  mniOpenSession = file->addMenu("Open Session");
  mniOpenSession->setObjectName("mniOpenSession");
  for (QAction* a : {actTableToExcelSession, actTablesToExcelSession, actQueryToExcelSession,
                     actSimilarTablesToExcelSession})
    mniOpenSession->addAction(a);
  file->addSeparator();
  file->addAction(actExit);

  QMenu* database = mmMain->addMenu("&Database");
  database->setObjectName("mniDatabase");
  database->addAction(actLogon);
  database->addAction(actLogoff);
  QAction* info = database->addAction("Database Information");
  info->setObjectName("mniDBInfo");
  OnTriggered(info, this, [this] { ShowDBInfo(); });

  QMenu* tools = mmMain->addMenu("&Tools");
  tools->setObjectName("mniTools");
  tools->addAction(actCreateBatchFile);
  QAction* tasks = tools->addAction("Scheduled Tasks");
  tasks->setObjectName("mniScheduledTasks");
  OnTriggered(tasks, this, [this] { FFormManager->ShowTaskList(); });

  QMenu* window = mmMain->addMenu("&Window");
  window->setObjectName("mniWindow");
  OnTriggered(window->addAction("Arrange"), this, [this] { mdiArea->tileSubWindows(); });
  OnTriggered(window->addAction("Cascade"), this, [this] { mdiArea->cascadeSubWindows(); });
  OnTriggered(window->addAction("Close"), this, [this] { mdiArea->closeActiveSubWindow(); });
  OnTriggered(window->addAction("Minimize All"), this, [this] {
    for (QWidget* w : mdiArea->subWindowList()) w->showMinimized();
  });
  OnTriggered(window->addAction("Tile Horizontally"), this, [this] { mdiArea->tileSubWindows(); });
  OnTriggered(window->addAction("Tile Vertically"), this, [this] { mdiArea->tileSubWindows(); });
  // The open child windows, listed when the menu opens.
  auto* childSeparator = window->addSeparator();
  // Rebuilds the entries behind the separator on each opening. Six fixed entries take the indexes
  // 0 to 5 and the separator 6, so the child windows start at 7. A fixed entry added after the
  // separator would be removed with them.
  connect(window, &QMenu::aboutToShow, this, [this, window, childSeparator] {
    // A copy of the list, so that removing actions from the menu doesn't shift the indexes of the
    // loop.
    const QList<QAction*> all = window->actions();
    for (int i = static_cast<int>(all.indexOf(childSeparator)) + 1; i < all.size(); ++i) {
      window->removeAction(all[i]);
      // removeAction takes the entry out of the menu but doesn't delete it. The deletion waits for
      // the event loop, because a signal of the menu is still being handled here.
      all[i]->deleteLater();
    }
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
      QAction* a = window->addAction(sub->windowTitle());
      connect(a, &QAction::triggered, this, [this, sub] { mdiArea->setActiveSubWindow(sub); });
    }
  });

  QMenu* help = mmMain->addMenu("&Help");
  help->setObjectName("mniHelp");
  // Names the entry before it is connected, so Action() finds the Help entries in the same way as
  // the actions made in CreateActions.
  auto entry = [this, help](const char* name, const char* caption) {
    QAction* a = help->addAction(caption);
    a->setObjectName(name);
    return a;
  };
  OnTriggered(entry("mniContent", "Content"), this, [] {
    // The two parts are joined as they are, so this relies on ExtractFilePath leaving the
    // separator at the end of the folder.
    OpenInDesktop(UFileUtil::ExtractFilePath(GetExecutablePath()) + "help/index.html");
  });
  help->addSeparator();
  OnTriggered(entry("mniShowLog", "Show Log"), this, [this] { FFormManager->ShowLog(); });
  OnTriggered(entry("mniOpenExceptionFile", "Open Exception File"), this,
              [] { OpenInDesktop(USystemUtil::GetExceptionLogFile(USystemUtil::AppFolderName)); });
  help->addSeparator();
  OnTriggered(entry("mniHomepage", "Homepage"), this, [] { OpenInDesktop(HomePage); });
  OnTriggered(entry("mniSupportEmail", "Support Email"), this, [] { OpenInDesktop(SupportMail); });
  help->addSeparator();
  OnTriggered(entry("mniCheckUpdate", "Check Update"), this, [this] { FDialogFactory->CheckUpdate(); });
  // Kept in a member because the constructor replaces this caption with one that holds the
  // program's name.
  mniAbout = help->addAction("About");
  mniAbout->setObjectName("mniAbout");
  OnTriggered(mniAbout, this, [this] { FDialogFactory->ShowAbout(); });
}

void TMainForm::CreateToolBar() {
  QToolBar* tlbMain = addToolBar("Main");
  tlbMain->setObjectName("tlbMain");
  tlbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tlbMain->addAction(actLogon);
  tlbMain->addAction(actLogoff);
  // Makes a tool button with its own menu and stores both through the references, so the members
  // are set here. Capturing everything by reference is fine because the lambda is called only
  // inside this method.
  auto dropDown = [&](QToolButton*& button, QMenu*& menu, const char* name, const char* menuName, const char* caption,
                      std::initializer_list<QAction*> actions, QStyle::StandardPixmap icon) {
    menu = new QMenu(this);
    menu->setObjectName(menuName);
    for (QAction* a : actions) menu->addAction(a);
    button = new QToolButton(tlbMain);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(caption);
    button->setIcon(style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setMenu(menu);
    // A click opens the drop-down.
    button->setPopupMode(QToolButton::InstantPopup);
    tlbMain->addWidget(button);
  };
  dropDown(btnExport, pmExport, "btnExport", "pmExport", "Export",
           {actTableToExcel, actQueryToExcel, actTablesToExcel, actSimilarTablesToExcel}, QStyle::SP_ArrowRight);
  dropDown(btnOpenSession, pmSession, "btnOpenSession", "pmSession", "Open Session",
           {actTableToExcelSession, actQueryToExcelSession, actTablesToExcelSession, actSimilarTablesToExcelSession},
           QStyle::SP_DirOpenIcon);
  tlbMain->addAction(actQuery);
  btnSelectTask = new QToolButton(tlbMain);
  btnSelectTask->setObjectName("btnSelectTask");
  btnSelectTask->setText("Select Task");
  btnSelectTask->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  btnSelectTask->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // This is a button's signal, not an action's, so OnTriggered doesn't fit and the guard is
  // written out here.
  connect(btnSelectTask, &QToolButton::clicked, this,
          [this] { TUIEvents::Guard([this] { FDialogFactory->ShowStartTask(); }); });
  tlbMain->addWidget(btnSelectTask);
}

// The search goes through all descendants of the window, so it also finds named menu entries such
// as mniDBInfo. The result is never null: an unknown name raises instead.
QAction* TMainForm::Action(const std::string& name) const {
  auto* action = findChild<QAction*>(ToQt(name));
  if (!action) throw Exception("Can not find '" + name + "' in 'MainForm'");
  return action;
}

int TMainForm::RunMainWindow(TVantrel& app) {
  // QApplication keeps references to argc and argv for its whole life, so they must outlive this
  // call's locals, hence the statics. The count 1 stands for the program name alone, and the array
  // ends with a null pointer as argv must.
  static int argc = 1;
  static std::string name = app.AppName();
  static char* argv[] = {name.data(), nullptr};
  // The program's own application object: no exception leaves an event of
  // the window road except through the exception report.
  std::unique_ptr<QApplication> own;
  // With an application object already running, own stays empty and the existing one is used and
  // left alive on return.
  if (!QCoreApplication::instance()) own = std::make_unique<TUIApplication>(argc, argv);
  QApplication::setApplicationName("Strovix");
  QApplication::setQuitOnLastWindowClosed(true);
  int code = 0;
  {
    TMainForm form;
    form.show();
    code = QApplication::exec();
  }
  // Every window of the program goes while the application object is still
  // there: the logon dialogs the database factories keep (and the dialogs
  // they open) are freed here, not when the program object goes after it.
  // The connections end with them, as at a Logoff.
  app.FreeDBObjectFactories();
  return code;
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window gets a show event each time it is shown again. The flag keeps the logon and the start
  // dialog to the first one.
  if (FShown) return;
  FShown = true;
  // After the window is on the screen, so the logon dialog has it behind.
  QTimer::singleShot(0, this, [this] { TUIEvents::Guard([this] { FirstShow(); }); });
}

// The base class accepts the event whatever Logoff did, so a logoff that answers false doesn't
// keep the window open. When Exit closes the windows, Logoff has already run once and is called
// here a second time.
void TMainForm::closeEvent(QCloseEvent* event) {
  Logoff();
  QMainWindow::closeEvent(event);
}

void TMainForm::FirstShow() {
  if (!FFacade->IsConnected()) Logon();
  // Asked again because the logon may have been cancelled or failed. The start dialog appears only
  // with a connection.
  if (FFacade->IsConnected()) FDialogFactory->ShowStartTaskOnce();
}

void TMainForm::Logon() {
  // Every wait on the session's connection, the logon's first, answers and
  // can be stopped.
  if (TDBConnection* connection = FFactory ? FFactory->GetConnection() : nullptr)
    UServerWaits::Install(connection->Odbc());
  // A false answer leaves the window as it was: still logged off, with its actions disabled.
  if (!FFacade->Logon()) return;
  AfterLogon();
}

// Kept apart from Logon so that it can also follow a connection opened in another way. It expects
// FFactory to be set and its connection to be open.
void TMainForm::AfterLogon() {
  EnableDBActions();
  // Borrowed from the factory. It is null until the first logon, which is why NewExport and
  // ViewTableData test it.
  FDictionary = FFactory->GetDBDictionary();
  FObjectView->Bind(FFactory);
  setWindowTitle(ToQt("Strovix -- " + FFacade->GetDescription()));
}

void TMainForm::Logoff() {
  // The window goes on painting and running its timers while the session's
  // statements are cancelled (a few seconds at most, for a server that does
  // not answer); what the user does meanwhile waits for the logoff's end.
  TPaintWhileWaiting paint(FFactory ? FFactory->GetConnection() : nullptr);
  // When the facade answers false, nothing in the window changes: actions, tree, caption and child
  // windows stay.
  if (!FFacade->Logoff()) return;
  DisableDBActions();
  FObjectView->Clear();
  setWindowTitle("Strovix -- Not Logged On");
  FFormManager->CloseAll();
}

void TMainForm::Exit() {
  // The session ends first: a window waiting for a statement has it
  // cancelled and returns, instead of keeping the program until the server
  // finishes it.
  Logoff();
  QApplication::closeAllWindows();
  QApplication::quit();
}

// Disables Logon, so its action can't start a second logon during a session. The buttons and the
// submenu are not actions and have to be switched separately.
void TMainForm::EnableDBActions() {
  actLogon->setEnabled(false);
  for (QAction* a : {actLogoff, actTableToExcel, actQueryToExcel, actTablesToExcel, actSimilarTablesToExcel,
                     actTableToExcelSession, actQueryToExcelSession, actTablesToExcelSession,
                     actSimilarTablesToExcelSession, actQuery, actOpenSql, actCreateBatchFile})
    a->setEnabled(true);
  for (QToolButton* b : {btnExport, btnOpenSession, btnSelectTask}) b->setEnabled(true);
  mniOpenSession->setEnabled(true);
}

// The logged-off state, also used by the constructor. Exit is in neither list, so the program can
// be left in both states.
void TMainForm::DisableDBActions() {
  actLogon->setEnabled(true);
  for (QAction* a : {actLogoff, actTableToExcel, actQueryToExcel, actTablesToExcel, actSimilarTablesToExcel,
                     actTableToExcelSession, actQueryToExcelSession, actTablesToExcelSession,
                     actSimilarTablesToExcelSession, actQuery, actOpenSql, actCreateBatchFile, actViewTableData})
    a->setEnabled(false);
  for (QToolButton* b : {btnExport, btnOpenSession, btnSelectTask}) b->setEnabled(false);
  mniOpenSession->setEnabled(false);
}

// Splits the type at its first "To". In TableSetToExcelSet that is at index 8, so the source is
// TableSet and the rest from index 10, ExcelSet, is the destination.
void TMainForm::NewExport(const std::string& convertType) {
  TConvertTypeOptions options;
  options.ConvertType = convertType;
  const std::size_t to = convertType.find("To");
  options.SourceType = convertType.substr(0, to);
  // Without "To" the whole text is the source and the destination is empty. The test is needed
  // because npos + 2 wraps round to 1, and substr would then return the text from its second
  // character.
  options.DestType = to == std::string::npos ? std::string() : convertType.substr(to + 2);
  if (!ConvertSessionObjectFactory) throw Exception("TConvertApp not create.");
  // The wizard belongs to this method and is freed when it returns, so the seam has to be finished
  // with it by then.
  std::unique_ptr<TObject> wizard = ConvertSessionObjectFactory->NewWizard(options);
  // A table selected in the database tree (its pop-up menu's Export Table
  // To Excel) is the one the wizard starts with.
  if (convertType == "TableToExcel" && FDictionary && !FDictionary->GetCurrentTable().empty())
    if (auto* convert = dynamic_cast<TConvertWizard*>(wizard.get())) convert->ChooseSourceItem(FDictionary->GetCurrentTable());
  TShellSeams::Need(TShellSeams::RunWizard, "The export wizard")(*wizard);
  // Brings the window back to the front once the wizard is done, as another window may have come
  // before it meanwhile.
  raise();
  activateWindow();
}

// Takes the same path as NewExport, but the caller gives all three types and the wizard goes to
// LoadSessionFile with the file. The types must fit together: the callers below pass what
// NewExport's split would give, for example TableSetToExcel with TableSet and Excel.
void TMainForm::OpenSession(const std::string& fileName, const std::string& convertType,
                            const std::string& sourceType, const std::string& destType) {
  TConvertTypeOptions options;
  options.ConvertType = convertType;
  options.SourceType = sourceType;
  options.DestType = destType;
  if (!ConvertSessionObjectFactory) throw Exception("TConvertApp not create.");
  std::unique_ptr<TObject> wizard = ConvertSessionObjectFactory->NewWizard(options);
  TShellSeams::Need(TShellSeams::LoadSessionFile, "The export wizard")(*wizard, fileName);
  raise();
  activateWindow();
}

void TMainForm::OpenTableToExcelSession(const std::string& f) { OpenSession(f, "TableToExcel", "Table", "Excel"); }
void TMainForm::OpenQueryToExcelSession(const std::string& f) { OpenSession(f, "QueryToExcel", "Query", "Excel"); }
void TMainForm::OpenTablesToExcelSession(const std::string& f) {
  OpenSession(f, "TableSetToExcelSet", "TableSet", "ExcelSet");
}
void TMainForm::OpenSimilarTablesToExcelSession(const std::string& f) {
  OpenSession(f, "TableSetToExcel", "TableSet", "Excel");
}

std::string TMainForm::ChooseFile(const std::string& defaultExt, const std::string& filter) {
  // An unset chooser gives an empty name, the same as a cancelled dialog.
  return FileChooser ? FileChooser(defaultExt, filter) : std::string();
}

// The extension only filters the dialog. Which wizard opens follows from the action chosen, not
// from the file, and the same holds for the three choosers below.
void TMainForm::ChooseTableToExcelSession() {
  const std::string f = ChooseFile("uld", "Export Table Session File (*.uld)|*.uld");
  if (!f.empty()) OpenTableToExcelSession(f);
}
void TMainForm::ChooseQueryToExcelSession() {
  const std::string f = ChooseFile("ulq", "Export Qeury Session File (*.ulq)|*.ulq");
  if (!f.empty()) OpenQueryToExcelSession(f);
}
void TMainForm::ChooseTablesToExcelSession() {
  const std::string f = ChooseFile("ula", "Export All Tables Session File (*.ula)|*.ula");
  if (!f.empty()) OpenTablesToExcelSession(f);
}
void TMainForm::ChooseSimilarTablesToExcelSession() {
  const std::string f = ChooseFile("uls", "Export Similar Tables Session File (*.uls)|*.uls");
  if (!f.empty()) OpenSimilarTablesToExcelSession(f);
}

void TMainForm::ViewSqlData(const std::string& sql) { FFormManager->RunSql("", sql); }

void TMainForm::OpenSqlFile(const std::string& fileName) { FFormManager->OpenSqlFile("", fileName); }

// Takes the name selected in the tree, lets the dictionary build the SELECT for it in the current
// schema, and runs that in an SQL window.
void TMainForm::ViewTableData() {
  const std::string name = FObjectView->SelectedObject();
  if (name.empty()) {
    TUIDialogs::ShowMessage("Please select a table or view.");
    return;
  }
  // Still null before the first logon, when there is nothing to build the statement with.
  if (!FDictionary) return;
  FFormManager->RunSql("", FDictionary->GetSelectSql(FObjectView->CurrentSchema(), name));
}

void TMainForm::ShowDBInfo() {
  TDBInfoDlg dlg(this);
  dlg.exec();
}
