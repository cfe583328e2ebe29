#pragma once
// Runs a piece of a test in a child process bounded in time and memory: a
// fault that makes a small file cost gigabytes and minutes ends the child
// instead of the tests.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// What body returns, run in a child process that may take seconds and, on top
// of the memory it starts with, extraBytes more; "(ended by signal N)" or
// "(exit N)" when the child did not end by returning.
inline std::string InBoundedChild(unsigned seconds, uint64_t extraBytes, const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Private memory the child maps (its heap included) counts against
    // RLIMIT_DATA; the sanitizer's own reservations are made already.
    std::ostringstream read;
    read << std::ifstream("/proc/self/status").rdbuf();
    const std::string status = read.str();
    const std::size_t at = status.find("VmData:");
    const uint64_t data = at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 7, nullptr, 10) * 1024;
    const struct rlimit limit = {data + extraBytes, data + extraBytes};
    ::setrlimit(RLIMIT_DATA, &limit);
    ::alarm(seconds);
    const std::string out = body();
    if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "(ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  if (WEXITSTATUS(status) != 0) return "(exit " + std::to_string(WEXITSTATUS(status)) + ")";
  return out;
}
