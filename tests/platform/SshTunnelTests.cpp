#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "SshServerPause.h"
#include "SshTunnel.h"
#include "TestSupport.h"
#include "UException.h"

namespace {
struct TSshSettings {
  std::string Host, User, Password;
  int Port = 0;
};

bool SshSettings(TSshSettings& s) {
  const char* host = std::getenv("STROVIX_TEST_SSH_HOST");
  const char* port = std::getenv("STROVIX_TEST_SSH_PORT");
  const char* user = std::getenv("STROVIX_TEST_SSH_USER");
  const char* password = std::getenv("STROVIX_TEST_SSH_PASSWORD");
  if (!host || !port || !user || !password) return false;
  s = {host, user, password, std::atoi(port)};
  return true;
}

// A loopback echo server: every byte received is sent back.
class TEchoServer {
public:
  TEchoServer() {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    ::listen(FFd, 4);
    FThread = std::thread([this] {
      const int c = ::accept(FFd, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;) ::send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
      ::close(c);
    });
  }
  ~TEchoServer() {
    ::shutdown(FFd, SHUT_RDWR);
    ::close(FFd);
    FThread.join();
  }
  int Port() const { return FPort; }

private:
  int FFd = -1;
  int FPort = 0;
  std::thread FThread;
};

// A connection to 127.0.0.1:port whose reads give up after two minutes, so a
// tunnel that never ends a connection fails the test instead of hanging it.
int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval guard{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the text and reads as many bytes back; what came before the other
// side closed or failed.
std::string Exchange(int fd, const std::string& text) {
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[4096];
  while (got.size() < text.size()) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

std::string RoundTrip(int port, const std::string& text) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return "(no connection)";
  const std::string got = Exchange(fd, text);
  ::close(fd);
  return got;
}

// A tunnel to the test server with a short read timeout, which keeps what it
// was told about losing the server.
class TWatchedTunnel {
public:
  explicit TWatchedTunnel(const TSshSettings& s, const std::string& dir) {
    Tunnel.Host = s.Host;
    Tunnel.Port = s.Port;
    Tunnel.UserName = s.User;
    Tunnel.Password = s.Password;
    Tunnel.KnownHostsFile = MakeTestDir(dir) + "/known_hosts";
    Tunnel.ConfirmHostKey = [](const TSshHostKey&) { return true; };
    Tunnel.ReadTimeoutSeconds = 1;
    Tunnel.OnLost = [this](const std::string& reason) {
      std::lock_guard<std::mutex> guard(FLock);
      FLost += reason + "\n";
    };
  }
  std::string Lost() {
    std::lock_guard<std::mutex> guard(FLock);
    return FLost;
  }
  // Waits until the forwarding ended, for two minutes at most.
  bool WaitUntilEnded() {
    for (int i = 0; i < 6000 && Tunnel.IsConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !Tunnel.IsConnected();
  }
  TSshTunnel Tunnel;

private:
  std::mutex FLock;
  std::string FLost;
};
} // namespace

TEST(SshTunnel, ForwardsThroughTheServerFromLoopbackOnly) {
  TSshSettings s;
  if (!SshSettings(s)) SKIP_OR_FAIL("no SSH test server (scripts/test starts one)");
  const std::string knownHosts = MakeTestDir("ssh-forward") + "/known_hosts";
  TEchoServer echo;
  TSshTunnel tunnel;
  tunnel.Host = s.Host;
  tunnel.Port = s.Port;
  tunnel.UserName = s.User;
  tunnel.Password = s.Password;
  tunnel.KnownHostsFile = knownHosts;
  TSshHostKey seen;
  tunnel.ConfirmHostKey = [&](const TSshHostKey& key) {
    seen = key;
    return true;
  };
  tunnel.Connect();
  EXPECT_EQ(seen.Md5Fingerprint.size(), 47u); // 16 pairs and 15 colons
  EXPECT_EQ(seen.Bits, 256);
  const int local = FreeLoopbackPort();
  tunnel.StartForwarding(local, "127.0.0.1", echo.Port());
  EXPECT_TRUE(tunnel.IsConnected());
  EXPECT_EQ(ListenAddress(local), "0100007F");
  const std::string text(100000, 'x');
  EXPECT_EQ(RoundTrip(local, text), text);
  tunnel.Disconnect();
  EXPECT_FALSE(tunnel.IsConnected());
  EXPECT_EQ(ListenAddress(local), "");
}

TEST(SshTunnel, HostKeysAreCheckedAgainstTheStore) {
  TSshSettings s;
  if (!SshSettings(s)) SKIP_OR_FAIL("no SSH test server (scripts/test starts one)");
  const std::string knownHosts = MakeTestDir("ssh-keys") + "/known_hosts";
  TSshTunnel tunnel;
  tunnel.Host = s.Host;
  tunnel.Port = s.Port;
  tunnel.UserName = s.User;
  tunnel.Password = s.Password;
  tunnel.KnownHostsFile = knownHosts;

  // Nobody to ask: an unknown key is refused, naming the host and the fingerprint.
  const std::string refused = ErrorOf([&] { tunnel.Connect(); });
  EXPECT_NE(refused.find(s.Host), std::string::npos) << refused;
  EXPECT_NE(refused.find("fingerprint"), std::string::npos) << refused;
  int asked = 0;
  tunnel.ConfirmHostKey = [&](const TSshHostKey&) { return ++asked, false; };
  EXPECT_THROW(tunnel.Connect(), Exception);
  EXPECT_FALSE(std::ifstream(knownHosts).good()); // a refused key is not stored
  tunnel.ConfirmHostKey = [&](const TSshHostKey&) { return ++asked, true; };
  tunnel.Connect();
  tunnel.Connect(); // known now: not asked again
  EXPECT_EQ(asked, 2);
  tunnel.Disconnect();

  // A different key stored for the host is refused.
  std::ifstream in(knownHosts);
  std::string stored((std::istreambuf_iterator<char>(in)), {});
  const std::string otherKey = MakeTestDir("ssh-other") + "/other";
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + otherKey).c_str()), 0);
  std::ifstream pub(otherKey + ".pub");
  std::string type, blob;
  pub >> type >> blob;
  std::ofstream(knownHosts) << stored.substr(0, stored.find(' ')) << " " << type << " " << blob << "\n";
  EXPECT_THROW(tunnel.Connect(), Exception);

  TSshTunnel wrong;
  wrong.Host = s.Host;
  wrong.Port = s.Port;
  wrong.UserName = s.User;
  wrong.Password = "not the password";
  wrong.KnownHostsFile = MakeTestDir("ssh-wrong") + "/known_hosts";
  wrong.ConfirmHostKey = [](const TSshHostKey&) { return true; };
  EXPECT_THROW(wrong.Connect(), Exception);
}

