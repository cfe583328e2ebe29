#pragma once
// Runs one session file from the command line into a log file.
#include <string>

#include "UApp.h"

class TConvertSessionObjectFactory;

class TConvertSessionCmdHandler {
public:
  explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory* factory) : FFactory(factory) {}
  // ecSuccess when every item succeeded, ecItemFailed when an item ended
  // "Partly" or "Failed", ecNotRun when the run failed outside its items.
  TExitCode Run(const std::string& sessionFile, const std::string& logFile);

private:
  TConvertSessionObjectFactory* FFactory;
};
