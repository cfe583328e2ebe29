#pragma once
// A relay on a port of its own on 127.0.0.1 to a server's host and port.
// Held, it takes no new connection: the kernel still completes each one into
// the backlog and takes its first bytes, but no answer comes, as from a
// server that has stopped taking logons. Resumed, it takes what waited and
// relays it. A test stops new logons this way rather than stopping the
// server's listening process, which the suites running beside it share.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class THeldRelay {
public:
  THeldRelay(const std::string& host, const std::string& port) : FHost(host), FPort(port) {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListener, 16) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    FOwnPort = ntohs(address.sin_port);
    FAcceptor = std::thread([this] { Accept(); });
  }
  ~THeldRelay() {
    FStopping = true;
    if (FAcceptor.joinable()) FAcceptor.join();
    {
      std::lock_guard<std::mutex> guard(FLock);
      for (const int fd : FSockets) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : FPumps) t.join();
    for (const int fd : FSockets) ::close(fd);
    if (FListener >= 0) ::close(FListener);
  }
  THeldRelay(const THeldRelay&) = delete;
  THeldRelay& operator=(const THeldRelay&) = delete;

  // 0 when it could not listen.
  int Port() const { return FOwnPort; }
  void Hold() { FHeld = true; }
  void Resume() { FHeld = false; }

private:
  void Accept() {
    while (!FStopping) {
      pollfd p{FListener, POLLIN, 0};
      if (FHeld || ::poll(&p, 1, 20) <= 0 || FHeld) {
        if (FHeld) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = Connect();
      std::lock_guard<std::mutex> guard(FLock);
      FSockets.push_back(client);
      if (server < 0) {
        ::shutdown(client, SHUT_RDWR);
        continue;
      }
      FSockets.push_back(server);
      FPumps.emplace_back([client, server] { Pump(client, server); });
      FPumps.emplace_back([client, server] { Pump(server, client); });
    }
  }

  int Connect() const {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(FHost.c_str(), FPort.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
      fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
      }
    }
    ::freeaddrinfo(found);
    return fd;
  }

  // Bytes from one side to the other until either side ends.
  static void Pump(int from, int to) {
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
        if (n <= 0) {
          ::shutdown(from, SHUT_RD);
          return;
        }
        sent += n;
      }
    }
    ::shutdown(to, SHUT_WR);
  }

  std::string FHost;
  std::string FPort;
  int FListener = -1;
  int FOwnPort = 0;
  std::atomic<bool> FHeld{false};
  std::atomic<bool> FStopping{false};
  std::thread FAcceptor;
  std::mutex FLock;
  std::vector<int> FSockets;
  std::vector<std::thread> FPumps;
};
