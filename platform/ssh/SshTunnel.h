#pragma once
// An SSH client with password sign-on, a host-key check against a key store of
// our own, and local port forwarding: a listener on 127.0.0.1 whose connections
// are carried through the SSH server to a destination host and port. The
// forwarding runs in its own thread, which alone talks to the session after
// the sign-on. A server that stops answering (a network cut nobody announces)
// is found by keepalives and a read timeout: the tunnel then ends and closes
// its forwarded connections, so that no one waits on them for ever.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TSshHostKey {
  std::string Host;           // the name the key is stored under
  std::string Md5Fingerprint; // lowercase hexadecimal pairs separated by ":"
  int Bits = 0;
  std::string Type;
};

class TSshTunnel {
public:
  TSshTunnel();
  ~TSshTunnel();
  TSshTunnel(const TSshTunnel&) = delete;
  TSshTunnel& operator=(const TSshTunnel&) = delete;

  // Signs on. A host not in the key store is put to ConfirmHostKey; without a
  // handler (no one to ask) it is refused. A host whose stored key differs is
  // always refused. Raises with the reason.
  void Connect();
  // Listens on 127.0.0.1:localPort and forwards to destHost:destPort from the
  // SSH server. Raises when the port cannot be bound.
  void StartForwarding(int localPort, const std::string& destHost, int destPort);
  // Stops forwarding and signs off; harmless when not connected.
  void Disconnect();
  // Signed on and forwarding; false once the forwarding ended, also when the
  // server was lost.
  bool IsConnected() const;
  bool IsForwarding() const { return FForwarding; }

  std::string Host;
  int Port = 22;
  std::string UserName;
  std::string Password;
  std::string KnownHostsFile;
  std::function<bool(const TSshHostKey&)> ConfirmHostKey;
  int TimeoutSeconds = 15;
  // How long the server may stay silent while forwarding before the tunnel
  // counts it as lost; a quiet server is asked for an answer (a keepalive)
  // several times within it. 0 waits for ever.
  int ReadTimeoutSeconds = 30;
  // Told what the forwarding could not do (a refused forward channel), with
  // the reason. Called on the forwarding thread.
  std::function<void(const std::string&)> OnDebug;
  // Told once why the tunnel ended by itself (the server did not answer
  // within the read timeout, or closed the session), before its forwarded
  // connections are closed. Called on the forwarding thread.
  std::function<void(const std::string&)> OnLost;

private:
  void ForwardLoop(int listenFd, std::string destHost, int destPort);
  struct TPipe;
  void AcceptClient(int listenFd, std::vector<TPipe>& pipes, const std::string& destHost, int destPort);
  static void ClosePipe(std::vector<TPipe>& pipes, std::size_t i);

  struct TSession;
  std::unique_ptr<TSession> FSession;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FForwarding{false};
  mutable std::mutex FLock;
};
