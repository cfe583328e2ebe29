#pragma once
// Reads "name=value" arguments, attaches the run's log file to the logger
// "cmdline" (and to the global one for the program's own errors) and runs
// what the arguments ask for. Every failure becomes a line
// on that logger; the exit code tells the outcome.
#include <memory>
#include <string>
#include <vector>

#include "UApp.h"
#include "UStringList.h"

class TConvertSessionObjectFactory;
class TFileLogAppender;
class TLogger;

class TCmdLineProcessor {
public:
  explicit TCmdLineProcessor(std::vector<std::string> arguments);
  virtual ~TCmdLineProcessor();

  void SetSessionObjectFactory(TConvertSessionObjectFactory* factory) { FSessionObjectFactory = factory; }

  // Init, then Process; an exception escaping Process is logged (and written
  // to standard error) and ends the run. SIGINT, SIGTERM and SIGHUP stop the run
  // meanwhile as TStopSignals tells.
  bool Execute();
  virtual bool CanRun() { return true; }
  // False without arguments; otherwise reads the arguments and attaches the log file.
  bool Init();
  virtual bool Process() { return false; }

  // The argument's value (after its first "="), found by name without regard to case.
  std::string Param(const std::string& name) const;
  // The argument as given, less one pair of double quotes that encloses the
  // whole value after "name=".
  static std::string Unquoted(const std::string& argument);
  const TStringList& Params() const { return FParams; }
  const std::string& LogFile() const { return FLogFile; }
  TLogger& Logger() const { return *FLogger; }
  int ExitCode() const { return FExitCode; }

  // Overwrites the values of the password arguments in the process's own
  // argument memory, which any user reads through ps or /proc/PID/cmdline.
  // For the program's start, once it has copied the arguments.
  static void HidePasswords(int argc, char** argv);

protected:
  // Keeps the worse of the outcomes reported so far.
  void SetOutcome(TExitCode code);
  // An error line on "cmdline", and on standard error, that also decides the exit code.
  void Fail(const std::string& message, TExitCode code = ecNotRun);

  TConvertSessionObjectFactory* FSessionObjectFactory = nullptr;

private:
  std::vector<std::string> FArguments;
  TStringList FParams;
  std::string FLogFile;
  TLogger* FLogger;
  std::unique_ptr<TFileLogAppender> FLogAppender;
  // The same file for the global logger's errors.
  std::unique_ptr<TFileLogAppender> FErrorAppender;
  int FExitCode = ecSuccess;
};
