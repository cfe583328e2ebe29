/*
 * Starts the program either through a window launcher set from elsewhere or through the inherited
 * command line, which is entered only when at least one argument is recognised. Either way, a run
 * that can't start writes to standard error and returns ecNotRun.
 */
#include "UVantrel.h"

#include <iostream>

#include "UStringUtil.h"
#include "UUnicode.h"
#include "UVantrelSessionObjectFactory.h"

// Empty until assigned and shared by all instances, so it has to be set before RunGUI is called.
std::function<int(TVantrel&)> TVantrel::MainWindowRoad;

int TVantrel::RunGUI() {
  if (MainWindowRoad) return MainWindowRoad(*this);
  std::cerr << AppName() << ": this build has no main window" << std::endl;
  return ecNotRun;
}

bool TVantrel::HasKnownArgument(const std::vector<std::string>& arguments) {
  static const char* const known[] = {
      "session",      "workspace",  "source_sql",   "dest_sql",   "sql",          "logfile",  "db2_username",
      "username",     "db2_password", "password",   "db2_server", "server",       "db2_database", "database",
      "db2_protocol", "protocol",   "db2_hostname", "hostname",   "db2_port",     "port",     "db2_unicode"};
  for (const std::string& argument : arguments) {
    // Without '=' the whole argument becomes the name, but the test below then rejects it: "
    // Session =a" counts, a bare "session" doesn't.
    const std::string name = UStringUtil::Trim(argument.substr(0, argument.find('=')));
    for (const char* k : known)
      if (argument.find('=') != std::string::npos && UUnicode::SameText(name, k)) return true;
  }
  return false;
}

std::string TVantrel::UsageText(const std::string& appName) {
  return "usage: " + appName +
         " session=FILE logfile=LOG [db2_server=DATABASE db2_hostname=HOST db2_port=PORT db2_username=USER "
         "db2_password=PASSWORD db2_protocol=TCPIP]\n"
         "       " + appName + " workspace=FILE logfile=LOG [db2_...]\n"
         "       " + appName + " sql=FILE logfile=LOG [db2_...]\n"
         "Without arguments the main window opens.";
}

int TVantrel::RunCommandLine() {
  // An empty list ends here too. One known name is enough; unknown ones beside it are not reported
  // here.
  if (!HasKnownArgument(Arguments())) {
    std::cerr << UsageText(AppName()) << std::endl;
    return ecNotRun;
  }
  return TDBConvertApp::RunCommandLine();
}

void TVantrel::CreateSessionObjectFactory() { FSessionObjectFactory = TVantrelSessionObjectFactory::Create(); }
