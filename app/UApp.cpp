#include "UApp.h"

#include <iostream>

#include "UCoreHooks.h"
#include "UException.h"
#include "UFileLogAppender.h"
#include "UFileUtil.h"
#include "ULog.h"
#include "UStopSignals.h"
#include "USystemUtil.h"

std::function<void(const std::string&)> TAppHooks::ShowExceptionReport;
std::function<void()> TAppHooks::ExceptionStatStart;
std::function<void()> TAppHooks::ExceptionStatStop;
std::function<void()> TAppHooks::ExceptionStatClear;
std::function<void()> TAppHooks::StartUpdateNotify;
std::function<void(const std::string&)> TAppHooks::ReportIfErrors;

TApp* TApp::FCurrent = nullptr;

namespace {
void Call(const std::function<void()>& hook) {
  if (hook) hook();
}
} // namespace

TApp::TApp(std::string programPath, std::vector<std::string> arguments)
    : FAppName(MakeAppName(programPath)), FArguments(std::move(arguments)) {}

TApp::~TApp() { StopLogging(); }

std::string TApp::MakeAppName(const std::string& programPath) {
  std::string name = UFileUtil::ExtractFileName(programPath);
  const std::size_t exe = name.find(".exe");
  if (exe != std::string::npos) name.erase(exe, 4);
  return name;
}

TApp& TApp::Instance() {
  if (!FCurrent) throw Exception("TApp not create.");
  return *FCurrent;
}

bool TApp::IsGUI() { return FCurrent && FCurrent->FGUI; }

int TApp::Run() {
  TLog::Global().Debug("Start " + FAppName);
  if (IsCommandLine()) {
    try {
      return RunCommandLine();
    } catch (const std::exception& e) {
      TLog::LogInHandler(TLog::Global(), 0, e.what());
      // Nobody watches the log of a scheduled run as it happens.
      std::cerr << FAppName << ": " << e.what() << std::endl;
      return ecNotRun;
    }
  }
  // Told to stop (a session's end, a kill without -9), the window program
  // removes the temporary files of the writes in progress as a command-line
  // run does, and ends without asking: it has no run log.
  const TStopSignals stopSignals{std::string()};
  StartUpdateNotify();
  FGUI = true;
  StartLogging();
  // Exceptions caught in the window's event handlers reach the exception report from here.
  TCoreHooks::ReportException = [this](const std::string& message) { OnAppException(message); };
  const int code = RunGUI();
  TCoreHooks::ReportException = nullptr;
  StopLogging();
  return code;
}

std::string TApp::GetSystemInfo() {
  return USystemUtil::GetOSName() + "\r\nSystem Language: " + USystemUtil::GetSystemLanguage() +
         "\r\nSystem Decimal Separator: " + std::string(1, USystemUtil::GetDecimalSeparator());
}

void TApp::OnAppException(const std::string& message) {
  TLog::Global().Error(message);
  DisplayError(message);
  Call(TAppHooks::ExceptionStatClear);
}

void TApp::DisplayError(const std::string& message) {
  if (FGUI && TAppHooks::ShowExceptionReport) TAppHooks::ShowExceptionReport(message);
}

void TApp::StartLogging() {
  StartExceptionLog();
  Call(TAppHooks::ExceptionStatStart);
}

void TApp::StartExceptionLog() {
  // Under the program's one folder name, not the program file's name, so the
  // Help menu's "Open Exception File" opens the file written here. Its errors
  // may quote a logon with its password: for the owner's eyes only.
  FExceptionLogAppender =
      TFileLogAppender::CreateForFile(USystemUtil::GetExceptionLogFile(USystemUtil::AppFolderName), 0600);
  FExceptionLogAppender->SetErrorLevel();
  TLog::Global().AddAppender(FExceptionLogAppender.get());
}

void TApp::StopLogging() {
  if (!FExceptionLogAppender) return;
  // The appender detaches itself from the global logger when freed.
  FExceptionLogAppender.reset();
  Call(TAppHooks::ExceptionStatStop);
}

void TApp::StartUpdateNotify() { Call(TAppHooks::StartUpdateNotify); }
