#include "UCmdLineProcessor.h"

#include <algorithm>
#include <iostream>

#include "UFileLogAppender.h"
#include "ULog.h"
#include "UStringUtil.h"

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> arguments)
    : FArguments(std::move(arguments)), FLogger(&TLog::GetLogger("cmdline")) {}

TCmdLineProcessor::~TCmdLineProcessor() = default;

std::string TCmdLineProcessor::Param(const std::string& name) const { return FParams.Value(name); }

bool TCmdLineProcessor::Init() {
  if (FArguments.empty()) return false;
  FParams.Clear();
  for (std::string argument : FArguments) {
    // The shell of the original platform drops double quotes from arguments.
    argument.erase(std::remove(argument.begin(), argument.end(), '"'), argument.end());
    FParams.Add(argument);
  }
  FLogFile = UStringUtil::Trim(Param("logfile"));
  FLogAppender = TFileLogAppender::CreateForFile(FLogFile);
  FLogAppender->SetInfoLevel();
  FLogger->AddAppender(FLogAppender.get());
  return true;
}

bool TCmdLineProcessor::Execute() {
  if (!CanRun() || !Init()) return false;
  try {
    return Process();
  } catch (const std::exception& e) {
    Fail(e.what());
    std::cerr << "strovix: " << e.what() << std::endl;
    return false;
  }
}

void TCmdLineProcessor::SetOutcome(TExitCode code) { FExitCode = std::max(FExitCode, static_cast<int>(code)); }

void TCmdLineProcessor::Fail(const std::string& message, TExitCode code) {
  TLog::LogInHandler(*FLogger, 3, message);
  SetOutcome(code);
}
