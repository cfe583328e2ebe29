#include "UAppRegistration.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "UApp.h"
#include "UConvertWizard.h"
#include "UDB2LogonForm.h"
#include "UDBLogon.h"
#include "UDBObjectFactory.h"
#include "UDialogFactory.h"
#include "UExceptionReport.h"
#include "UIApplication.h"
#include "UIDialogs.h"
#include "UMainForm.h"
#include "URttiUtil.h"
#include "USSHConnection.h"
#include "UShellSeams.h"
#include "UVantrel.h"

namespace {
// Dialogs only where a window system runs; the command line writes instead.
bool HasWindows() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
} // namespace

void RegisterAppClasses() {
  // Read once per run, before any window: a change takes effect at the next start.
  TShowLaunch::Load();
  TRttiUtil::RegisterClass<TDB2LogonForm>();
  TDBLogon::LogonFormFactory = [](const std::string& kind) { return TDBObjectFactory::NewLogonForm(kind); };
  TDBLogon::ShowErrorMessage = [](const std::string& message) {
    if (HasWindows()) TUIDialogs::ShowMessage(message);
    else std::cerr << message << std::endl;
  };
  TSSHConnection::ConfirmServerKey = [](const TSshHostKey& key) {
    // Without a window nobody can confirm: the key is refused.
    if (!HasWindows()) return false;
    return TUIDialogs::AskYesNo("The server " + key.Host + " sent an unknown " + key.Type + " key (" +
                                std::to_string(key.Bits) + " bits) with the MD5 fingerprint\n" + key.Md5Fingerprint +
                                "\n\nDo you trust this key and want to store it?");
  };
  TAppHooks::ShowExceptionReport = [](const std::string& message) {
    if (HasWindows()) {
      ShowExceptionReport(message);
      return;
    }
    // Making the application object failed before the window system started:
    // it starts for the report alone.
    static int argc = 1;
    static char name[] = "strovix";
    static char* argv[] = {name, nullptr};
    TUIApplication app(argc, argv);
    ShowExceptionReport(message);
  };
  TAppHooks::ExceptionStatStart = [] { TExceptionStat::Start(); };
  TAppHooks::ExceptionStatStop = [] { TExceptionStat::Stop(); };
  TAppHooks::ExceptionStatClear = [] { TExceptionStat::Clear(); };
  TAppHooks::ReportIfErrors = [](const std::string& message) { TExceptionStat::ReportIfErrors(message); };
  TVantrel::MainWindowRoad = [](TVantrel& app) { return TMainForm::RunMainWindow(app); };
  TShellSeams::RunWizard = [](TObject& wizard) { TRttiUtil::Cast<TConvertWizard>(&wizard)->ShowModal(); };
  TShellSeams::LoadSessionFile = [](TObject& wizard, const std::string& fileName) {
    TRttiUtil::Cast<TConvertWizard>(&wizard)->LoadSessionFile(fileName);
  };
}

void ShowStartFailure(const std::string& message) {
  std::unique_ptr<QApplication> own;
  if (!QCoreApplication::instance()) {
    // The toolkit ends the process where it finds no display to connect to.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) return;
    static int argc = 1;
    static char name[] = "strovix";
    static char* argv[] = {name, nullptr};
    own = std::make_unique<TUIApplication>(argc, argv);
  }
  QApplication::setApplicationName("Strovix");
  TUIDialogs::MessageBox(message, TUIDialogs::mkError);
}
