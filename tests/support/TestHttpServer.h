#pragma once
// The HTTP(S) server of the tests (tests/data/http/server.py, run with the
// system's Python) on 127.0.0.1: fixed answers for the download paths
// (/known, /chunked, /redirect, /slow, /missing), the answer set by Answer for
// every other path, and every request kept whole for the test to read back.
// It stops when its standard input closes.
#include <sys/types.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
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
  // The answer of the paths without a fixed one (at first 200 with no body);
  // a location not empty goes with it as its Location header (a redirect).
  void Answer(int status, const std::string& body, const std::string& location = "");
  std::vector<TRequest> Requests();

private:
  pid_t FPid = -1;
  int FStdin = -1;
  FILE* FStdout = nullptr;
  int FPort = 0;
};

// A listener on 127.0.0.1 that speaks no protocol at all: it closes every
// connection as soon as it comes and counts them. An address on it under any
// scheme tells whether a client went there.
class TConnectionTrap {
public:
  TConnectionTrap();
  ~TConnectionTrap();
  TConnectionTrap(const TConnectionTrap&) = delete;
  TConnectionTrap& operator=(const TConnectionTrap&) = delete;

  // 0 when it could not listen.
  int Port() const { return FPort; }
  // "<scheme>://127.0.0.1:<port><path>".
  std::string Url(const char* scheme, const std::string& path = "/") const;
  // Counted before the connection is closed: a client that saw the close
  // is in the count.
  int Connections() const { return FConnections.load(); }

private:
  int FSocket = -1;
  int FPort = 0;
  std::atomic<int> FConnections{0};
  std::thread FThread;
};
