#include "SshTunnel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libssh/libssh.h>
// The keepalive request and the handling of pending packets without a
// channel; declared among the server's calls, both serve a client as well.
#include <libssh/server.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

#include "UException.h"
#include "UFormatSettings.h"
#include "UUnicode.h"

struct TSshTunnel::TSession {
  ssh_session Session = nullptr;
  ~TSession() {
    if (Session) {
      ssh_disconnect(Session);
      ssh_free(Session);
    }
  }
};

namespace {
// Reads a big-endian length-prefixed field of a public key blob.
bool NextField(const unsigned char*& p, const unsigned char* end, const unsigned char*& field, uint32_t& size) {
  if (end - p < 4) return false;
  size = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
  p += 4;
  if (static_cast<uint32_t>(end - p) < size) return false;
  field = p;
  p += size;
  return true;
}

int BitLength(const unsigned char* data, uint32_t size) {
  while (size > 0 && *data == 0) {
    ++data;
    --size;
  }
  if (size == 0) return 0;
  int bits = static_cast<int>(size) * 8;
  for (unsigned char top = *data; !(top & 0x80); top = static_cast<unsigned char>(top << 1)) --bits;
  return bits;
}

std::string Base64Decode(const char* text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned int acc = 0;
  int bits = 0;
  for (const char* c = text; *c && *c != '='; ++c) {
    const std::size_t v = alphabet.find(*c);
    if (v == std::string::npos) continue;
    acc = (acc << 6) | static_cast<unsigned int>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// The key's strength in bits, read from its public blob.
int KeyBits(ssh_key key) {
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) return 0;
  const std::string blob = Base64Decode(base64);
  ssh_string_free_char(base64);
  const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
  const unsigned char* end = p + blob.size();
  const unsigned char* field;
  uint32_t size;
  int bits = 0;
  if (NextField(p, end, field, size)) {
    const std::string type(reinterpret_cast<const char*>(field), size);
    if (type == "ssh-rsa" || type == "ssh-dss") {
      // rsa: e, then n; dss: p first.
      if (type == "ssh-rsa" && NextField(p, end, field, size) && NextField(p, end, field, size)) bits = BitLength(field, size);
      if (type == "ssh-dss" && NextField(p, end, field, size)) bits = BitLength(field, size);
    } else if (type == "ssh-ed25519") {
      bits = 256;
    } else if (type.rfind("ecdsa-sha2-nistp", 0) == 0) {
      bits = StrToIntDef(std::string_view(type).substr(16), 0);
    }
  }
  return bits;
}

std::string Md5Fingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t len = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_MD5, &hash, &len) != 0) return std::string();
  char* hex = ssh_get_hexa(hash, len);
  std::string text = hex ? hex : "";
  ssh_string_free_char(hex);
  ssh_clean_pubkey_hash(&hash);
  for (char& c : text) c = UUnicode::AsciiLowerChar(c);
  return text;
}

std::string SessionError(ssh_session s) { return ssh_get_error(s); }

// Milliseconds since the kernel last took data from the server on the socket,
// whoever read it (libssh reads inside many of its calls); -1 when the socket
// cannot tell.
long SinceServerData(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_last_data_recv) + sizeof info.tcpi_last_data_recv)
    return -1;
  return static_cast<long>(info.tcpi_last_data_recv);
}

// Asks the server for an answer without waiting for it. The keepalive request
// wants a reply, which a live server always sends (a refusal: it does not
// know the request); data alone could be answered by the kernel of a server
// that hangs. libssh keeps one such request at a time: the first call takes
// in the answer to an earlier one, and the second sends a new one when the
// first did not.
void AskForAnswer(ssh_session s) {
  ssh_set_blocking(s, 0);
  ssh_send_keepalive(s);
  ssh_send_keepalive(s);
  ssh_set_blocking(s, 1);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
} // namespace

TSshTunnel::TSshTunnel() = default;
TSshTunnel::~TSshTunnel() { Disconnect(); }

bool TSshTunnel::IsConnected() const {
  // The forwarding thread alone talks to the session and ends when the
  // session does, so its state is asked rather than the session's.
  std::lock_guard<std::mutex> guard(FLock);
  return FSession && FForwarding;
}

