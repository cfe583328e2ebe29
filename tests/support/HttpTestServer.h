#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"

// The test server of tests/data/http, run with Debian's Python; it stops when
// its standard input closes.
class TTestServer {
public:
  explicit TTestServer(const std::vector<std::string>& extra = {}) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<std::string> args = {"/usr/bin/python3", std::string(STROVIX_TEST_DATA) + "/http/server.py"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    FStdin = in[1];
    FILE* f = fdopen(out[0], "r");
    if (f && fscanf(f, "%d", &FPort) != 1) FPort = 0;
    if (f) fclose(f);
  }
  ~TTestServer() {
    if (FStdin >= 0) close(FStdin);
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  std::string Url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(FPort) + path;
  }
  int Port() const { return FPort; }

private:
  pid_t FPid = -1;
  int FStdin = -1;
  int FPort = 0;
};
