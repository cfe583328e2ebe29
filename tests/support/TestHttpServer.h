#pragma once
// An HTTP server on 127.0.0.1 for the tests of the program's requests: every
// request is kept whole (head and body) and answered with the status and
// body set, then the connection closes.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TTestHttpServer {
public:
  struct TRequest {
    std::string Head; // request line and headers, without the blank line
    std::string Body;
  };

  TTestHttpServer();
  ~TTestHttpServer();
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  // "http://127.0.0.1:<port>/"
  std::string Url() const;
  void Answer(int status, const std::string& body);
  std::vector<TRequest> Requests();

private:
  void Serve();
  int FSocket = -1;
  int FPort = 0;
  std::mutex FLock;
  int FStatus = 200;
  std::string FBody;
  std::vector<TRequest> FRequests;
  std::thread FThread;
};
