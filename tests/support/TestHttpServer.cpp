#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

TTestHttpServer::TTestHttpServer() {
  FSocket = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  listen(FSocket, 8);
  FThread = std::thread([this] { Serve(); });
}

TTestHttpServer::~TTestHttpServer() {
  shutdown(FSocket, SHUT_RDWR);
  close(FSocket);
  if (FThread.joinable()) FThread.join();
}

std::string TTestHttpServer::Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

void TTestHttpServer::Answer(int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(FLock);
  FStatus = status;
  FBody = body;
}

std::vector<TTestHttpServer::TRequest> TTestHttpServer::Requests() {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

void TTestHttpServer::Serve() {
  for (;;) {
    const int client = accept(FSocket, nullptr, nullptr);
    if (client < 0) return;
    std::string data;
    char buf[65536];
    std::size_t headEnd = std::string::npos;
    std::size_t want = 0;
    for (;;) {
      const ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
        const std::size_t length = data.find("Content-Length: ");
        want = length == std::string::npos || length > headEnd ? 0 : std::strtoul(data.c_str() + length + 16, nullptr, 10);
      }
      if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
    }
    std::string reply;
    {
      std::lock_guard<std::mutex> lock(FLock);
      FRequests.push_back({data.substr(0, headEnd), headEnd == std::string::npos ? "" : data.substr(headEnd + 4)});
      reply = "HTTP/1.1 " + std::to_string(FStatus) + " X\r\nContent-Type: text/html\r\nContent-Length: " +
              std::to_string(FBody.size()) + "\r\nConnection: close\r\n\r\n" + FBody;
    }
    (void)!send(client, reply.data(), reply.size(), 0);
    close(client);
  }
}
