#pragma once
// Reaching the DB2 stand-in that scripts/test starts (scripts/db2-standin):
// its connection fields come from STROVIX_TEST_DB2_* variables, and tests that
// need it skip with a message when they are absent (fail under scripts/test).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "UDBObjectFactory.h"

class TDB2DBLogonOption;

// Empty when the stand-in's variables are set; else why the test skips.
std::string StandinMissing();
// The fields of the main test user (or of the user without sysibm.SYSSCHEMATA).
void SetStandinFields(TDBConnection& connection, bool limitedUser = false);
// A TCPIP logon option for the main test user.
void SetStandinOption(TDB2DBLogonOption& option);
// The rows of a query, a line each, fields between "|", NULL as "NULL".
std::string QueryRows(TDBConnection* connection, const std::string& sql);

#define REQUIRE_STANDIN()                                                                        \
  do {                                                                                           \
    const std::string why_ = StandinMissing();                                                   \
    if (!why_.empty()) SKIP_OR_FAIL(why_);                                                       \
  } while (0)

// The source factories of a run, connected to the stand-in as the DB2 kind the
// way the program logs on (its logon option fills the connection), and
// published in the globals.
void OpenStandinSource(std::unique_ptr<TDBObjectFactory>& db, std::unique_ptr<TDBConvertObjectFactory>& convert);

// The source factories of a run, published in the globals and connected to
// the stand-in as the DB2 kind.
class DB2Test : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  TDBConnection& Connection() { return *Factory->GetConnection(); }
  // Runs statements for a test's own fixtures.
  void Exec(const std::string& sql);
  // The rows of a query, values joined by "|", NULL as "NULL", a line each.
  std::string Rows(const std::string& sql);

  std::unique_ptr<TDBObjectFactory> Factory;
  std::unique_ptr<TDBConvertObjectFactory> ConvertFactory;
};

// A sequence of the test's own on the stand-in, made anew and dropped at the
// end: how far it moved tells how many times the server ran a statement that
// draws from it (nextval of Name()).
class TTestSequence {
public:
  TTestSequence(TDBConnection& connection, const std::string& prefix);
  ~TTestSequence();
  TTestSequence(const TTestSequence&) = delete;
  TTestSequence& operator=(const TTestSequence&) = delete;
  const std::string& Name() const { return FName; }
  // The values drawn so far.
  int Drawn();

private:
  void Exec(const std::string& sql);
  TDBConnection& FConnection;
  std::string FName;
};

// Watches, from a connection of its own, whether the server process behind a
// connection sleeps in pg_sleep: a test that stops a sleeping statement tells
// its own from those of test programs running beside it. A sleep still going
// when the watch ends (a failed test) is cancelled.
// A session of its own that counts the stand-in's statements under way on
// other sessions whose text is like a pattern ("0\n" when none).
class TActiveStatements {
public:
  TActiveStatements();
  std::string operator()(const std::string& like);

private:
  TDBConnection FObserver;
};

class TSleepWatch {
public:
  explicit TSleepWatch(TDBConnection& watched);
  ~TSleepWatch();
  TSleepWatch(const TSleepWatch&) = delete;
  TSleepWatch& operator=(const TSleepWatch&) = delete;
  bool Sleeping();
  // The server process of the watched connection.
  const std::string& Backend() const { return FBackend; }

private:
  TDBConnection FWatcher;
  std::string FBackend;
};

// A table whose name is a script, as a user allowed to create tables in a
// shared schema may name one: "SHARED" holds it (columns "ID" and Column, rows
// 1 "one" and 2 "two") and the plain "t" its script ends on; "SEC" holds the
// victim "V" with the rows 1, 2 and 3. Made anew by each test that uses it and
// dropped at its end, under a lock: test programs run side by side on one
// stand-in.
class THostileNames {
public:
  // t;delete from "SEC"."V";select * from "SHARED"."t"
  static const std::string Table;
  // A column name with a double quote, a ";", blanks and a single quote.
  static const std::string Column;
  explicit THostileNames(TDBConnection& connection);
  ~THostileNames();
  THostileNames(const THostileNames&) = delete;
  THostileNames& operator=(const THostileNames&) = delete;
  // A name between double quotes, quotes inside doubled (written here, not
  // by the program under test).
  static std::string Quoted(const std::string& name);
  void Exec(const std::string& sql);
  // The rows of a query, values joined by "|", a line each.
  std::string Rows(const std::string& sql);
  // "1\n2\n3\n" while the victim is untouched.
  std::string VictimRows() { return Rows("select \"K\" from \"SEC\".\"V\" order by 1"); }
  // Whether the catalog lists a table of that name in the schema.
  bool Exists(const std::string& schema, const std::string& table);

private:
  void Drop();
  TDBConnection& FConnection;
  int FLock = -1;
};
