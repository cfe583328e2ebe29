#include <gtest/gtest.h>

#include "UApp.h"
#include "UDBConvertCmdLineProcessor.h"

TEST(App, NameFromTheProgramFile) {
  const struct {
    const char *path, *name;
  } cases[] = {
      {"/usr/bin/strovix", "strovix"},
      {"Tool.exe", "Tool"},
      {"TOOL.EXE", "TOOL.EXE"}, // the replacement is case-sensitive
      {"/opt/a.exe.exe", "a.exe"},
      {"/opt/my.exe-tool", "my-tool"},
  };
  for (const auto& c : cases) EXPECT_EQ(TApp::MakeAppName(c.path), c.name) << c.path;
}

TEST(CmdLineProcessor, ArgumentsAreFoundByNameWithoutRegardToCase) {
  TDBConvertCmdLineProcessor p({"Session=\"/a b/x.uld\"", "session=/other.uld", "sql=a=b", "LOGFILE="});
  ASSERT_TRUE(p.Init());
  EXPECT_EQ(p.Param("SESSION"), "/a b/x.uld"); // first match, quotes removed
  EXPECT_EQ(p.Param("sql"), "a=b");             // everything after the first "="
  EXPECT_EQ(p.Param("logfile"), "");
  EXPECT_EQ(p.Param("workspace"), "");
  EXPECT_EQ(p.LogFile(), "");
  TDBConvertCmdLineProcessor none(std::vector<std::string>{});
  EXPECT_FALSE(none.Init());
}

TEST(CmdLineProcessor, DatabaseParametersAreNamedByDatabaseOrServer) {
  const struct {
    std::vector<std::string> args;
    bool has;
  } cases[] = {
      {{"db2_server=S"}, true},
      {{"server=S"}, true},
      {{"DB2_Database=S"}, true},
      {{"database=S"}, true},
      {{"sqlserver_x=1"}, true},
      {{"db2_hostname=h", "db2_port=1", "db2_username=u", "db2_password=p"}, false},
      {{"session=x.uld", "logfile=l"}, false},
      {{"x=database"}, false}, // only names count
  };
  for (const auto& c : cases) {
    TDBConvertCmdLineProcessor p(c.args);
    ASSERT_TRUE(p.Init());
    EXPECT_EQ(p.HasDBParams(), c.has) << c.args[0];
  }
}
