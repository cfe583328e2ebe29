#pragma once
// The generic program: one application object per process, which takes the
// command-line road when the program has arguments and the window road
// otherwise. The window road's services (exception report, update check, the
// main window itself) are seams, empty until the window's code fills them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UObject.h"

class TFileLogAppender;

// Exit codes of a run: what a scheduler or script reads of the outcome.
enum TExitCode : int {
  ecSuccess = 0,    // every item succeeded (or there was nothing to run)
  ecNotRun = 1,     // nothing could run: logon, a missing or invalid file, the SQL file, an exception
  ecItemFailed = 2, // an item ended "Partly" or "Failed"
};

// Services of the window road. Unset, each does nothing; the command-line
// road never calls them.
struct TAppHooks {
  static std::function<void(const std::string& message)> ShowExceptionReport;
  static std::function<void()> ExceptionStatStart;
  static std::function<void()> ExceptionStatStop;
  static std::function<void()> ExceptionStatClear;
  static std::function<void()> StartUpdateNotify;
  // The exception report's check after a run: shows itself when errors were logged.
  static std::function<void(const std::string& message)> ReportIfErrors;
};

class TApp : public TObject {
public:
  // The program path and the arguments after it.
  TApp(std::string programPath, std::vector<std::string> arguments);
  ~TApp() override;

  // The program's exit code; see TExitCode.
  virtual int Run();
  virtual bool IsCommandLine() const { return !FArguments.empty(); }
  // The exit code of the command-line road.
  virtual int RunCommandLine() { return ecSuccess; }
  virtual int RunGUI() = 0;
  virtual std::string GetSystemInfo();

  // Raises "TApp not create." without an application object.
  static TApp& Instance();
  static TApp* Current() { return FCurrent; }
  static bool IsGUI();

  void OnAppException(const std::string& message);
  void DisplayError(const std::string& message);
  void StartLogging();
  void StartExceptionLog();
  void StopLogging();
  void StartUpdateNotify();

  const std::string& AppName() const { return FAppName; }
  const std::vector<std::string>& Arguments() const { return FArguments; }
  bool GUI() const { return FGUI; }

  // The name the program file gives: its base name with the first ".exe" removed.
  static std::string MakeAppName(const std::string& programPath);

protected:
  static TApp* FCurrent;

private:
  bool FGUI = false;
  std::unique_ptr<TFileLogAppender> FExceptionLogAppender;
  std::string FAppName;
  std::vector<std::string> FArguments;
};
