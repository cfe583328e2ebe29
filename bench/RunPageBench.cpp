// One session file exported through the wizard's run page on Qt's offscreen
// platform, with the page shown and its progress display live: the figure to
// set beside the command line's run of the same file (`strovix session=...`).
//
//   bench_run_page session=FILE logfile=LOG db2_server=... db2_hostname=...
//                  db2_port=... db2_username=... db2_password=...
// Prints the run's wall time in seconds and the run's last message.
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "RegisterAll.h"
#include "UConvertDlg.h"
#include "UConvertExecuteUIPackage.h"
#include "UConvertSession.h"
#include "UConvertSessionExecuteController.h"
#include "UConvertSessionObjectFactory.h"
#include "UDBObjectFactory.h"
#include "UIControls.h"
#include "URttiUtil.h"
#include "UUIUtil.h"
#include "UStringList.h"
#include "UStrovix.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  TStringList params;
  std::string sessionFile, logFile;
  for (const std::string& a : args) {
    params.Add(a);
    if (a.rfind("session=", 0) == 0) sessionFile = a.substr(8);
    if (a.rfind("logfile=", 0) == 0) logFile = a.substr(8);
  }
  if (sessionFile.empty()) {
    std::cerr << "usage: bench_run_page session=FILE logfile=LOG db2_...=...\n";
    return 1;
  }
  RegisterAll();
  QApplication app(argc, argv);
  try {
    if (!TStrovix::Instance(argv[0], args)) return 1;
    if (!SourceDBObjectFactory->GetDBLogon()->LogonFromCmdLine(params)) return 1;
    std::unique_ptr<TConvertSession> session = SessionFactory().LoadSession(sessionFile);
    session->MiscOptions().LogFile = logFile;
    TOutputDlg page(nullptr);
    TConvertExecuteUIPackage package;
    package.Bind(page);
    TConvertSessionExecuteController controller;
    controller.Init(&package);
    controller.SetSession(session.get());
    page.ShowPage();
    QApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    page.BeginRun();
    controller.Execute();
    page.EndRun();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "run page: " << secs << " s, "
              << TRttiUtil::Cast<TUILabel>(UUIUtil::GetComponent(page, "lblMessage"))->Caption() << std::endl;
    session.reset();
    TStrovix::Free();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_run_page: " << e.what() << std::endl;
    return 1;
  }
}
