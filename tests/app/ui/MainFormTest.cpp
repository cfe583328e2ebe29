#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "DBTestSupport.h"
#include "ProcessPause.h"
#include "ShellTestSupport.h"
#include "UConvertSessionUIFactory.h"
#include "UConvertTypeOptions.h"
#include "UCoreHooks.h"
#include "UDBDictionary.h"
#include "UDB2DBLogonOption.h"
#include "UDBFacade.h"
#include "UDBInfoDlg.h"
#include "UDBLogon.h"
#include "UDBObjectView.h"
#include "UDBQuery.h"
#include "UDialogFactory.h"
#include "UFormManager.h"
#include "UMainForm.h"
#include "UMDIPager.h"
#include "UServerWaits.h"
#include "OdbcQuery.h"
#include "OdbcStatement.h"
#include <sqlext.h>
#include "URegistryUtil.h"
#include "UShellSeams.h"
#include "UStrovix.h"
#include "UAppRegistration.h"
#include "UWizardRegistration.h"
#include "USystemUtil.h"
#include "MruList.h"
#include "UStartTaskDlg.h"
#include "USqlToolsRegistration.h"

namespace {
// A wizard as the session object factory makes it, remembering its type.
class TFakeWizard : public TObject {
public:
  explicit TFakeWizard(const TConvertTypeOptions& o) : ConvertType(o.ConvertType), SourceType(o.SourceType), DestType(o.DestType) {}
  std::string ConvertType, SourceType, DestType;
};

// An SQL window that keeps what it was asked to do.
class TFakeSqlWindow : public TSqlWindow {
public:
  explicit TFakeSqlWindow(std::vector<std::string>& log) : FLog(log), FWidget(new QWidget()) {}
  QWidget* Widget() override { return FWidget; }
  void SetDBObjectFactory(TDBObjectFactory* f) override { FLog.push_back(f ? "bound" : "unbound"); }
  void LoadFromFile(const std::string& f) override { FLog.push_back("load " + f); }
  void RunSql(const std::string& sql) override { FLog.push_back("run " + sql); }

private:
  std::vector<std::string>& FLog;
  QWidget* FWidget;
};

void FillLogon(QWidget* dialog) {
  Child<QComboBox>(dialog, "edtServer")->setEditText(QString::fromStdString(Env("STROVIX_TEST_DB2_DATABASE")));
  Child<QLineEdit>(dialog, "edtHostname")->setText(QString::fromStdString(Env("STROVIX_TEST_DB2_HOST")));
  Child<QSpinBox>(dialog, "edtPort")->setValue(std::atoi(Env("STROVIX_TEST_DB2_PORT").c_str()));
  Child<QLineEdit>(dialog, "edtUsername")->setText(QString::fromStdString(Env("STROVIX_TEST_DB2_USER")));
  Child<QLineEdit>(dialog, "edtPassword")->setText(QString::fromStdString(Env("STROVIX_TEST_DB2_PASSWORD")));
  Child<QPushButton>(dialog, "btnConnect")->click();
}

std::vector<std::string> ChildTexts(QTreeWidgetItem* node) {
  std::vector<std::string> texts;
  if (node)
    for (int i = 0; i < node->childCount(); ++i) texts.push_back(node->child(i)->text(0).toStdString());
  return texts;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

const char* DBActions[] = {"actLogoff",
                           "actTableToExcel",
                           "actQueryToExcel",
                           "actTablesToExcel",
                           "actSimilarTablesToExcel",
                           "actTableToExcelSession",
                           "actQueryToExcelSession",
                           "actTablesToExcelSession",
                           "actSimilarTablesToExcelSession",
                           "actQuery",
                           "actOpenSql",
                           "actCreateBatchFile"};

class MainForm : public ::testing::Test {
protected:
  void SetUp() override {
    App = TStrovix::Instance("/usr/bin/strovix", {});
    ASSERT_NE(App, nullptr);
    for (const char* name : {"T1To1Wizard", "TNTo1Wizard", "TNToNWizard"})
      TConvertSessionUIFactory::RegisterFrameworkClass(name, [](const TConvertSessionUIFactory::TFrameworkArgs& a) {
        return std::unique_ptr<TObject>(new TFakeWizard(*a.Options));
      });
    TShellSeams::RunWizard = [this](TObject& w) { Wizards.push_back(dynamic_cast<TFakeWizard&>(w)); };
    TShellSeams::LoadSessionFile = [this](TObject& w, const std::string& f) {
      Wizards.push_back(dynamic_cast<TFakeWizard&>(w));
      Sessions.push_back(f);
    };
    TShellSeams::NewSqlWindow = [this] { return std::make_unique<TFakeSqlWindow>(SqlLog); };
    TShowLaunch::Value = true;
    Form = std::make_unique<TMainForm>();
  }
  void TearDown() override {
    Form.reset();
    FlushDeletes();
    // The program's own wizards again, for the tests that follow.
    RegisterWizardClasses();
    TShellSeams::NewSqlWindow = nullptr;
    RegisterAppClasses(); // the program's own wizard seams again
    TStrovix::Free();
  }
  // Logs on through the dialog as the first show does; the start dialog, when
  // it comes, is closed and counted.
  void LogonAtFirstShow() {
    WhenModal("TDB2LogonForm", [](QWidget* d) { FillLogon(d); });
    WhenModal("TStartTaskDlg", [this](QWidget* d) {
      ++StartDialogs;
      Child<QPushButton>(d, "btnClose")->click();
    });
    Form->FirstShow();
  }

  TStrovix* App = nullptr;
  std::unique_ptr<TMainForm> Form;
  std::vector<TFakeWizard> Wizards;
  std::vector<std::string> Sessions;
  std::vector<std::string> SqlLog;
  int StartDialogs = 0;
};
} // namespace

TEST_F(MainForm, CancellingTheFirstLogonLeavesOnlyLogonAndExit) {
  bool asked = false;
  WhenModal("TDB2LogonForm", [&](QWidget* d) {
    asked = true;
    static_cast<QDialog*>(d)->reject();
  });
  Form->FirstShow();
  EXPECT_TRUE(asked);
  EXPECT_EQ(Form->windowTitle().toStdString(), "Strovix");
  EXPECT_TRUE(Form->actLogon->isEnabled());
  EXPECT_TRUE(Form->actExit->isEnabled());
  for (const char* name : DBActions) EXPECT_FALSE(Form->Action(name)->isEnabled()) << name;
  for (QToolButton* b : {Form->btnExport, Form->btnOpenSession, Form->btnSelectTask}) EXPECT_FALSE(b->isEnabled());
  EXPECT_FALSE(Form->mniOpenSession->isEnabled());
  EXPECT_EQ(Form->mniAbout->text().toStdString(), "About Strovix");
  EXPECT_FALSE(Form->Facade().IsConnected());
  TDBInfoDlg info;
  EXPECT_EQ(info.InfoText(), ""); // no connection, no lines
}

TEST_F(MainForm, ExportActionsBuildTheirConvertTypes) {
  const struct {
    QAction* action;
    const char *convertType, *source, *dest;
  } cases[] = {
      {Form->actTableToExcel, "TableToExcel", "Table", "Excel"},
      {Form->actQueryToExcel, "QueryToExcel", "Query", "Excel"},
      {Form->actTablesToExcel, "TableSetToExcelSet", "TableSet", "ExcelSet"},
      {Form->actSimilarTablesToExcel, "TableSetToExcel", "TableSet", "Excel"},
  };
  for (const auto& c : cases) {
    Wizards.clear();
    c.action->setEnabled(true);
    c.action->trigger();
    ASSERT_EQ(Wizards.size(), 1u) << c.convertType;
    EXPECT_EQ(Wizards[0].ConvertType, c.convertType);
    EXPECT_EQ(Wizards[0].SourceType, c.source);
    EXPECT_EQ(Wizards[0].DestType, c.dest);
  }
}

TEST_F(MainForm, SessionActionsChooseAFileOfTheirKindAndLoadIt) {
  std::vector<std::pair<std::string, std::string>> asked;
  TMainForm::FileChooser = [&](const std::string& ext, const std::string& filter) {
    asked.emplace_back(ext, filter);
    return ext == "ula" ? std::string() : "/s/x." + ext; // the tables session is cancelled
  };
  for (QAction* a : {Form->actTableToExcelSession, Form->actQueryToExcelSession, Form->actTablesToExcelSession,
                     Form->actSimilarTablesToExcelSession}) {
    a->setEnabled(true);
    a->trigger();
  }
  TMainForm::FileChooser = nullptr;
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[1], std::make_pair(std::string("ulq"), std::string("Export Qeury Session File (*.ulq)|*.ulq")));
  EXPECT_EQ(Sessions, (std::vector<std::string>{"/s/x.uld", "/s/x.ulq", "/s/x.uls"}));
  ASSERT_EQ(Wizards.size(), 3u);
  EXPECT_EQ(Wizards[2].ConvertType, "TableSetToExcel");
  EXPECT_EQ(Wizards[2].SourceType, "TableSet");
  Form->OpenTablesToExcelSession("/s/all.ula");
  EXPECT_EQ(Wizards.back().DestType, "ExcelSet");
}

