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

#define REQUIRE_STANDIN()                                                                        \
  do {                                                                                           \
    const std::string why_ = StandinMissing();                                                   \
    if (!why_.empty()) SKIP_OR_FAIL(why_);                                                       \
  } while (0)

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
