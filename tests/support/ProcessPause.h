#pragma once
// Stops one process (SIGSTOP), as a server or a network that no longer
// answers does: the kernel still takes the bytes sent to it, but no answer
// comes. It goes on (SIGCONT) at Resume or when the object goes, also when a
// failed assertion leaves the test early.
#include <signal.h>
#include <sys/types.h>

#include <string>

class TProcessPause {
public:
  explicit TProcessPause(const std::string& pid) : FPid(static_cast<pid_t>(std::stol(pid))) {
    FStopped = ::kill(FPid, SIGSTOP) == 0;
  }
  ~TProcessPause() { Resume(); }
  TProcessPause(const TProcessPause&) = delete;
  TProcessPause& operator=(const TProcessPause&) = delete;

  bool Stopped() const { return FStopped; }
  void Resume() {
    if (FStopped) ::kill(FPid, SIGCONT);
    FStopped = false;
  }

private:
  pid_t FPid;
  bool FStopped = false;
};