TEST_F(MainForm, LogsOnListsTheTreeViewsDataDropsATableAndLogsOff) {
  REQUIRE_STANDIN();
  LogonAtFirstShow();
  ASSERT_TRUE(Form->Facade().IsConnected());
  EXPECT_EQ(StartDialogs, 1);
  for (const char* name : DBActions) EXPECT_TRUE(Form->Action(name)->isEnabled()) << name;
  EXPECT_FALSE(Form->actLogon->isEnabled());
  EXPECT_TRUE(Form->btnSelectTask->isEnabled());
  EXPECT_EQ(Form->windowTitle().toStdString(), "Strovix -- " + Form->Facade().GetDescription());

  {
    TDBInfoDlg info;
    EXPECT_EQ(info.InfoText().rfind("[Source DB]\nDB Type: DB2\nVersion: ", 0), 0u) << info.InfoText();
  }

  // The schemas, then one schema's tables and views.
  std::vector<std::string> schemas;
  for (int i = 0; i < Form->cbbSchema->count(); ++i) schemas.push_back(Form->cbbSchema->itemText(i).toStdString());
  EXPECT_TRUE(Has(schemas, "DB2INST1"));
  EXPECT_TRUE(Has(schemas, "SALES"));
  TDBObjectView& view = Form->ObjectView();
  // A schema change renames the root and reloads both folders.
  Form->cbbSchema->setCurrentText("SALES");
  EXPECT_EQ(Form->tvDB->topLevelItem(0)->text(0).toStdString(), "SALES");
  EXPECT_EQ(ChildTexts(view.FolderNode("Tables")), std::vector<std::string>{"REGION"});
  EXPECT_EQ(App->SourceFactory()->GetDBDictionary()->GetPresetSchema(), "SALES");
  Form->cbbSchema->setCurrentText("DB2INST1");
  EXPECT_EQ(Form->tvDB->topLevelItem(0)->text(0).toStdString(), "DB2INST1");
  EXPECT_TRUE(Has(ChildTexts(view.FolderNode("Tables")), "EMPLOYEE"));
  EXPECT_TRUE(Has(ChildTexts(view.FolderNode("Views")), "EMP_VIEW"));
  EXPECT_FALSE(Has(ChildTexts(view.FolderNode("Tables")), "EMP_VIEW"));

  // A view: data yes, drop and structure no.
  QTreeWidgetItem* viewNode = view.FolderNode("Views")->child(0);
  Form->tvDB->setCurrentItem(viewNode);
  EXPECT_EQ(view.SelectedTable(), "");
  EXPECT_EQ(view.SelectedObject(), viewNode->text(0).toStdString());
  EXPECT_FALSE(view.PopupItem(2)->isEnabled());
  EXPECT_FALSE(view.PopupItem(3)->isEnabled());
  view.PopupItem(4)->trigger();
  ASSERT_FALSE(SqlLog.empty());
  EXPECT_EQ(SqlLog.back().rfind("run ", 0), 0u);
  EXPECT_NE(SqlLog.back().find("EMP_VIEW"), std::string::npos);
  EXPECT_EQ(Form->pgcChild->count(), 1);
  EXPECT_EQ(Form->pgcChild->tabText(0).toStdString(), SqlLog.back().substr(4));

  // The folder node is no object.
  {
    TMessageLog messages;
    Form->tvDB->setCurrentItem(view.FolderNode("Tables"));
    Form->ViewTableData();
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"Please select a table or view."});
  }

  // A scratch table is dropped after confirmation and leaves the tree.
  {
    TDBQuery q(App->SourceFactory()->GetConnection());
    q.SQL = "create table \"DB2INST1\".\"SHELL_SCRATCH\" (\"A\" integer)";
    q.ExecSQL();
  }
  view.Refresh();
  QTreeWidgetItem* scratch = nullptr;
  QTreeWidgetItem* tables = view.FolderNode("Tables");
  for (int i = 0; i < tables->childCount(); ++i)
    if (tables->child(i)->text(0) == "SHELL_SCRATCH") scratch = tables->child(i);
  ASSERT_NE(scratch, nullptr);
  Form->tvDB->setCurrentItem(scratch);
  EXPECT_TRUE(view.PopupItem(2)->isEnabled());
  {
    TMessageLog cancel(TUIDialogs::maCancel);
    view.PopupItem(2)->trigger();
    EXPECT_EQ(cancel.Texts, std::vector<std::string>{"Drop table SHELL_SCRATCH?"});
  }
  EXPECT_TRUE(Has(ChildTexts(view.FolderNode("Tables")), "SHELL_SCRATCH"));
  {
    TMessageLog ok(TUIDialogs::maOk);
    view.PopupItem(2)->trigger();
  }
  EXPECT_FALSE(Has(ChildTexts(view.FolderNode("Tables")), "SHELL_SCRATCH"));

  // Logoff: everything off again, the SQL windows closed.
  Form->actLogoff->trigger();
  FlushDeletes();
  EXPECT_EQ(Form->windowTitle().toStdString(), "Strovix -- Not Logged On");
  for (const char* name : DBActions) EXPECT_FALSE(Form->Action(name)->isEnabled()) << name;
  EXPECT_EQ(Form->pgcChild->count(), 0);
  EXPECT_EQ(Form->FormManager().WindowCount(), 0);
  EXPECT_EQ(Form->tvDB->topLevelItemCount(), 0);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(view.PopupItem(i)->isEnabled());

  // Logging on again shows no second start dialog and adds no second set of pop-up entries.
  WhenModal("TDB2LogonForm", [](QWidget* d) { FillLogon(d); });
  Form->actLogon->trigger();
  ASSERT_TRUE(Form->Facade().IsConnected());
  Form->FirstShow();
  EXPECT_EQ(StartDialogs, 1);
  int refreshes = 0;
  for (QAction* a : Form->pmTree->actions()) refreshes += a->text() == "Refresh";
  EXPECT_EQ(refreshes, 1);
  Form->Facade().Logoff();
}

