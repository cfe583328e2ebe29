#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The temporary folder that HOME and the XDG folders point into for this test program.
const std::string& TestHome();
// A fresh, empty folder under the test home.
std::string MakeTestDir(const std::string& name);

// The message of the error the call raises, or "(no error)".
std::string ErrorOf(const std::function<void()>& call);
// The local address of the listening TCP socket on the port, from the kernel's
// table ("0100007F" is 127.0.0.1); empty when nothing listens there.
std::string ListenAddress(int port);
// A TCP port on 127.0.0.1 that was free a moment ago (the system's choice).
int FreeLoopbackPort();

// The variable's value; empty when it is not set.
std::string Env(const char* name);
// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// True under scripts/test (STROVIX_REQUIRE_SERVICES=1): every service and
// outside tool a test needs must then be there.
bool ServicesRequired();
// The same, under the name the outside-reader checks first had.
inline bool OutsideToolsRequired() { return ServicesRequired(); }

// For a service or tool the test cannot run without: skips the test with the
// reason, or fails it with the reason when ServicesRequired(), so a run that
// must check everything never counts a check that did not happen as passed.
#define SKIP_OR_FAIL(why)                                                                        \
  do {                                                                                           \
    if (ServicesRequired()) {                                                                    \
      FAIL() << (why);                                                                           \
    } else {                                                                                     \
      GTEST_SKIP() << (why);                                                                     \
    }                                                                                            \
  } while (0)

// Outside readers that check our files (olefile, gsf, ...): the probe is a
// command that succeeds when the tool is there.
bool OutsideToolPresent(const std::string& probe);
#define REQUIRE_TOOL(probe, what)                                                                \
  do {                                                                                           \
    if (!OutsideToolPresent(probe))                                                              \
      SKIP_OR_FAIL(std::string(what) + " is not installed (scripts/setup installs it)");         \
  } while (0)

// The shell command that starts LibreOffice for a check (soffice_pooled.sh:
// soffice in a user profile of the run's pool); arguments follow, without
// -env:UserInstallation.
std::string Soffice();

// Runs a shell command and collects its standard output; answers the exit
// status as pclose gives it (-1 when the command could not start).
int CaptureOutput(const std::string& command, std::string& out);
// The standard output of a shell command, whatever its exit status.
std::string CommandOutput(const std::string& command);

// What body returns, run in a child process that may take seconds and, on top
// of the memory it starts with, extraBytes more; "(ended by signal N)" or
// "(exit N)" when the child did not end by returning. A fault that makes a
// small file cost gigabytes and minutes ends the child instead of the tests.
std::string InBoundedChild(unsigned seconds, uint64_t extraBytes, const std::function<std::string()>& body);

// The same pseudo-random bytes for the same size and seed.
std::string PatternBytes(std::size_t size, unsigned seed);

// Runs the test program's tests with HOME and the XDG folders in a fresh
// temporary folder; the main of every test program ends in it.
int RunAllTests(int argc, char** argv);
