// The SQL window (rows of the DB2 stand-in when its variables are set, the
// grid with a selected column; a script's messages), the batch-file dialog,
// the scheduled-task windows and the update dialog.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <cstdlib>

#include "UDB2DBLogonOption.h"
#include "UDBConnection.h"
#include "UDBLogon.h"
#include "UDBObjectFactory.h"
#include "UDBQuery.h"
#include "ULogonBatchFile.h"
#include "UNotifyUpdateDlg.h"
#include "UPanDBGrid.h"
#include "USqlForm.h"
#include "UTaskListForm.h"
#include "UTaskScheduler.h"
#include "WindowShots.h"

namespace {
// Makes the SQL, batch-file, task and update windows for the screenshot program, which finds them
// by name in ShotWindows(). A maker builds its window and returns it in a TShotWindow whose Keep
// owns it; work that needs a shown window waits in AfterShow. The SQL windows share one
// connection, opened by Standin() on first use, while NewStandin() opens a separate session.
// Without a connection the SQL windows still render, with a message in place of rows.
void StandinFields(TDB2DBLogonOption& o) {
  o.Database = Env("STROVIX_TEST_DB2_DATABASE");
  o.Hostname = Env("STROVIX_TEST_DB2_HOST");
  o.Port = Env("STROVIX_TEST_DB2_PORT");
  o.Username = Env("STROVIX_TEST_DB2_USER");
  o.Password = Env("STROVIX_TEST_DB2_PASSWORD");
  o.Protocol = "TCPIP";
}

// A DB2 factory logged on to the stand-in; null without it.
std::unique_ptr<TDBObjectFactory> NewStandin() {
  // The host variable alone decides whether a logon is tried; any other unset variable reaches the
  // option as an empty string.
  if (Env("STROVIX_TEST_DB2_HOST").empty()) return nullptr;
  auto f = std::make_unique<TDBObjectFactory>("DB2");
  auto* option = dynamic_cast<TDB2DBLogonOption*>(f->GetDBLogon()->GetLogonOption());
  if (!option) return nullptr;
  StandinFields(*option);
  try {
    // The option's fields have to be on the connection before Open uses them.
    option->ApplyToConnection(*f->GetConnection());
    f->GetConnection()->Open();
  } catch (const std::exception&) {
    // A failed logon gives the same null as an unset host, so callers have one case to handle.
    return nullptr;
  }
  return f;
}

// The one the windows are bound to.
TDBObjectFactory* Standin() {
  // The first call settles the result for the whole process: a null is kept too, so a failed logon
  // is not tried again for later windows.
  static std::unique_ptr<TDBObjectFactory> factory = NewStandin();
  return factory.get();
}

// The type behind Keep for every SQL window; the makers below cast back to it to reach the form.
struct TSqlShot {
  std::unique_ptr<TSqlForm> Form;
  QWidget* Widget() const { return Form->Widget(); }
};

TShotWindow SqlWindow(const std::string& sql, bool selectColumn) {
  auto shot = std::make_unique<TSqlShot>();
  shot->Form = std::make_unique<TSqlForm>();
  shot->Form->Widget()->resize(900, 620);
  // Taken before the shot is moved away. The form itself stays where it is on the heap, so the
  // pointer holds for as long as Keep does.
  TSqlForm* form = shot->Form.get();
  form->SetSqlText(sql);
  TShotWindow w = TShotWindow::Of(std::move(shot));
  w.AfterShow = [form, selectColumn] {
    if (TDBObjectFactory* factory = Standin()) {
      form->SetDBObjectFactory(factory);
      form->actRunSqlExecute();
      // The title click comes after the run, because it acts on the grid the result has filled.
      if (selectColumn) form->Grid().TitleClick(1);
    } else {
      form->Info().SetText("The DB2 stand-in is not running: no rows to show.");
    }
  };
  return w;
}

TShotWindow SqlWindowRows() {
  return SqlWindow("select \"ID\", \"NAME\", \"DEPT\", \"SALARY\", \"HIRED\", \"UPDATED\", \"STATUS\"\n"
                   "from \"DB2INST1\".\"EMPLOYEE\" order by \"ID\"",
                   true);
}

// A change the database refuses (NULL into a NOT NULL column): the row
// stays marked and the reason shows below the grid. Nothing is written.
TShotWindow SqlWindowRefusedRow() {
  TShotWindow w = SqlWindow("select \"ID\", \"NAME\", \"DEPT\", \"SALARY\", \"HIRED\", \"UPDATED\", \"STATUS\"\n"
                            "from \"DB2INST1\".\"EMPLOYEE\" order by \"ID\"",
                            false);
  // A copy of the hook, taken before it is replaced, so that the new one can run the query first.
  auto run = w.AfterShow;
  // Keep is a void pointer, so this cast is unchecked: it holds only while SqlWindow stores a
  // TSqlShot.
  TSqlForm* form = static_cast<TSqlShot*>(w.Keep.get())->Form.get();
  w.AfterShow = [run, form] {
    run();
    TPanDBGrid& grid = form->Grid();
    if (!grid.Model().CanModify()) return;
    // Model indexes count from 0, so this is a cell in the second row. It must be current before
    // the next call, which clears the current field.
    grid.View()->setCurrentIndex(grid.Model().index(1, 1));
    grid.SetCurrentFieldNull();
    grid.Post();
  };
  return w;
}

// The navigator's Refresh after the result's table was dropped: the window
// says why its rows are gone.
TShotWindow SqlWindowRefreshFailed() {
  // The process id keeps runs at the same time apart: process 4711 uses
  // "DB2INST1"."SHOT_GONE_4711".
  const std::string table = "\"DB2INST1\".\"SHOT_GONE_" + std::to_string(QCoreApplication::applicationPid()) + "\"";
  TShotWindow w = SqlWindow("select \"ID\", \"NAME\" from " + table, false);
  auto run = w.AfterShow;
  TSqlForm* form = static_cast<TSqlShot*>(w.Keep.get())->Form.get();
  // The table name is captured by value, since the hook runs after this function has returned.
  w.AfterShow = [run, form, table] {
    // Another session makes the table and drops it under the result.
    std::unique_ptr<TDBObjectFactory> other = NewStandin();
    if (!other) return run();
    const auto exec = [&](const std::string& sql) {
      TDBQuery q(other->GetConnection());
      q.SQL = sql;
      q.ExecSQL();
    };
    // The order makes the shot: the table must exist for the run to fetch rows, and be gone before
    // Refresh asks again.
    exec("create table " + table + " as select \"ID\", \"NAME\" from \"DB2INST1\".\"EMPLOYEE\"");
    run();
    exec("drop table " + table);
    if (auto* refresh = form->Widget()->findChild<QWidget*>("dbnvgr1")->findChild<QToolButton*>("nbRefresh"))
      refresh->click();
  };
  return w;
}

// The first update sets STATUS to its own value, so the row's data stays the same; the second
// names a missing table to bring an error into the messages.
TShotWindow SqlWindowScript() {
  return SqlWindow("DEFINE id = 1\nupdate \"DB2INST1\".\"EMPLOYEE\" set \"STATUS\" = \"STATUS\" where \"ID\" = &&id;\n"
                   "update \"DB2INST1\".\"NO_SUCH_TABLE\" set \"X\" = 1",
                   false);
}

// Tasks kept in memory, so the shot never reads the user's crontab.
class TShotScheduler : public TTaskScheduler {
public:
  std::vector<TScheduledTask> Tasks() override {
    // One task has the five cron fields (02:30, Monday to Friday) and the other a nickname, so the
    // list shows both forms.
    return {{"Orders nightly", "30 2 * * 1-5", "/home/anna/Documents/Strovix/orders.sh"},
            {"Weekly products", "@weekly", "/home/anna/Documents/Strovix/products.sh"}};
  }
  void AddTask(const TScheduledTask&) override {}
  bool DeleteTask(const std::string&) override { return false; }
};

// Static, so the scheduler outlives the windows that are given its address or a reference to it.
TShotScheduler& ShotScheduler() {
  static TShotScheduler scheduler;
  return scheduler;
}

// Logon stands before Dialog because members are destroyed in reverse order: the dialog, which is
// given a pointer to Logon, goes first.
struct TBatchShot {
  TDB2DBLogonOption Logon;
  std::unique_ptr<TLogonBatchFileCreateDlg> Dialog;
  QWidget* Widget() const { return Dialog->Widget(); }
};

TShotWindow BatchFileDialog() {
  auto shot = std::make_unique<TBatchShot>();
  shot->Logon.Database = "SAMPLE";
  shot->Logon.Hostname = "db2.example.org";
  shot->Logon.Port = "50000";
  shot->Logon.Username = "db2inst1";
  shot->Logon.Password = "secret";
  shot->Logon.Protocol = "TCPIP";
  shot->Logon.UseUnicode = "False";
  shot->Dialog = std::make_unique<TLogonBatchFileCreateDlg>();
  shot->Dialog->Options().SourceLogonOption = &shot->Logon;
  shot->Dialog->SetSessionFile("/home/anna/Documents/Strovix/orders.ulq");
  shot->Dialog->FillLabels();
  return TShotWindow::Of(std::move(shot));
}

TShotWindow TaskList() {
  auto list = std::make_unique<TTaskListForm>(&ShotScheduler());
  list->RefreshTasks();
  return TShotWindow::Of(std::move(list));
}

TShotWindow NewTask() {
  auto dialog = std::make_unique<TNewTaskDlg>(ShotScheduler());
  dialog->SetProgram("/home/anna/Documents/Strovix/orders.sh");
  if (auto* name = dialog->Widget()->findChild<QLineEdit*>("edtTaskName")) name->setText("Orders nightly");
  return TShotWindow::Of(std::move(dialog));
}

TShotWindow UpdateNotify() {
  auto dialog = std::make_unique<TNotifyUpdateDlg>();
  TUpdateCheck check;
  check.CurrentVersion = "1.0";
  check.LatestVersion = "1.2";
  dialog->Fill(TUpdateCheck::coShowUpdate, check);
  return TShotWindow::Of(std::move(dialog));
}

// These constructors fill the map during static initialization, before main reads it. A name used
// twice would keep only the later maker, and the map's sorted order, not this one, decides the
// order of a full run.
const TShotRegistrar SqlWindowRowsShot("SqlWindowRows", SqlWindowRows);
const TShotRegistrar SqlWindowScriptShot("SqlWindowScript", SqlWindowScript);
const TShotRegistrar SqlWindowRefusedRowShot("SqlWindowRefusedRow", SqlWindowRefusedRow);
const TShotRegistrar SqlWindowRefreshFailedShot("SqlWindowRefreshFailed", SqlWindowRefreshFailed);
const TShotRegistrar BatchFileShot("BatchFileDialog", BatchFileDialog);
const TShotRegistrar TaskListShot("TaskList", TaskList);
const TShotRegistrar NewTaskShot("NewTaskDialog", NewTask);
const TShotRegistrar UpdateNotifyShot("UpdateNotify", UpdateNotify);
} // namespace
