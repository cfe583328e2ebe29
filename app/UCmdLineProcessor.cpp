#include "UCmdLineProcessor.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "UFileLogAppender.h"
#include "ULog.h"
#include "UStopSignals.h"
#include "UStringUtil.h"
#include "UUnicode.h"

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> arguments)
    : FArguments(std::move(arguments)), FLogger(&TLog::GetLogger("cmdline")) {}

TCmdLineProcessor::~TCmdLineProcessor() = default;

std::string TCmdLineProcessor::Param(const std::string& name) const { return FParams.Value(name); }

std::string TCmdLineProcessor::Unquoted(const std::string& argument) {
  // The shell has already taken its quotes away; a value can still arrive as
  // name="value" from a session file or a script written for another shell.
  // Only that one enclosing pair goes: quotes inside a password or a path stay.
  const std::size_t eq = argument.find('=');
  if (eq == std::string::npos) return argument;
  const std::size_t value = eq + 1;
  if (argument.size() - value >= 2 && argument[value] == '"' && argument.back() == '"')
    return argument.substr(0, value) + argument.substr(value + 1, argument.size() - value - 2);
  return argument;
}

bool TCmdLineProcessor::Init() {
  if (FArguments.empty()) return false;
  FParams.Clear();
  for (const std::string& argument : FArguments) FParams.Add(Unquoted(argument));
  FLogFile = UStringUtil::Trim(Param("logfile"));
  FLogAppender = TFileLogAppender::CreateForFile(FLogFile);
  FLogAppender->SetInfoLevel();
  FLogger->AddAppender(FLogAppender.get());
  // The program's own errors that explain a failed item (an SSH tunnel that
  // lost its server) belong in the run's report too: nobody watches another
  // log of a scheduled run. Its errors only: the rest is the program's trace.
  FErrorAppender = TFileLogAppender::CreateForFile(FLogFile);
  FErrorAppender->SetErrorLevel();
  TLog::Global().AddAppender(FErrorAppender.get());
  return true;
}

bool TCmdLineProcessor::Execute() {
  if (!CanRun() || !Init()) return false;
  const TStopSignals stopSignals(FLogFile);
  try {
    return Process();
  } catch (const std::exception& e) {
    Fail(e.what());
    return false;
  }
}

void TCmdLineProcessor::SetOutcome(TExitCode code) { FExitCode = std::max(FExitCode, static_cast<int>(code)); }

void TCmdLineProcessor::Fail(const std::string& message, TExitCode code) {
  std::string failure;
  const bool logged = TLog::TryLog(*FLogger, 3, message, failure);
  // A scheduler keeps what a job writes there; there may be no log file at
  // all. One line, whether the log took the message or not.
  std::cerr << "strovix: " << message;
  if (!logged) std::cerr << " (not in the log: " << (failure.empty() ? "it could not be written" : failure) << ")";
  std::cerr << std::endl;
  SetOutcome(code);
}

void TCmdLineProcessor::HidePasswords(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* eq = std::strchr(argv[i], '=');
    if (!eq) continue;
    const std::string name = UStringUtil::Trim(std::string(argv[i], eq));
    if (!UUnicode::SameText(name, "db2_password") && !UUnicode::SameText(name, "password")) continue;
    for (char* c = eq + 1; *c; ++c) *c = 'x';
  }
}
