#pragma once
#include <cstddef>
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

// Outside readers that check our files (olefile, gsf, ...): the probe is a
// command that succeeds when the tool is there. A missing tool skips the test,
// or fails it when the run requires every tool (STROVIX_REQUIRE_SERVICES=1).
bool OutsideToolPresent(const std::string& probe);
bool OutsideToolsRequired();
#define REQUIRE_TOOL(probe, what)                                                   \
  do {                                                                              \
    if (!OutsideToolPresent(probe)) {                                               \
      if (OutsideToolsRequired()) FAIL() << what << " is not installed (scripts/setup installs it)"; \
      GTEST_SKIP() << what << " is not installed";                                  \
    }                                                                               \
  } while (0)

// The same pseudo-random bytes for the same size and seed.
std::string PatternBytes(std::size_t size, unsigned seed);
