#pragma once
// The HTTP(S) server of the tests (tests/data/http/server.py, run with the
// system's Python) on 127.0.0.1: fixed answers for the download paths
// (/known, /chunked, /redirect, /slow, /missing), the answer set by Answer for
// every other path, and every request kept whole for the test to read back.
// It stops when its standard input closes.
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

class TTestHttpServer {
public:
  struct TRequest {
    std::string Head; // request line and headers, without the blank line
    std::string Body;
  };

  // With a certificate and key file the server speaks HTTPS.
  explicit TTestHttpServer(const std::vector<std::string>& certAndKey = {});
  ~TTestHttpServer();
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  // "http://127.0.0.1:<port>/" for the default path.
  std::string Url(const std::string& path = "/", const char* scheme = "http") const;
  // 0 when the server did not start.
  int Port() const { return FPort; }
  // The answer of the paths without a fixed one (at first 200 with no body).
  void Answer(int status, const std::string& body);
  std::vector<TRequest> Requests();

private:
  pid_t FPid = -1;
  int FStdin = -1;
  FILE* FStdout = nullptr;
  int FPort = 0;
};
