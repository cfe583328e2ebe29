#include "UVantrel.h"

#include <iostream>

#include "UVantrelSessionObjectFactory.h"

std::function<int(TVantrel&)> TVantrel::MainWindowRoad;

int TVantrel::RunGUI() {
  if (MainWindowRoad) return MainWindowRoad(*this);
  std::cerr << AppName() << ": this build has no main window; run a saved session with\n  " << AppName()
            << " session=FILE logfile=LOG [db2_server=DATABASE db2_hostname=HOST db2_port=PORT db2_username=USER "
               "db2_password=PASSWORD]"
            << std::endl;
  return ecNotRun;
}

void TVantrel::CreateSessionObjectFactory() { FSessionObjectFactory = TVantrelSessionObjectFactory::Create(); }
