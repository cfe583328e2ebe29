#pragma once
// An SSH client with password sign-on, a host-key check against a key store of
// our own, and local port forwarding: a listener on 127.0.0.1 whose connections
// are carried through the SSH server to a destination host and port. The
// forwarding runs in its own thread, which alone talks to the session after
// the sign-on.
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
  bool IsConnected() const;
  bool IsForwarding() const { return FForwarding; }

  std::string Host;
  int Port = 22;
  std::string UserName;
  std::string Password;
  std::string KnownHostsFile;
  std::function<bool(const TSshHostKey&)> ConfirmHostKey;
  int TimeoutSeconds = 15;
  // Told what the forwarding could not do (a refused forward channel), with
  // the reason. Called on the forwarding thread.
  std::function<void(const std::string&)> OnDebug;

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
