#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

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

std::string RoundTrip(int port, const std::string& text) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "(no connection)";
  }
  ::send(fd, text.data(), text.size(), 0);
  std::string got;
  char buf[4096];
  while (got.size() < text.size()) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return got;
}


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
