#include "DBTestSupport.h"

#include <cstdlib>

#include "UDB2DBLogonOption.h"
#include "UDBQuery.h"

std::string StandinMissing() {
  for (const char* name : {"STROVIX_ODBC_DRIVER", "STROVIX_TEST_DB2_HOST", "STROVIX_TEST_DB2_PORT",
                           "STROVIX_TEST_DB2_DATABASE", "STROVIX_TEST_DB2_USER"})
    if (Env(name).empty())
      return std::string("The DB2 stand-in is not running: ") + name +
             " is not set (run the tests through scripts/test, or source the env file of scripts/db2-standin start)";
  return "";
}

void SetStandinFields(TDBConnection& c, bool limitedUser) {
  c.Server = Env("STROVIX_TEST_DB2_HOST");
  c.Port = std::atoi(Env("STROVIX_TEST_DB2_PORT").c_str());
  c.Database = Env("STROVIX_TEST_DB2_DATABASE");
  c.UserName = Env(limitedUser ? "STROVIX_TEST_DB2_LIMITED_USER" : "STROVIX_TEST_DB2_USER");
  c.Password = Env(limitedUser ? "STROVIX_TEST_DB2_LIMITED_PASSWORD" : "STROVIX_TEST_DB2_PASSWORD");
}

void SetStandinOption(TDB2DBLogonOption& o) {
  o.Hostname = Env("STROVIX_TEST_DB2_HOST");
  o.Port = Env("STROVIX_TEST_DB2_PORT");
  o.Database = Env("STROVIX_TEST_DB2_DATABASE");
  o.Username = Env("STROVIX_TEST_DB2_USER");
  o.Password = Env("STROVIX_TEST_DB2_PASSWORD");
  o.Protocol = "TCPIP";
}

void DB2Test::SetUp() {
  REQUIRE_STANDIN();
  Factory = std::make_unique<TDBObjectFactory>("DB2");
  // Logged on as the program does it: the logon option fills the connection.
  auto* option = dynamic_cast<TDB2DBLogonOption*>(Factory->GetDBLogon()->GetLogonOption());
  ASSERT_NE(option, nullptr);
  SetStandinOption(*option);
  option->ApplyToConnection(*Factory->GetConnection());
  Factory->GetConnection()->Open();
  ConvertFactory = std::make_unique<TDBConvertObjectFactory>();
  ConvertFactory->SetConnection(Factory->GetConnection());
  SourceDBObjectFactory = Factory.get();
  SourceDBConvertObjectFactory = ConvertFactory.get();
}

void DB2Test::TearDown() {
  SourceDBObjectFactory = nullptr;
  SourceDBConvertObjectFactory = nullptr;
  ConvertFactory.reset();
  Factory.reset();
}

void DB2Test::Exec(const std::string& sql) {
  TDBQuery q(Factory->GetConnection());
  q.SQL = sql;
  q.ExecSQL();
}

std::string DB2Test::Rows(const std::string& sql) {
  TDBQuery q(Factory->GetConnection());
  q.SQL = sql;
  q.Open();
  std::string out;
  for (; !q.Eof(); q.Next()) {
    for (int i = 0; i < q.FieldCount(); ++i)
      out += (i ? "|" : "") + (q.IsNull(i) ? std::string("NULL") : std::string(q.FieldText(i)));
    out += "\n";
  }
  return out;
}