void TSshTunnel::Connect() {
  Disconnect();
  auto session = std::make_unique<TSession>();
  session->Session = ssh_new();
  if (!session->Session) throw Exception("Cannot start an SSH session.");
  ssh_session s = session->Session;
  long timeout = TimeoutSeconds;
  unsigned int port = static_cast<unsigned int>(Port);
  ssh_options_set(s, SSH_OPTIONS_HOST, Host.c_str());
  ssh_options_set(s, SSH_OPTIONS_PORT, &port);
  ssh_options_set(s, SSH_OPTIONS_USER, UserName.c_str());
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
  // Only our own key store decides which hosts are known.
  ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, KnownHostsFile.c_str());
  ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  int no = 0;
  ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
  if (ssh_connect(s) != SSH_OK) throw Exception(SessionError(s));

  ssh_key key = nullptr;
  if (ssh_get_server_publickey(s, &key) != SSH_OK) throw Exception(SessionError(s));
  TSshHostKey info;
  info.Host = Host;
  info.Md5Fingerprint = Md5Fingerprint(key);
  info.Bits = KeyBits(key);
  info.Type = ssh_key_type_to_char(ssh_key_type(key));
  ssh_key_free(key);
  switch (ssh_session_is_known_server(s)) {
  case SSH_KNOWN_HOSTS_OK:
    break;
  case SSH_KNOWN_HOSTS_CHANGED:
  case SSH_KNOWN_HOSTS_OTHER:
    throw Exception("The key of the SSH server " + Host + " has changed (fingerprint " + info.Md5Fingerprint +
                    "). The connection was refused.");
  case SSH_KNOWN_HOSTS_UNKNOWN:
  case SSH_KNOWN_HOSTS_NOT_FOUND:
    if (!ConfirmHostKey)
      throw Exception("The key of the SSH server " + Host + " is not known (fingerprint " + info.Md5Fingerprint +
                      ") and there is no one to confirm it. The connection was refused.");
    if (!ConfirmHostKey(info)) throw Exception("The key of the SSH server " + Host + " was not accepted.");
    if (ssh_session_update_known_hosts(s) != SSH_OK) throw Exception(SessionError(s));
    break;
  default:
    throw Exception(SessionError(s));
  }
  if (ssh_userauth_password(s, nullptr, Password.c_str()) != SSH_AUTH_SUCCESS)
    throw Exception("SSH authentication failed: " + SessionError(s));
  std::lock_guard<std::mutex> guard(FLock);
  FSession = std::move(session);
}

void TSshTunnel::StartForwarding(int localPort, const std::string& destHost, int destPort) {
  if (!FSession) throw Exception("The SSH session is not connected.");
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Exception(std::string("Cannot open a socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(localPort));
  // Loopback only: the tunnel must not open the database to the network.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    const int error = errno;
    ::close(fd);
    throw Exception("Cannot listen on 127.0.0.1:" + std::to_string(localPort) + ": " + std::strerror(error));
  }
  FStop = false;
  FForwarding = true;
  FThread = std::thread(&TSshTunnel::ForwardLoop, this, fd, destHost, destPort);
}

void TSshTunnel::Disconnect() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
  FForwarding = false;
  std::lock_guard<std::mutex> guard(FLock);
  FSession.reset();
}

// One forwarded connection: the accepted client socket and its SSH channel.
struct TSshTunnel::TPipe {
  int Fd;
  ssh_channel Channel;
  bool Finished = false; // the client side ended; closed once this round is done
};

void TSshTunnel::ClosePipe(std::vector<TPipe>& pipes, std::size_t i) {
  ssh_channel_send_eof(pipes[i].Channel);
  ssh_channel_close(pipes[i].Channel);
  ssh_channel_free(pipes[i].Channel);
  ::close(pipes[i].Fd);
  pipes.erase(pipes.begin() + static_cast<std::ptrdiff_t>(i));
}

void TSshTunnel::AcceptClient(int listenFd, std::vector<TPipe>& pipes, const std::string& destHost, int destPort) {
  const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  ssh_session s = FSession->Session;
  ssh_channel channel = ssh_channel_new(s);
  if (channel && ssh_channel_open_forward(channel, destHost.c_str(), destPort, "127.0.0.1", 0) == SSH_OK) {
    pipes.push_back({client, channel});
    return;
  }
  if (OnDebug)
    OnDebug("SSH tunnel: cannot open a forward channel to " + destHost + ":" + std::to_string(destPort) + ": " +
            SessionError(s));
  if (channel) ssh_channel_free(channel);
  ::close(client);
}