TEST_F(MainForm, TheTreeShowsAndDropsATableNamedLikeAScriptAsThatTableAlone) {
  REQUIRE_STANDIN();
  TDBConnection connection;
  SetStandinFields(connection);
  connection.ProviderName = "DB2";
  connection.Open();
  THostileNames names(connection);
  LogonAtFirstShow();
  ASSERT_TRUE(Form->Facade().IsConnected());
  Form->cbbSchema->setCurrentText("SHARED");
  TDBObjectView& view = Form->ObjectView();
  QTreeWidgetItem* hostile = nullptr;
  QTreeWidgetItem* tables = view.FolderNode("Tables");
  for (int i = 0; i < tables->childCount(); ++i)
    if (tables->child(i)->text(0).toStdString() == THostileNames::Table) hostile = tables->child(i);
  ASSERT_NE(hostile, nullptr) << "the table is listed under its own name";
  Form->tvDB->setCurrentItem(hostile);
  EXPECT_EQ(view.SelectedTable(), THostileNames::Table);

  // View Data: the SQL window gets one statement naming that table.
  view.PopupItem(4)->trigger();
  ASSERT_FALSE(SqlLog.empty());
  EXPECT_EQ(SqlLog.back(), "run select * from \"SHARED\"." + THostileNames::Quoted(THostileNames::Table));

  {
    TMessageLog ok(TUIDialogs::maOk);
    view.PopupItem(2)->trigger();
    EXPECT_EQ(ok.Texts, std::vector<std::string>{"Drop table " + THostileNames::Table + "?"});
  }
  EXPECT_FALSE(names.Exists("SHARED", THostileNames::Table));
  EXPECT_TRUE(names.Exists("SHARED", "t"));
  EXPECT_EQ(names.VictimRows(), "1\n2\n3\n");
  EXPECT_EQ(ChildTexts(view.FolderNode("Tables")), std::vector<std::string>{"t"});
  Form->Facade().Logoff();
}

