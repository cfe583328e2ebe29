#pragma once
#include <memory>
#include <string>

#include "UDBConnection.h"
#include "UObject.h"

// Logon of one database kind; owns the connection.
class TDBLogon : public TObject {
public:
  explicit TDBLogon(const std::string& kind);
  ~TDBLogon() override;
  static std::unique_ptr<TDBLogon> Create(const std::string& kind) { return std::make_unique<TDBLogon>(kind); }

  TDBConnection* GetConnection() const { return FConnection.get(); }
  const std::string& DBType() const { return FDBType; }
  bool IsConnected() const { return FConnection->Connected(); }
  // The connection's description: user, server, port and database.
  std::string GetDescription() const;

private:
  std::string FDBType;
  std::unique_ptr<TDBConnection> FConnection;
};
