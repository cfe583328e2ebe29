#include "USSHConnection.h"

#include "UDBReadSettings.h"
#include "UException.h"
#include "ULog.h"
#include "USystemUtil.h"

std::function<bool(const TSshHostKey& key)> TSSHConnection::ConfirmServerKey;

TSSHConnection::TSSHConnection() : FClient(std::make_unique<TSshTunnel>()) {
  FClient->TimeoutSeconds = 15;
  FClient->OnDebug = [](const std::string& message) { TLog::LogInHandler(TLog::Global(), 0, message); };
  // An error: whatever used the tunnel fails next, and this says why.
  FClient->OnLost = [](const std::string& message) { TLog::LogInHandler(TLog::Global(), 3, message); };
}

TSSHConnection::~TSSHConnection() { Disconnect(); }

std::string TSSHConnection::GetKeyStorageFolder() { return USystemUtil::GetAppDataSubFolder(USystemUtil::AppFolderName); }

std::string TSSHConnection::GetKnownHostsFile() { return GetKeyStorageFolder() + "known_hosts"; }

std::string TSSHConnection::ServerKeyConfirmText(const TSshHostKey& key) {
  return "The authenticity of server can not be verified.\r\n"
         "Fingerprint for the key received from server: " +
         key.Md5Fingerprint + ".\r\nKey length: " + std::to_string(key.Bits) +
         " bits.\r\nAre you sure you want to continue connecting?";
}

void TSSHConnection::BeforeConnect() {
  // A new sign-on ends any earlier session first.
  FClient->Disconnect();
  FClient->Host = Host;
  FClient->Port = Port;
  FClient->UserName = UserName;
  FClient->Password = Password;
  FClient->KnownHostsFile = GetKnownHostsFile();
  FClient->ReadTimeoutSeconds = USSHSettings::ReadTimeout;
  // Without someone to ask, the client refuses an unknown key and says which
  // host and fingerprint it refused.
  FClient->ConfirmHostKey = ConfirmServerKey;
}

void TSSHConnection::Connect() {
  try {
    BeforeConnect();
    FClient->Connect();
    FindFreeLocalPort();
    // The database is reached on the SSH server's own host name. The local
    // end listens on 127.0.0.1 only, so the tunnel never opens the database
    // to other hosts.
    FClient->StartForwarding(LocalPort, Host, DestPort);
  } catch (...) {
    FClient->Disconnect();
    throw;
  }
}

void TSSHConnection::Disconnect() { FClient->Disconnect(); }

bool TSSHConnection::IsConnected() const { return FClient->IsConnected(); }

void TSSHConnection::FindFreeLocalPort() {
  int listening = 0;
  while (USystemUtil::IsPortListening(LocalPort)) {
    ++listening;
    if (listening >= 20) throw Exception("Can not use SSH tunneling: bing listen port error.");
    ++LocalPort;
  }
}
