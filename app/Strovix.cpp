// Program entry and composition root: every library hands its classes and
// implementations in here, before the application object decides the road.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OdbcCall.h"
#include "UApp.h"
#include "UAppRegistration.h"
#include "UCmdLineProcessor.h"
#include "UCoreRegistration.h"
#include "UCreateTableRegistration.h"
#include "UDBReadSettings.h"
#include "UDBRegistration.h"
#include "UFileIO.h"
#include "UExcelRegistration.h"
#include "UNotifyUpdateDlg.h"
#include "USqlToolsRegistration.h"
#include "UStrovix.h"
#include "UWizardRegistration.h"
#include "XLSRegistration.h"
#include "XLSXRegistration.h"

namespace {
// The arguments as given, kept before the passwords among them are
// overwritten.
std::optional<std::vector<std::string>> gArguments;

// Any user reads a process's arguments (ps, /proc/PID/cmdline): a password
// given there is overwritten as soon as code of the program runs at all.
// The C library calls the functions of the program's .preinit_array once
// the loader has mapped the libraries, before any library's own start-up
// code (the window toolkit's, the driver manager's), which may take a second
// and more on a busy machine. Nothing here needs a constructor of this
// program to have run. The descriptors the program was given are noted
// here too, before it opens any of its own.
void HideArgumentPasswords(int argc, char** argv, char**) {
  UFileIO::KeepGivenDescriptors();
  gArguments.emplace(argv + 1, argv + argc);
  TCmdLineProcessor::HidePasswords(argc, argv);
}
[[gnu::used, gnu::section(".preinit_array")]] void (*const kHideArgumentPasswords)(int, char**,
                                                                                     char**) = HideArgumentPasswords;
} // namespace

int main(int argc, char** argv) {
  // An export's threads free and take back megabytes at a time (the fetched
  // rowsets, the batches of rows written ahead): memory handed back to the
  // system at a free returns as page faults at the next allocation. Large
  // blocks stay in the heap up to the allocator's own ceiling from the start,
  // and the heap's top goes back only past 128 MB.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // A C library that calls no .preinit_array leaves it to this.
  if (!gArguments) HideArgumentPasswords(argc, argv, nullptr);
  std::vector<std::string> arguments = std::move(*gArguments);
  gArguments.reset();
  try {
    // The data folder's config.ini: the field type of created tables, the
    // rows of each round trip of a read, and the SSH tunnel's read timeout.
    UDBImportSettings::LoadSettings();
    UDBReadSettings::LoadSettings();
    USSHSettings::LoadSettings();
    RegisterCoreClasses();
    RegisterDBClasses();
    RegisterXLSX();
    RegisterXLS();
    RegisterExcelClasses();
    RegisterWizardClasses();
    RegisterAppClasses();
    RegisterCreateTableTool();
    RegisterSqlTools();
  } catch (const std::exception& e) {
    // A settings or data folder that cannot be made or written (a file in its
    // place, no permission, a full disk) or a settings store it refuses stops
    // the program before either road, and before a run's log file is open:
    // the reason goes to standard error.
    std::cerr << "strovix: " << e.what() << std::endl;
    // Started as the window program, the user sees it in a window.
    if (arguments.empty()) ShowStartFailure(e.what());
    return ecNotRun;
  }

  TStrovix* app = TStrovix::Instance(argc > 0 ? argv[0] : "strovix", arguments);
  if (!app) return ecNotRun;
  const int code = app->Run();
  // An update check still asking the service must not hold the exit.
  const bool checksEnded = TNotifyUpdateDlg::StopChecks();
  TStrovix::Free();
  // A statement given up because its server did not answer may still be
  // inside the driver, on a thread of its own that would free its handles
  // if it ever returned: the process ends without waiting for it and
  // without the library teardown it could meet. Otherwise the driver's
  // threads leave before that teardown, which would meet their own.
  // So does a check still asking the service past its short wait.
  if (!checksEnded || TOdbcCall::StuckCalls() > 0 || !TOdbcCall::JoinThreads(std::chrono::seconds(3))) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
