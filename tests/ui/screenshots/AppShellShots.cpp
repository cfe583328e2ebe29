// The application shell's windows: the main window (over the DB2 stand-in
// when its variables are set), the logon dialogs, the start dialog, the
// about box, the exception report and the database information dialog.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "UAboutBox.h"
#include "UAppRegistration.h"
#include "UConfigCliDlg.h"
#include "UDB2LogonForm.h"
#include "UDBFacade.h"
#include "UDBInfoDlg.h"
#include "UDBLogon.h"
#include "UDBObjectFactory.h"
#include "UDBObjectView.h"
#include "UDebugHelper.h"
#include "UDialogFactory.h"
#include "UExceptionReport.h"
#include "UIControls.h"
#include "UIForm.h"
#include "ULog.h"
#include "UMainForm.h"
#include "UShellSeams.h"
#include "UStartTaskDlg.h"
#include "UStringList.h"
#include "UStrovix.h"
#include "WindowShots.h"

// Builds the shell's windows and registers each under a name, together with the function that
// makes it. A builder fills a small shot struct that owns the window and hands it to
// TShotWindow::Of, which reads the window through the struct's Widget(). Builders that need the
// application call App() first; it is set up on the first call and shared afterwards. Two flags
// carry over from one builder to the next, TShowLaunch::Value and StrayModalsClosed, so a builder
// that depends on one sets it itself before making its window.
TStrovix& ShotApp() {
  static TStrovix* app = [] {
    RegisterAppClasses();
    TStrovix* a = TStrovix::Instance("strovix", {});
    // The logon runs inside the static's initializer, so it is tried once and all later shots see
    // its outcome. An empty host variable skips it, and the other variables are passed on as they
    // are.
    if (!Env("STROVIX_TEST_DB2_HOST").empty()) {
      try {
        a->SourceFactory()->GetDBLogon()->LogonFromCmdLine(TStringList{
            "db2_server=" + Env("STROVIX_TEST_DB2_DATABASE"), "db2_hostname=" + Env("STROVIX_TEST_DB2_HOST"),
            "db2_port=" + Env("STROVIX_TEST_DB2_PORT"), "db2_username=" + Env("STROVIX_TEST_DB2_USER"),
            "db2_password=" + Env("STROVIX_TEST_DB2_PASSWORD"), "db2_protocol=TCPIP"});
      } catch (const std::exception&) {
        // Without the stand-in the windows show logged off.
      }
    }
    return a;
  }();
  return *app;
}

