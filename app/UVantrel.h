#pragma once
// The product family: DB2 into Excel, with the product's session factory and
// no target database.
#include <functional>
#include <string>
#include <vector>

#include "UDBConvertApp.h"

class TVantrel : public TDBConvertApp {
public:
  using TDBConvertApp::TDBConvertApp;

  // The window road: initialises the window framework, shows the main window
  // and runs its message loop; returns the exit code. Filled where the main
  // window is built.
  static std::function<int(TVantrel& app)> MainWindowRoad;

  int RunGUI() override;
  // Arguments none of which the command line knows get the usage text on
  // standard error and the exit code 1; the others run as given.
  int RunCommandLine() override;
  static bool HasKnownArgument(const std::vector<std::string>& arguments);
  static std::string UsageText(const std::string& appName);
  void CreateSessionObjectFactory() override;
  void InitTargetDBType() override { FTargetDBType.clear(); }
};