TEST_F(MainForm, TheViewDataHookOpensAnSqlWindowThatRunsTheText) {
  ASSERT_TRUE(TCoreHooks::ViewSqlData);
  TCoreHooks::CallViewSqlData("select 1 from sysibm.sysdummy1");
  EXPECT_EQ(SqlLog, (std::vector<std::string>{"bound", "run select 1 from sysibm.sysdummy1"}));
  Form->actQuery->setEnabled(true);
  Form->actQuery->trigger();
  EXPECT_EQ(Form->pgcChild->tabText(1).toStdString(), "Query");
  Form->OpenSqlFile("/tmp/scripts/monthly.sql");
  EXPECT_EQ(Form->pgcChild->tabText(2).toStdString(), "monthly.sql");
  EXPECT_EQ(SqlLog.back(), "load /tmp/scripts/monthly.sql");
  // Further empty SQL windows are told apart by a number.
  Form->actQuery->trigger();
  Form->actQuery->trigger();
  EXPECT_EQ(Form->pgcChild->tabText(3).toStdString(), "Query 2");
  EXPECT_EQ(Form->pgcChild->tabText(4).toStdString(), "Query 3");
}

// A maximised SQL window names itself in the main window's title as its tab
// does, and puts no window-menu icon (the toolkit's logo) into the menu bar.
TEST_F(MainForm, AMaximisedSqlWindowShowsItsNameAndNoMenuIcon) {
  Form->show();
  Form->actQuery->setEnabled(true);
  Form->actQuery->trigger();
  QMdiSubWindow* sub = Form->mdiArea->activeSubWindow();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isMaximized());
  EXPECT_EQ(sub->windowTitle().toStdString(), "Query");
  const std::string title = Form->windowTitle().toStdString();
  EXPECT_NE(title.find("[Query]"), std::string::npos) << title;
  QWidget* corner = Form->menuBar()->cornerWidget(Qt::TopLeftCorner);
  EXPECT_TRUE(corner == nullptr || !corner->isVisible()) << "an icon at the left of the menu bar";
}

