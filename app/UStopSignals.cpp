#include "UStopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>

#include "UApp.h"
#include "ULogUtil.h"
#include "OdbcQuery.h"
#include "ULogger.h"
#include "UTempFiles.h"

namespace {
// The handler's only work is one write(2) of the signal number into this
// pipe, which stays open for the process's life: a late handler never writes
// into a descriptor number used again for something else.
int gWake[2] = {-1, -1};

extern "C" void OnStopSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(gWake[1], &number, 1);
  errno = saved;
}

// How long the statements' cancel may take before the process ends without
// waiting for it.
constexpr auto kCancelWait = std::chrono::seconds(10);

void CancelStatementsForAWhile() {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> cancelled = done->get_future();
  try {
    std::thread([done] {
      try {
        TOdbcQuery::CancelRunningStatements();
      } catch (...) {
      }
      done->set_value();
    }).detach();
  } catch (const std::exception&) {
    return; // no thread to be had: nothing is cancelled
  }
  cancelled.wait_for(kCancelWait);
}

// Ends the watcher when the run ends without a signal.
constexpr unsigned char kRunEnded = 0;

// How long a run whose files are all written may take for its report
// after a stop signal (its log on a pipe nobody reads would take for good).
constexpr auto kReportWait = std::chrono::seconds(10);

// Whether the run ends (kRunEnded comes; further signals are passed over)
// within the time.
bool RunEndsWithin(std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{gWake[0], POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    unsigned char number = 0;
    const ssize_t r = ::read(gWake[0], &number, 1);
    if (r == 1 && number == kRunEnded) return true;
  }
}

void Install(int signal, struct sigaction& old) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, &old);
  if (old.sa_handler == SIG_IGN) ::sigaction(signal, &old, nullptr);
}
} // namespace

TStopSignals::TStopSignals(std::string logFile) : FLogFile(std::move(logFile)) {
  // Without the pipe the signals keep their default action.
  if (gWake[0] < 0 && ::pipe2(gWake, O_CLOEXEC) != 0) return;
  FWatcher = std::thread([this] { Watch(); });
  Install(SIGINT, FOldInt);
  Install(SIGTERM, FOldTerm);
  Install(SIGHUP, FOldHup);
  FInstalled = true;
}

TStopSignals::~TStopSignals() {
  if (!FInstalled) return;
  ::sigaction(SIGINT, &FOldInt, nullptr);
  ::sigaction(SIGTERM, &FOldTerm, nullptr);
  ::sigaction(SIGHUP, &FOldHup, nullptr);
  // A signal that came before this is read first and ends the process.
  while (::write(gWake[1], &kRunEnded, 1) < 0 && errno == EINTR) {
  }
  FWatcher.join();
}

void TStopSignals::Watch() const {
  for (;;) {
    unsigned char number = kRunEnded;
    const ssize_t n = ::read(gWake[0], &number, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || number == kRunEnded) return;
    // The run's last file already replaced: the stop can keep nothing as
    // it was, and the run, which has only its report left, ends as it did.
    if (!UFileIO::RemoveTemporaryFilesBeforeExit(false)) {
      if (RunEndsWithin(kReportWait)) return;
      UFileIO::RemoveTemporaryFilesBeforeExit();
    }
    try {
      ULogUtil::AppendLastLogLine(FLogFile, TLogger::FormatMessage(3, "Stopped by signal " + std::to_string(number)));
    } catch (...) {
      // A log that cannot be written changes nothing of the stop.
    }
    // Once the log is held (nothing is written after its last line): a
    // statement the server still runs for the export (a slow query, its
    // count) would otherwise go on there long after this process is gone.
    // The cancel asks the server over a connection of its own and waits for
    // its answer, which a server or network gone silent never gives: it gets
    // a while on a thread of its own, and the process ends all the same.
    CancelStatementsForAWhile();
    ::_exit(ecItemFailed);
  }
}
