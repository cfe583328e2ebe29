#pragma once
// The SSH tunnel of a database logon: signs on to an SSH server, forwards a
// free local port (on 127.0.0.1) to the database port on that server's host,
// and keeps the host keys the user accepted in the application-data folder.
#include <functional>
#include <memory>
#include <string>

#include "SshTunnel.h"
#include "UObject.h"

class TSSHConnection : public TObject {
public:
  TSSHConnection();
  ~TSSHConnection() override;

  // Raises on failure and is then disconnected; the next call starts over.
  void Connect();
  // Harmless when not connected.
  void Disconnect();
  bool IsConnected() const;
  // From LocalPort upwards, past ports something listens on; the 20th busy
  // port raises "Can not use SSH tunneling: bing listen port error.".
  void FindFreeLocalPort();

  // The text of the question put to the user about a server key that is not
  // in the key storage.
  static std::string ServerKeyConfirmText(const TSshHostKey& key);
  // Asks the user to accept a server key that is not in the key storage; true
  // accepts it and stores it for the host. The GUI sets it; unset (command
  // line, scheduled runs) such a key is refused with an error naming the host
  // and the key's fingerprint.
  static std::function<bool(const TSshHostKey& key)> ConfirmServerKey;

  // The folder of the host-key storage, created when missing.
  static std::string GetKeyStorageFolder();
  static std::string GetKnownHostsFile();

  std::string Host;
  int Port = 0;
  std::string UserName;
  std::string Password;
  // Keeps the port found last, so a later connect starts searching there.
  int LocalPort = 4217;
  int DestPort = 0;

private:
  void BeforeConnect();

  std::unique_ptr<TSshTunnel> FClient;
};