TEST_F(MainForm, AMissingToolIsReportedByName) {
  TEventErrors errors;
  Form->actCreateBatchFile->setEnabled(true);
  Form->actCreateBatchFile->trigger();
  ASSERT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(errors.Messages[0], "The batch-file dialog is not available in this build.");
}

TEST(StartDialogSetting, NotShowLaunchIsReadLenientlyAndWrittenAsNumbers) {
  const char* key = "Software\\Korvali\\Strovix";
  const struct {
    const char* stored;
    bool show;
  } cases[] = {{"-1", false}, {"True", false}, {"true", false}, {"0", true}, {"False", true}, {"maybe", true}, {"", true}};
  for (const auto& c : cases) {
    URegUtil::WriteString(key, "NotShowLaunch", c.stored);
    TShowLaunch::Load();
    EXPECT_EQ(TShowLaunch::Value, c.show) << c.stored;
  }
  TShowLaunch::Value = false;
  TShowLaunch::Save();
  EXPECT_EQ(URegUtil::ReadString(key, "NotShowLaunch"), "-1");
  TShowLaunch::Value = true;
  TShowLaunch::Save();
  EXPECT_EQ(URegUtil::ReadString(key, "NotShowLaunch"), "0");
}

TEST_F(MainForm, StartDialogListsRecentSessionsAndStoresItsSetting) {
  TMruList recent;
  recent.SetSubKey("Software\\Korvali\\Strovix\\QuerySessions");
  recent.AddString("/s/older.ulq");
  recent.AddString("/s/newest.ulq");
  TStartTaskDlg dlg(*Form);
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Start a task - Strovix");
  EXPECT_FALSE(dlg.chkNotShow->isChecked());
  QMenu* queries = dlg.SessionButton(1)->menu();
  ASSERT_EQ(queries->actions().size(), 2);
  EXPECT_EQ(queries->actions()[0]->text().toStdString(), "/s/newest.ulq");
  EXPECT_TRUE(dlg.SessionButton(2)->menu()->actions().isEmpty());
  queries->actions()[1]->trigger();
  ASSERT_EQ(Sessions, std::vector<std::string>{"/s/older.ulq"});
  EXPECT_EQ(Wizards.back().ConvertType, "QueryToExcel");

  // The arrow button's own click chooses a file, whatever the list holds.
  std::string askedExt;
  TMainForm::FileChooser = [&](const std::string& ext, const std::string&) {
    askedExt = ext;
    return std::string();
  };
  dlg.SessionButton(2)->click();
  TMainForm::FileChooser = nullptr;
  EXPECT_EQ(askedExt, "ula");

  dlg.chkNotShow->click();
  EXPECT_FALSE(TShowLaunch::Value);
  EXPECT_EQ(URegUtil::ReadString("Software\\Korvali\\Strovix", "NotShowLaunch"), "-1");
  dlg.chkNotShow->click();
  EXPECT_EQ(URegUtil::ReadString("Software\\Korvali\\Strovix", "NotShowLaunch"), "0");

  // A new export from the dialog runs whatever the actions' state.
  Form->DisableDBActions();
  dlg.NewExport(3);
  EXPECT_EQ(Wizards.back().ConvertType, "TableSetToExcel");
}