void TSshTunnel::ForwardLoop(int listenFd, std::string destHost, int destPort) {
  using Clock = std::chrono::steady_clock;
  std::vector<TPipe> pipes;
  ssh_session s = FSession->Session;
  std::vector<char> buffer(32768);
  std::vector<pollfd> fds;
  const std::chrono::milliseconds readTimeout(ReadTimeoutSeconds > 0 ? ReadTimeoutSeconds * 1000L : 0);
  // Three questions within the read timeout: one answer lost to a slow round
  // trip does not end a live tunnel.
  const auto askEvery = readTimeout / 3;
  Clock::time_point lastHeard = Clock::now(), lastAsked = lastHeard;
  std::string lost;
  while (!FStop) {
    if (!ssh_is_connected(s)) {
      lost = "SSH tunnel: the SSH server " + Host + ":" + std::to_string(Port) +
             " closed the connection: " + SessionError(s);
      break;
    }
    fds.clear();
    fds.push_back({listenFd, POLLIN, 0});
    fds.push_back({ssh_get_fd(s), POLLIN, 0});
    for (const TPipe& p : pipes) fds.push_back({p.Fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 50);
    const Clock::time_point now = Clock::now();
    if (fds[1].revents) {
      if (fds[1].revents & POLLIN) lastHeard = now;
      // Packets without a channel (the answers to keepalives, a server's
      // close) are taken in here, also while no connection is forwarded;
      // left unread they would wake every poll at once.
      ssh_execute_message_callbacks(s);
    }
    const long since = SinceServerData(ssh_get_fd(s));
    if (since >= 0) lastHeard = std::max(lastHeard, now - std::chrono::milliseconds(since));
    if (readTimeout.count() > 0) {
      if (now - lastHeard >= readTimeout) {
        lost = "SSH tunnel: the SSH server " + Host + ":" + std::to_string(Port) + " did not answer for " +
               std::to_string(ReadTimeoutSeconds) + " seconds; the tunnel and its connections are closed.";
        break;
      }
      if (now - lastHeard >= askEvery && now - lastAsked >= askEvery) {
        AskForAnswer(s);
        lastAsked = now;
      }
    }
    const std::size_t polled = pipes.size(); // a connection accepted below was not polled yet
    if (fds[0].revents & POLLIN) AcceptClient(listenFd, pipes, destHost, destPort);
    // Client to server. Pipes are only marked here, so fds and pipes keep
    // their indexes until the round is done.
    for (std::size_t i = 0; i < polled; ++i) {
      if (!(fds[2 + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(pipes[i].Fd, buffer.data(), buffer.size(), 0);
      if (n <= 0 || ssh_channel_write(pipes[i].Channel, buffer.data(), static_cast<uint32_t>(n)) == SSH_ERROR) {
        ::shutdown(pipes[i].Fd, SHUT_RD);
        pipes[i].Finished = true;
      }
    }
    for (std::size_t i = pipes.size(); i-- > 0;)
      if (pipes[i].Finished) ClosePipe(pipes, i);
    // Server to client.
    for (std::size_t i = pipes.size(); i-- > 0;) {
      bool done = false;
      while (ssh_channel_poll_timeout(pipes[i].Channel, 0, 0) > 0) {
        const int n = ssh_channel_read_nonblocking(pipes[i].Channel, buffer.data(), static_cast<uint32_t>(buffer.size()), 0);
        if (n <= 0) break;
        if (!WriteAll(pipes[i].Fd, buffer.data(), static_cast<std::size_t>(n))) {
          done = true;
          break;
        }
      }
      if (done || ssh_channel_is_eof(pipes[i].Channel) || ssh_channel_is_closed(pipes[i].Channel)) ClosePipe(pipes, i);
    }
  }
  if (!lost.empty()) {
    // Said before the connections close, so that the reason comes first in
    // the log, before the failure of whoever waited on them.
    if (OnLost) OnLost(lost);
    // The local ends first: a database driver waiting on one learns at once
    // that it is gone, whatever the session's end still takes.
    for (const TPipe& p : pipes) ::close(p.Fd);
    pipes.clear();
    // Nothing more can be said to a server that is gone; ending the session
    // without a word also frees the channels.
    ssh_silent_disconnect(s);
  }
  while (!pipes.empty()) ClosePipe(pipes, pipes.size() - 1);
  ::close(listenFd);
  FForwarding = false;
}
