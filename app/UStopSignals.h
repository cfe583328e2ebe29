#pragma once
// A command-line run, or the window program, told to stop (SIGINT from
// Ctrl+C, SIGTERM from a scheduler ending the job or a session's end, SIGHUP
// from the terminal or remote session it ran in closing) while
// it lives: the temporary files of writes in progress are removed, so every
// output file stays as it was before the write began, the run log (if any:
// an empty name for none) ends with "Stopped by signal N", a statement the
// server runs for it is then cancelled, waiting a few seconds at most for
// the server, and the process exits with ecItemFailed. A step that waits
// for another thread of the program stuck in a write (its log on a pipe
// nobody reads) is left out after a few seconds: the process ends all the
// same.
// A signal that comes once the run's last file is renamed into place (see
// UFileIO::ExpectLastReplace) finds nothing left to keep as it was: the run
// ends as it did, with its own log and exit code, given a few seconds for
// its report; after them it is stopped as above.
// A signal ignored when the run starts stays ignored.
#include <signal.h>

#include <string>
#include <thread>

class TStopSignals {
public:
  explicit TStopSignals(std::string logFile);
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

private:
  // The work a signal handler may not do (file removal under a lock, a
  // time-stamped log line) is done here, on a thread the handler wakes.
  void Watch() const;

  std::string FLogFile;
  std::thread FWatcher;
  struct sigaction FOldInt {};
  struct sigaction FOldTerm {};
  struct sigaction FOldHup {};
  bool FInstalled = false;
};