TEST_F(MainForm, HelpEntriesOpenTheFilesTheProgramWrites) {
  // An opener that notes what it was asked to open.
  const std::string dir = MakeTestDir("opener");
  const std::string script = dir + "/opener.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << dir << "/opened.txt'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string opener = TUIDialogs::Opener;
  TUIDialogs::Opener = script;
  for (const char* name : {"mniOpenExceptionFile", "mniContent", "mniSupportEmail"}) Form->Action(name)->trigger();
  TUIDialogs::Opener = opener;
  std::string opened;
  for (int i = 0; i < 200 && std::count(opened.begin(), opened.end(), '\n') < 3; ++i) {
    QThread::msleep(10);
    opened = ReadWholeFile(dir + "/opened.txt");
  }
  std::istringstream lines(opened);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 3u) << opened;
  // The exception log the window road writes, under the program's one folder.
  EXPECT_TRUE(Has(got, USystemUtil::GetAppDataFolder() + "/Strovix/exception.log"));
  EXPECT_TRUE(Has(got, "mailto:support@korvali.com"));
  EXPECT_EQ(std::count_if(got.begin(), got.end(),
                          [](const std::string& s) { return s.find("/help/index.html") != std::string::npos; }),
            1);
}

// Help > Content with no program to open files: a plain message, not the
// exception report.
TEST_F(MainForm, HelpContentWithNoOpenerSaysSoWithoutTheExceptionReport) {
  const std::string opener = TUIDialogs::Opener;
  TUIDialogs::Opener = "/nonexistent/xdg-open";
  TEventErrors errors;
  TMessageLog messages;
  Form->Action("mniContent")->trigger();
  TUIDialogs::Opener = opener;
  EXPECT_TRUE(errors.Messages.empty()) << errors.Messages.front();
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0].rfind("No program to open \"", 0), 0u) << messages.Texts[0];
  EXPECT_NE(messages.Texts[0].find("/help/index.html\" was found"), std::string::npos) << messages.Texts[0];
}

// The wizards as the program makes them: each export action opens its
// wizard's first page modally, and Cancel ends it.
TEST(MainFormWizards, EachExportActionOpensItsWizard) {
  REQUIRE_STANDIN();
  TStrovix* app = TStrovix::Instance("/usr/bin/strovix", {});
  ASSERT_NE(app, nullptr);
  auto* option = dynamic_cast<TDB2DBLogonOption*>(app->SourceFactory()->GetDBLogon()->GetLogonOption());
  SetStandinOption(*option);
  option->ApplyToConnection(*app->SourceFactory()->GetConnection());
  app->SourceFactory()->GetConnection()->Open();
  {
    TMainForm form;
    form.AfterLogon();
    for (QAction* action : {form.actTableToExcel, form.actQueryToExcel, form.actTablesToExcel,
                            form.actSimilarTablesToExcel}) {
      TEventErrors errors;
      std::string page;
      WhenModal("", [&](QWidget* dialog) {
        page = dialog->windowTitle().toStdString();
        if (auto* cancel = dialog->findChild<QPushButton*>("btnCancel")) cancel->click();
        else static_cast<QDialog*>(dialog)->reject();
      });
      action->trigger();
      EXPECT_TRUE(errors.Messages.empty()) << action->text().toStdString() << ": " << errors.Messages[0];
      EXPECT_FALSE(page.empty()) << action->text().toStdString();
    }
  }
  TStrovix::Free();
}