// The server stops answering without closing anything (its process is
// stopped, as a silent network cut leaves it): the tunnel finds out by its
// read timeout, says why, and closes a forwarded connection that waits for an
// answer, so that its reader sees the connection fail instead of waiting.
TEST(SshTunnel, AServerThatStopsAnsweringEndsTheTunnelAndItsConnections) {
  TSshSettings s;
  if (!SshSettings(s)) SKIP_OR_FAIL("no SSH test server (scripts/test starts one)");
  for (const bool waiting : {true, false}) {
    SCOPED_TRACE(waiting ? "a connection waits for an answer" : "no connection is forwarded");
    TEchoServer echo;
    TWatchedTunnel watched(s, "ssh-cut");
    watched.Tunnel.Connect();
    const int local = FreeLoopbackPort();
    watched.Tunnel.StartForwarding(local, "127.0.0.1", echo.Port());
    int client = -1;
    if (waiting) {
      client = ConnectLoopback(local);
      ASSERT_GE(client, 0);
      ASSERT_EQ(Exchange(client, "before"), "before");
    }
    TSshServerPause pause(s.Port);
    ASSERT_FALSE(pause.Pids().empty()) << "no server process serves the tunnel";
    if (waiting) {
      const std::string text = "after the cut";
      ASSERT_EQ(::send(client, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
      char c;
      errno = 0;
      const ssize_t n = ::recv(client, &c, 1, 0);
      EXPECT_TRUE(n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
          << "the read still waited after two minutes (" << n << ", " << std::strerror(errno) << ")";
      ::close(client);
    }
    EXPECT_TRUE(watched.WaitUntilEnded());
    const std::string lost = watched.Lost();
    EXPECT_EQ(lost, "SSH tunnel: the SSH server " + s.Host + ":" + std::to_string(s.Port) +
                        " did not answer for 1 seconds; the tunnel and its connections are closed.\n");
    EXPECT_EQ(ListenAddress(local), "");
    watched.Tunnel.Disconnect();
  }
}

// The server ends the session while no connection is forwarded (its
// processes are killed): the tunnel notices without waiting for its read
// timeout, says so, and ends.
TEST(SshTunnel, AServerThatEndsTheSessionEndsAnIdleTunnel) {
  TSshSettings s;
  if (!SshSettings(s)) SKIP_OR_FAIL("no SSH test server (scripts/test starts one)");
  TWatchedTunnel watched(s, "ssh-closed");
  watched.Tunnel.ReadTimeoutSeconds = 0; // waits for ever: only the server's close ends it
  watched.Tunnel.Connect();
  const int local = FreeLoopbackPort();
  watched.Tunnel.StartForwarding(local, "127.0.0.1", FreeLoopbackPort());
  TSshServerPause pause(s.Port);
  ASSERT_FALSE(pause.Pids().empty()) << "no server process serves the tunnel";
  pause.End();
  EXPECT_TRUE(watched.WaitUntilEnded());
  const std::string prefix = "SSH tunnel: the SSH server " + s.Host + ":" + std::to_string(s.Port) + " closed the connection: ";
  const std::string lost = watched.Lost();
  EXPECT_EQ(lost.substr(0, prefix.size()), prefix) << lost;
  EXPECT_EQ(ListenAddress(local), "");
}

// A quiet tunnel to a server that is there stays up well past its read
// timeout: the server's answers to keepalives count as hearing from it.
TEST(SshTunnel, KeepalivesHoldAQuietTunnelToALiveServer) {
  TSshSettings s;
  if (!SshSettings(s)) SKIP_OR_FAIL("no SSH test server (scripts/test starts one)");
  TEchoServer echo;
  TWatchedTunnel watched(s, "ssh-quiet");
  watched.Tunnel.Connect();
  const int local = FreeLoopbackPort();
  watched.Tunnel.StartForwarding(local, "127.0.0.1", echo.Port());
  const int client = ConnectLoopback(local);
  ASSERT_GE(client, 0);
  ASSERT_EQ(Exchange(client, "before"), "before");
  std::this_thread::sleep_for(std::chrono::milliseconds(3500)); // three and a half read timeouts of silence
  EXPECT_EQ(Exchange(client, "after a quiet while"), "after a quiet while");
  EXPECT_TRUE(watched.Tunnel.IsConnected());
  EXPECT_EQ(watched.Lost(), "");
  ::close(client);
  watched.Tunnel.Disconnect();
}
