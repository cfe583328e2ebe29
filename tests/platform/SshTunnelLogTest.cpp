// The tunnel's forwarding thread logs through the process's loggers while the
// program adds, removes and reads appenders. Built into the platform tests and,
// alone, into a ThreadSanitizer build (tests/support/run_tsan_test.sh).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "SshTunnel.h"
#include "TestSupport.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"

namespace {
// Connects to the port and waits until the other side closes.
void ConnectAndWaitForClose(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
  }
  ::close(fd);
}
} // namespace

TEST(SshTunnelLog, TheForwardingThreadLogsWhileAppendersComeAndGo) {
  const std::string host = Env("STROVIX_TEST_SSH_HOST"), port = Env("STROVIX_TEST_SSH_PORT");
  const std::string user = Env("STROVIX_TEST_SSH_USER"), password = Env("STROVIX_TEST_SSH_PASSWORD");
  if (host.empty() || port.empty() || user.empty() || password.empty())
    SKIP_OR_FAIL("no SSH test server (scripts/test starts one)");
  TSshTunnel tunnel;
  tunnel.Host = host;
  tunnel.Port = std::atoi(port.c_str());
  tunnel.UserName = user;
  tunnel.Password = password;
  tunnel.KnownHostsFile = MakeTestDir("ssh-log") + "/known_hosts";
  tunnel.ConfirmHostKey = [](const TSshHostKey&) { return true; };
  // As the database connection wires it: the tunnel's notices go to the global log.
  tunnel.OnDebug = [](const std::string& message) { TLog::LogInHandler(TLog::Global(), 0, message); };
  TMemoryLogAppender seen;
  TLog::Global().AddAppender(&seen);
  tunnel.Connect();
  // Nothing listens at the destination: every connection makes the forwarding
  // thread log that it could not open the channel.
  const int closed = FreeLoopbackPort();
  const int local = FreeLoopbackPort();
  tunnel.StartForwarding(local, "127.0.0.1", closed);

  constexpr int kConnections = 20;
  std::atomic<bool> clientsDone{false};
  std::thread clients([&] {
    for (int i = 0; i < kConnections; ++i) ConnectAndWaitForClose(local);
    clientsDone = true;
  });
  while (!clientsDone) {
    auto passing = std::make_unique<TMemoryLogAppender>();
    TLog::Global().AddAppender(passing.get());
    const std::string text = seen.GetText();
    EXPECT_TRUE(text.empty() || text.substr(text.size() - 2) == "\r\n");
    passing.reset(); // detaches itself
  }
  clients.join();
  tunnel.Disconnect();
  TLog::Global().RemoveAppender(&seen);

  const std::string text = seen.GetText();
  int notices = 0;
  const std::string notice = "SSH tunnel: cannot open a forward channel to 127.0.0.1:" + std::to_string(closed);
  for (std::size_t at = text.find(notice); at != std::string::npos; at = text.find(notice, at + 1)) ++notices;
  EXPECT_EQ(notices, kConnections) << text;
}