// Logoff, Exit and the main window closed while an SQL window waits for a
// slow statement of many rows:
// at the count beside it (every row sleeps, in the statement and in its
// count; the statement's first rows are read and its cursor open) or at the
// rows its grid reads ahead (the first rows come at once, the later ones
// sleep). Each action returns long before the server would have ended
// the statement, nothing of it is left on the server, and the window is closed.
// Also with the server silenced at that moment (its process stopped, as a
// server or network that no longer answers): the action ends within a few
// seconds all the same, the window's event loop runs meanwhile, and once the
// server answers again nothing of the statement is left. (The stand-in's
// driver cannot cancel a fetch under way: the read-ahead's call is given up,
// and its block ends on the server before its thread closes the session.)
// Closing the SQL window alone ends its statement as well: no block is
// fetched after the one under way, and the session stays; the window paints
// meanwhile. The same holds for a result shown and idle (its first rows
// read, its read-ahead full, its cursor open) when the server is silenced:
// Logoff, Exit, the main window's close and the SQL window's close each end
// within seconds with the event loop running.
TEST_F(MainForm, LogoffExitAndClosingEndTheSlowStatementOfAnSqlWindow) {
  REQUIRE_STANDIN();
  using Clock = std::chrono::steady_clock;
  RegisterSqlTools();
  const std::string mark = "slow_" + std::to_string(getpid());
  // About 100 seconds on the server.
  const std::string everyRow =
      "select g as \"" + mark + "\", pg_sleep(0.05) from generate_series(1, 2000) g";
  // A script's last statement is shown without a count, which would sleep in
  // every row before the grid showed any.
  const std::string laterRows = "values (1);\nselect g as \"" + mark +
                                "\", pg_sleep(case when g > 300 then 0.05 else 0 end) from generate_series(1, 2000) g";
  const auto logoff = [&] { Form->actLogoff->trigger(); };
  const auto exit = [&] { Form->actExit->trigger(); };
  const auto close = [&] { Form->close(); };
  // Every row at once: the grid's read-ahead fills its ring and waits.
  const std::string manyRows = "select g as \"" + mark + "\", 'row ' || g from generate_series(1, 100000) g";
  const auto closeSqlWindow = [&] {
    const QList<QMdiSubWindow*> windows = Form->mdiArea->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    windows.front()->close();
    FlushDeletes();
  };
  // When the action comes: once the count runs, once the window's
  // connection sleeps, or once the run has returned and the server works on
  // nothing of the statement.
  enum TMoment { mCount, mSleeping, mIdle };
  const struct {
    const char* Name;
    std::string Sql;
    TMoment Moment;
    std::function<void()> Action;
    bool Silenced = false; // the server stops answering at that moment
    bool LogsOff = true;   // else only the SQL window closes
  } cases[] = {
      {"at the rows read ahead, the SQL window closed", laterRows, mSleeping, closeSqlWindow, false, false},
      {"at the count, Logoff", everyRow, mCount, logoff},
      {"at the count, Exit", everyRow, mCount, exit},
      {"at the count, the window closed", everyRow, mCount, close},
      {"at the rows read ahead, Logoff", laterRows, mSleeping, logoff},
      {"at the rows read ahead, Exit", laterRows, mSleeping, exit},
      {"at the count, the server silenced, Logoff", everyRow, mCount, logoff, true},
      {"at the rows read ahead, the server silenced, Logoff", laterRows, mSleeping, logoff, true},
      {"at the rows read ahead, the server silenced, Exit", laterRows, mSleeping, exit, true},
      {"at the rows read ahead, the server silenced, the window closed", laterRows, mSleeping, close, true},
      {"an idle result, the server silenced, Logoff", manyRows, mIdle, logoff, true},
      {"an idle result, the server silenced, Exit", manyRows, mIdle, exit, true},
      {"an idle result, the server silenced, the window closed", manyRows, mIdle, close, true},
      // Last: the session stays, and its connection serves nothing until the
      // statement given up has returned.
      {"an idle result, the server silenced, the SQL window closed", manyRows, mIdle, closeSqlWindow, true, false},
  };
  TActiveStatements running;
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (first) {
      LogonAtFirstShow();
      first = false;
    } else if (!Form->Facade().IsConnected()) {
      WhenModal("TDB2LogonForm", [](QWidget* d) { FillLogon(d); });
      Form->actLogon->trigger();
    }
    ASSERT_TRUE(Form->Facade().IsConnected());
    TSleepWatch watch(*Form->Facade().Factory()->GetConnection());
    std::unique_ptr<TProcessPause> silenced;
    bool triggered = false;
    Clock::time_point at;
    Clock::duration took{};
    // The window's event loop: a timer's ticks while the action runs.
    int ticks = 0, ticksDuring = -1;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout, [&] { ++ticks; });
    ping.start(50);
    const auto trigger = [&] {
      triggered = true;
      if (c.Silenced) silenced = std::make_unique<TProcessPause>(watch.Backend());
      at = Clock::now();
      const int before = ticks;
      c.Action();
      took = Clock::now() - at;
      ticksDuring = ticks - before;
    };
    bool returned = false;
    const auto moment = [&] {
      switch (c.Moment) {
      case mCount: return running("%count(*) from (%" + mark + "%") != "0\n";
      case mSleeping: return watch.Sleeping();
      case mIdle: return returned && running("%" + mark + "%") == "0\n";
      }
      return false;
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!triggered && moment()) trigger();
    });
    poll.start(20);
    Form->ViewSqlData(c.Sql);
    returned = true;
    // The rows read ahead: the run has returned with the first rows shown.
    for (const auto until = Clock::now() + std::chrono::seconds(60); !triggered && Clock::now() < until;) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
    poll.stop();
    const auto ended = Clock::now();
    ASSERT_TRUE(triggered) << "the statement never slept";
    EXPECT_LT(ended - at, std::chrono::seconds(30));
    EXPECT_EQ(Form->Facade().IsConnected(), !c.LogsOff);
    if (!c.LogsOff) {
      // The fetch under way ends with its block (the stand-in's driver does
      // not cancel it); none follows.
      EXPECT_LT(took, std::chrono::seconds(10));
      // The fetch under way held the close for a while: the window painted meanwhile.
      if (took > std::chrono::seconds(2)) {
        EXPECT_GT(ticksDuring, 10) << "the window did not answer while the SQL window closed";
      }
      for (const auto until = Clock::now() + std::chrono::seconds(10);
           running("%" + mark + "%") != "0\n" && Clock::now() < until;)
        QThread::msleep(50);
      EXPECT_EQ(running("%" + mark + "%"), "0\n");
      QThread::msleep(3000);
    }
    if (silenced) {
      ASSERT_TRUE(silenced->Stopped());
      // Given up a few seconds after the cancel, against for ever.
      EXPECT_LT(took, std::chrono::seconds(10));
      EXPECT_GT(ticksDuring, 10) << "the window did not answer while it waited";
      silenced->Resume();
      for (const auto until = Clock::now() + std::chrono::seconds(30);
           running("%" + mark + "%") != "0\n" && Clock::now() < until;)
        QThread::msleep(50);
    }
    EXPECT_EQ(running("%" + mark + "%"), "0\n");
    FlushDeletes();
    QApplication::processEvents();
    EXPECT_EQ(Form->FormManager().WindowCount(), 0);
  }
}