namespace {
TStrovix& App() { return ShotApp(); }

// A shot never waits for a user: a modal dialog the main window opens by
// itself (the logon at first show) is closed, while that window's shot lasts
// only: the shots after it open dialogs of their own on purpose.
bool StrayModalsClosed = false;

// Works as a 20 ms tick that arms itself again. A modal dialog runs its own event loop, which
// still delivers timers, so the tick arrives while the dialog is blocking its caller.
void CloseStrayModals() {
  QTimer::singleShot(20, [] {
    // The flag is read when the tick fires, not when it is armed. Clearing it therefore ends the
    // chain: the one tick still pending returns without arming another.
    if (!StrayModalsClosed) return;
    // A modal widget that is not a QDialog is left open, and the ticks go on.
    if (QWidget* modal = QApplication::activeModalWidget())
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    CloseStrayModals();
  });
}

struct TMainShot {
  std::unique_ptr<TMainForm> Form;
  QWidget* Widget() const { return Form.get(); }
  // A destructor's body runs before the members are destroyed, so the closing of dialogs is
  // already off when the form goes.
  ~TMainShot() { StrayModalsClosed = false; }
};

TShotWindow MainWindow() {
  App();
  // StartDialog sets this to true, so it is set here each time and before the form is made,
  // whatever order the shots run in.
  TShowLaunch::Value = false;
  StrayModalsClosed = true;
  CloseStrayModals();
  auto shot = std::make_unique<TMainShot>();
  shot->Form = std::make_unique<TMainForm>();
  TMainForm* form = shot->Form.get();
  // Only a successful logon in ShotApp gives a connection. Otherwise this block is skipped and the
  // window is pictured logged off.
  if (form->Facade().IsConnected()) {
    form->AfterLogon();
    form->cbbSchema->setCurrentText("DB2INST1");
    QTreeWidgetItem* tables = form->ObjectView().FolderNode("Tables");
    // The folder may be missing or have no tables; the tree's current item is then left as it was.
    if (tables && tables->childCount() > 0) form->tvDB->setCurrentItem(tables->child(0));
  }
  form->resize(1000, 640);
  return TShotWindow::Of(std::move(shot));
}

struct TLogonShot {
  std::unique_ptr<TDBLogonForm> Form;
  // The downcast holds because LogonDialog asks the factory for the "DB2" form. Another kind of
  // form in this struct would need its own Widget().
  QWidget* Widget() const { return static_cast<TDB2LogonForm*>(Form.get())->Form().Widget(); }
};

// Shows the dialog with the application's own tunnel, options and connection, so the fields
// reflect the logon tried in ShotApp.
TShotWindow LogonDialog() {
  TStrovix& app = App();
  auto shot = std::make_unique<TLogonShot>();
  shot->Form = TDBObjectFactory::NewLogonForm("DB2");
  TDBLogon& logon = *app.SourceFactory()->GetDBLogon();
  shot->Form->SetSSHConnection(logon.GetTunnel());
  shot->Form->SetDBLogonOption(logon.GetLogonOption());
  shot->Form->SetConnection(logon.GetConnection());
  shot->Form->SetFormUseMode(fumSingleLogon);
  return TShotWindow::Of(std::move(shot));
}

// Holder for windows that are QWidgets themselves, as against the form classes that only give
// access to one.
struct TWidgetShot {
  std::unique_ptr<QWidget> Owned;
  QWidget* Widget() const { return Owned.get(); }
};

TShotWindow StartDialog() {
  App();
  TShowLaunch::Value = true;
  // Being static, it is made on the first call and reused when ExceptionReport calls this builder
  // again, and it outlives the dialogs that hold a reference to it.
  static TMainForm* main = new TMainForm(); // the dialog's handlers call it; never shown
  auto shot = std::make_unique<TWidgetShot>();
  shot->Owned = std::make_unique<TStartTaskDlg>(*main);
  return TShotWindow::Of(std::move(shot));
}

TShotWindow AboutBox() {
  TAboutBoxDialog about;
  about.ProductName = "Strovix";
  about.Copyright = MakerCopyright();
  auto shot = std::make_unique<TWidgetShot>();
  shot->Owned = about.NewBox();
  return TShotWindow::Of(std::move(shot));
}

struct TReportShot {
  std::unique_ptr<TExceptionReportDlg> Dlg;
  QWidget* Widget() const { return Dlg->Widget(); }
};

TShotWindow ExceptionReport() {
  App();
  TLog::Global().Info("Export Table To Excel: DB2INST1.EMPLOYEE");
  TLog::Global().Error("Row 12: value too long for column NAME");
  // The report's picture is of the window the error came from: the start
  // dialog stands in for it.
  TShotWindow window = StartDialog();
  // The start dialog is never shown here, so it has to be given its size before grab() renders it.
  window.Widget->adjustSize();
  const QImage picture = window.Widget->grab().toImage();
  const std::string file = "/tmp/strovix-shot-screenshot.jpg";
  // The report gets its picture as a file path, so the file is written before SetScreenshot is
  // called.
  SaveJpeg(picture, file, 70);
  auto shot = std::make_unique<TReportShot>();
  shot->Dlg = std::make_unique<TExceptionReportDlg>();
  const std::string message = "Row 12: value too long for column NAME";
  shot->Dlg->SetMessage(message);
  shot->Dlg->SetScreenshot(file);
  shot->Dlg->MessageLabel()->setText(QString::fromStdString(TExceptionReportDlg::ShownMessage(message)));
  return TShotWindow::Of(std::move(shot));
}

struct TCliShot {
  std::unique_ptr<TConfigCliDlg> Dlg;
  QWidget* Widget() const { return Dlg->Form().Widget(); }
};

TShotWindow ConfigCliDialog() {
  auto shot = std::make_unique<TCliShot>();
  shot->Dlg = std::make_unique<TConfigCliDlg>();
  shot->Dlg->FolderEdit().SetText("/opt/ibm/clidriver");
  return TShotWindow::Of(std::move(shot));
}

TShotWindow DBInfoDialog() {
  App();
  auto shot = std::make_unique<TWidgetShot>();
  shot->Owned = std::make_unique<TDBInfoDlg>();
  return TShotWindow::Of(std::move(shot));
}

// These objects are constructed during static initialization, before main. They are given the
// builder functions and not finished windows, because a QWidget can't be made until a QApplication
// exists.
const TShotRegistrar MainWindowShot("MainWindow", MainWindow);
const TShotRegistrar LogonDialogShot("LogonDialog", LogonDialog);
const TShotRegistrar StartDialogShot("StartDialog", StartDialog);
const TShotRegistrar AboutBoxShot("AboutBox", AboutBox);
const TShotRegistrar ExceptionReportShot("ExceptionReport", ExceptionReport);
const TShotRegistrar ConfigCliShot("ConfigCliDialog", ConfigCliDialog);
const TShotRegistrar DBInfoShot("DBInfoDialog", DBInfoDialog);
} // namespace
