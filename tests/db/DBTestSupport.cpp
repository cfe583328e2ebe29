#include "DBTestSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "UDB2DBLogonOption.h"
#include "UDBQuery.h"

// Reports the first variable that is unset or empty. The passwords and the limited user's name are
// not among those checked.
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

void OpenStandinSource(std::unique_ptr<TDBObjectFactory>& db, std::unique_ptr<TDBConvertObjectFactory>& convert) {
  db = std::make_unique<TDBObjectFactory>("DB2");
  auto* option = dynamic_cast<TDB2DBLogonOption*>(db->GetDBLogon()->GetLogonOption());
  // ASSERT_NE leaves only this function. The convert factory and the globals are then untouched,
  // and the connection is not opened.
  ASSERT_NE(option, nullptr);
  SetStandinOption(*option);
  option->ApplyToConnection(*db->GetConnection());
  db->GetConnection()->Open();
  convert = std::make_unique<TDBConvertObjectFactory>();
  convert->SetConnection(db->GetConnection());
  // The globals are plain pointers; the caller's unique_ptrs own the factories and must clear the
  // globals before freeing them.
  SourceDBObjectFactory = db.get();
  SourceDBConvertObjectFactory = convert.get();
}

void DB2Test::SetUp() {
  REQUIRE_STANDIN();
  OpenStandinSource(Factory, ConvertFactory);
}

// The globals go first, so they never point at a freed factory. ConvertFactory goes before Factory
// because it was given Factory's connection. After a skipped SetUp this does nothing harmful: the
// pointers are already empty.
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

// Every row ends with a line end, so no rows give an empty string, and the rows (1, 'one') and (2,
// null) give "1|one\n2|NULL\n".
std::string QueryRows(TDBConnection* connection, const std::string& sql) {
  TDBQuery q(connection);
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

std::string DB2Test::Rows(const std::string& sql) { return QueryRows(Factory->GetConnection(), sql); }

// The process id keeps test programs running side by side apart; the drop removes a sequence left
// by an earlier process with the same id.
TTestSequence::TTestSequence(TDBConnection& connection, const std::string& prefix)
    : FConnection(connection), FName(prefix + "_" + std::to_string(getpid())) {
  Exec("drop sequence if exists " + FName);
  Exec("create sequence " + FName);
}

TTestSequence::~TTestSequence() {
  try {
    Exec("drop sequence if exists " + FName);
  } catch (...) {
  }
}

void TTestSequence::Exec(const std::string& sql) {
  TDBQuery q(&FConnection);
  q.SQL = sql;
  q.ExecSQL();
}

// A new sequence already shows last_value 1 with is_called false, hence the case: 0 before the
// first draw, 1 after it, 3 after the third. stoi stops at the line end.
int TTestSequence::Drawn() {
  return std::stoi(QueryRows(&FConnection, "select case when is_called then last_value else 0 end from " + FName));
}

TActiveStatements::TActiveStatements() {
  SetStandinFields(FObserver);
  FObserver.ProviderName = "DB2";
  FObserver.Open();
}

// The session leaves itself out, since its own query contains the pattern. The pattern goes into
// the statement as it is, so a single quote in it must come doubled.
std::string TActiveStatements::operator()(const std::string& like) {
  return QueryRows(&FObserver, "select count(*) from pg_stat_activity where pid <> pg_backend_pid() and state = "
                               "'active' and query like '" + like + "'");
}

TSleepWatch::TSleepWatch(TDBConnection& watched) {
  // Asked over the watched connection itself, as only that gives its process id. The line end is
  // cut off because the id is put into later statements.
  FBackend = QueryRows(&watched, "select pg_backend_pid()");
  while (!FBackend.empty() && FBackend.back() == '\n') FBackend.pop_back();
  SetStandinFields(FWatcher);
  FWatcher.Open();
}

TSleepWatch::~TSleepWatch() {
  try {
    // Cancelling ends the running statement, not the watched session.
    if (Sleeping()) QueryRows(&FWatcher, "select pg_cancel_backend(" + FBackend + ")");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the sleep could not be cancelled: " << e.what();
  }
}

bool TSleepWatch::Sleeping() {
  return QueryRows(&FWatcher, "select count(*) from pg_stat_activity where pid = " + FBackend +
                                  " and wait_event = 'PgSleep'") != "0\n";
}

const std::string THostileNames::Table = "t;delete from \"SEC\".\"V\";select * from \"SHARED\".\"t\"";
const std::string THostileNames::Column = "x\";y 'z";

THostileNames::THostileNames(TDBConnection& connection) : FConnection(connection) {
  const std::string lock = "/tmp/strovix-hostile-names-" + Env("STROVIX_TEST_DB2_PORT") + ".lock";
  FLock = open(lock.c_str(), O_CREAT | O_RDWR, 0666);
  if (FLock >= 0) flock(FLock, LOCK_EX);
  Drop();
  Exec("create schema \"SEC\"");
  Exec("create schema \"SHARED\"");
  Exec("create table \"SEC\".\"V\" (\"K\" integer)");
  Exec("insert into \"SEC\".\"V\" values (1), (2), (3)");
  Exec("create table \"SHARED\".\"t\" (\"ID\" integer)");
  Exec("create table \"SHARED\"." + Quoted(Table) + " (\"ID\" integer primary key, " + Quoted(Column) +
       " varchar(20))");
  Exec("insert into \"SHARED\"." + Quoted(Table) + " values (1, 'one'), (2, 'two')");
}

THostileNames::~THostileNames() {
  try {
    Drop();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "dropping the hostile-name schemas: " << e.what();
  }
  // The lock is released only after the drop; -1 means no file was opened.
  if (FLock >= 0) {
    flock(FLock, LOCK_UN);
    close(FLock);
  }
}

void THostileNames::Drop() {
  Exec("drop schema if exists \"SEC\" cascade");
  Exec("drop schema if exists \"SHARED\" cascade");
}

std::string THostileNames::Quoted(const std::string& name) {
  std::string out = "\"";
  // For example x";y 'z becomes "x"";y 'z".
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void THostileNames::Exec(const std::string& sql) {
  TDBQuery q(&FConnection);
  q.SQL = sql;
  q.ExecSQL();
}

std::string THostileNames::Rows(const std::string& sql) { return QueryRows(&FConnection, sql); }

bool THostileNames::Exists(const std::string& schema, const std::string& table) {
  TDBQuery q(&FConnection);
  // Both names are passed as parameters, so the quotes and semicolons in them need no escaping.
  q.SQL = "select count(*) from syscat.tables where tabschema = ? and tabname = ?";
  q.AddParam(schema);
  q.AddParam(table);
  q.Open();
  return q.FieldText(0) == "1";
}