// The window's one wait policy on its logon's connection: with the server
// stopped, a grid edit's prepared execution and a commit (calls that no window
// gave a way out of their own) keep the window's event loop running, a dialog
// says that the program waits for the database server, and its Stop (or its
// close box) ends the wait within seconds, with the error that names the
// server. Once the server answers again the connection serves.
TEST_F(MainForm, TheWindowsWaitForTheServerAnswersAndItsStopEndsTheWait) {
  REQUIRE_STANDIN();
  using Clock = std::chrono::steady_clock;
  LogonAtFirstShow();
  ASSERT_TRUE(Form->Facade().IsConnected());
  TDBConnection& connection = *Form->Facade().Factory()->GetConnection();
  const struct {
    const char* Name;
    bool Commit;   // else a grid edit's prepared execution
    bool CloseBox; // else the dialog's Stop button
  } cases[] = {
      {"a grid edit, Stop", false, false},
      {"a commit, the close box", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSleepWatch watch(connection);
    TOdbcStatement edit(&connection.Odbc());
    edit.Prepare("select cast(? as integer)", {SQL_INTEGER});
    edit.SetValue(0, 0, "1");
    if (c.Commit) {
      connection.StartTransaction();
      TOdbcQuery(&connection.Odbc()).Execute("select 1");
    }
    bool dialogSeen = false;
    std::string dialogText;
    WhenModal(UServerWaits::DialogName, [&](QWidget* d) {
      dialogSeen = true;
      if (auto* label = d->findChild<QLabel*>()) dialogText = label->text().toStdString();
      if (c.CloseBox) d->close();
      else if (auto* stop = d->findChild<QPushButton*>()) stop->click();
    });
    int ticks = 0;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout, [&] { ++ticks; });
    ping.start(50);
    std::string error = "(nothing raised)";
    TProcessPause silenced(watch.Backend());
    const Clock::time_point at = Clock::now();
    try {
      if (c.Commit) connection.Commit();
      else static_cast<void>(edit.Execute(1));
    } catch (const std::exception& e) {
      error = e.what();
    }
    const Clock::duration took = Clock::now() - at;
    ping.stop();
    silenced.Resume();
    EXPECT_TRUE(dialogSeen) << "no dialog said that the program waits";
    EXPECT_EQ(dialogText, UServerWaits::WaitingText);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_GT(ticks, 10) << "the window did not answer while it waited";
    EXPECT_NE(error.find("does not answer"), std::string::npos) << error;
    // The call given up returns once the server answers; the connection serves.
    for (const auto until = Clock::now() + std::chrono::seconds(30);
         TOdbcCall::StuckCalls() > 0 && Clock::now() < until;)
      QThread::msleep(50);
    FlushDeletes();
    if (connection.InTransaction()) connection.Rollback();
    EXPECT_EQ(QueryRows(&connection, "select 3"), "3\n");
  }
}
