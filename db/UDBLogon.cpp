#include "UDBLogon.h"

#include <algorithm>
#include <iterator>

#include "OdbcError.h"
#include "UDBObjectFactory.h"
#include "UDBQuery.h"
#include "ULog.h"
#include "USSHConnection.h"

std::function<std::unique_ptr<TDBLogonForm>(const std::string& kind)> TDBLogon::LogonFormFactory;
std::function<void(const std::string& message)> TDBLogon::ShowErrorMessage;

TDBLogon::TDBLogon(const std::string& kind)
    : FDBType(kind), FConnection(TDBObjectFactory::NewConnection(kind)),
      FTunnel(std::make_unique<TSSHConnection>()) {}

TDBLogon::~TDBLogon() {
  FLogonForm.reset();
  FLogonOption.reset();
  // The database session ends before its transport does.
  Logoff();
}

TDBLogonOption* TDBLogon::GetLogonOption() {
  if (!FLogonOption) {
    FLogonOption = TDBObjectFactory::NewDBLogonOption(FDBType);
    FLogonOption->AttachConnection(*FConnection);
  }
  return FLogonOption.get();
}

std::string TDBLogon::GetDescription() { return GetLogonOption()->GetDescription(*FConnection); }

bool TDBLogon::LogonWithDialog() {
  if (!FLogonForm) {
    if (!LogonFormFactory)
      throw Exception("The logon dialog of " + FDBType + " needs the graphical interface, which is not running.");
    FLogonForm = LogonFormFactory(FDBType);
    if (!FLogonForm) throw Exception("The logon dialog of " + FDBType + " could not be created.");
    FLogonForm->SetSSHConnection(FTunnel.get());
    FLogonForm->SetDBLogonOption(GetLogonOption());
  }
  FLogonForm->SetConnection(FConnection.get());
  FLogonForm->SetFormUseMode(fumSingleLogon);
  FLogonForm->ShowModal();
  const bool connected = IsConnected();
  GetLogonOption()->AfterLogon(*FConnection);
  return connected;
}

void TDBLogon::Logoff() {
  FConnection->Close();
  FTunnel->Disconnect();
}

void TDBLogon::ConnectTunnel() {
  FTunnel->DestPort = FConnection->Port;
  FTunnel->Connect();
  FConnection->Server = "127.0.0.1";
  FConnection->Port = FTunnel->LocalPort;
}

bool TDBLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
  TDBLogonOption* option = GetLogonOption();
  option->LoadFromIni(fileName, section);
  // An open connection would otherwise stay on its old settings (and an old
  // tunnel would be replaced under it).
  if (IsConnected()) Logoff();
  option->ApplyToConnections(*FConnection, *FTunnel);
  if (option->UseSSH) {
    try {
      ConnectTunnel();
    } catch (const std::exception& e) {
      throw Exception("Can not via ini login database " + FConnection->Database + ". At SSH connect: " + e.what());
    }
  }
  try {
    FConnection->Open();
  } catch (const std::exception& e) {
    throw Exception("Can not via ini login database " + FConnection->Database + ". " + e.what());
  }
  const bool connected = IsConnected();
  option->AfterLogon(*FConnection);
  return connected;
}

bool TDBLogon::LogonFromCmdLine(const TStringList& params) {
  TDBLogonOption* option = GetLogonOption();
  option->LoadFromCmdLine(params);
  if (IsConnected()) Logoff();
  option->ApplyToConnections(*FConnection, *FTunnel);
  try {
    FConnection->Open();
  } catch (const std::exception& e) {
    throw Exception("Can not via cmd login database " + FConnection->Database + ". " + e.what());
  }
  const bool connected = IsConnected();
  option->AfterLogon(*FConnection);
  return connected;
}

bool TDBLogon::EnsureConnected() {
  std::string sql;
  try {
    sql = TDBObjectFactory::NewDBHelper(FConnection->ProviderName)->GetKeepAliveSql();
  } catch (const std::exception& e) {
    // A kind without a dialect has no statement; its open state decides.
    TLog::LogInHandler(TLog::Global(), 0, std::string("No keep-alive statement: ") + e.what());
  }
  bool alive = false;
  if (!sql.empty()) {
    try {
      TDBQuery query(FConnection.get());
      query.SQL = sql;
      query.Open();
      alive = true;
    } catch (const EOdbcError& e) {
      // The server refused the statement itself (its syntax, its data, the
      // transaction's state): it answered, so the connection stands, and
      // closing it would cut what else is open on it. A session the server
      // ended (class 57, an operator's or a shutdown's) or a link gone (08)
      // is lost.
      static const char* const refused[] = {"0A", "21", "22", "23", "25", "42"};
      const std::string cls = e.SqlState.substr(0, 2);
      alive = FConnection->Connected() &&
              std::any_of(std::begin(refused), std::end(refused), [&](const char* c) { return cls == c; });
      TLog::LogInHandler(TLog::Global(), 0, std::string("Keep-alive check failed: ") + e.what());
    } catch (const std::exception& e) {
      TLog::LogInHandler(TLog::Global(), 0, std::string("Keep-alive check failed: ") + e.what());
    }
  } else {
    alive = IsConnected();
  }
  if (alive) return true;
  try {
    // A connection the server dropped still counts itself open.
    FConnection->Close();
    FConnection->Open();
  } catch (const std::exception& e) {
    if (ShowErrorMessage) ShowErrorMessage(e.what());
  }
  return IsConnected();
}
