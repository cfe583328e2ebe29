#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "UApp.h"
#include "SessionFixture.h"
#include "UConvertSession.h"
#include "USourceOptions.h"
#include "UConvertSessionCmdHandler.h"
#include "UConvertSessionObjectFactory.h"
#include "UConvertTypeOptions.h"
#include "UCoreHooks.h"
#include "UDBConvertCmdLineProcessor.h"
#include "UDBObjectFactory.h"
#include "USessionManager.h"
#include "UStrovix.h"
#include "UVantrelSessionObjectFactory.h"
#include "ULog.h"
#include "USystemUtil.h"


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

TEST(CmdLineProcessor, DoubleQuotesInsideAValueAreKept) {
  const struct {
    const char *argument, *value;
  } cases[] = {
      {R"(db2_password=pa"ss)", R"(pa"ss)"},
      {R"(db2_password="pa"ss")", R"(pa"ss)"}, // one enclosing pair goes
      {R"(db2_password=""x"")", R"("x")"},
      {R"(db2_password="")", ""},
      {R"(db2_password=")", R"(")"},
      {R"(db2_password="x)", R"("x)"},
      {R"(db2_password=x")", R"(x")"},
      {R"(db2_password=a "b" c)", R"(a "b" c)"},
      {R"(db2_password=x=" y ")", R"(x=" y ")"}, // the pair must enclose the value after the first "="
  };
  for (const auto& c : cases) {
    TDBConvertCmdLineProcessor p({c.argument});
    ASSERT_TRUE(p.Init());
    EXPECT_EQ(p.Param("db2_password"), c.value) << c.argument;
  }
  // A quote in the name is no enclosing pair of a value.
  EXPECT_EQ(TCmdLineProcessor::Unquoted(R"("session=x.uld")"), R"("session=x.uld")");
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

TEST(App, ObjectsOfTheCommandLineRoad) {
  EXPECT_EQ(ErrorOf([] { TApp::Instance(); }), "TApp not create.");
  EXPECT_EQ(ErrorOf([] { TConvertApp::GetInstance(); }), "TConvertApp not create.");
  EXPECT_EQ(ErrorOf([] { TDBConvertApp::GetInstance(); }), "TDBConvertApp not create.");
  TStrovix* app = TStrovix::Instance("/opt/strovix", {"session=x.uld"});
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(TStrovix::Instance("/other", {}), app);
  EXPECT_TRUE(app->IsCommandLine());
  EXPECT_FALSE(TApp::IsGUI());
  EXPECT_FALSE(TCoreHooks::CallIsGUI());
  // Published for the rest of the process: the product's factory, a DB2
  // source side and no target database, but conversion factories for both.
  EXPECT_EQ(ConvertSessionObjectFactory, app->SessionObjectFactory());
  EXPECT_NE(dynamic_cast<TVantrelSessionObjectFactory*>(ConvertSessionObjectFactory), nullptr);
  ASSERT_NE(SourceDBObjectFactory, nullptr);
  EXPECT_EQ(SourceDBObjectFactory->GetDBType(), "DB2");
  EXPECT_EQ(TargetDBObjectFactory, nullptr);
  EXPECT_NE(SourceDBConvertObjectFactory, nullptr);
  EXPECT_NE(TargetDBConvertObjectFactory, nullptr);
  EXPECT_NE(app->GetSourceLogonOption(), nullptr);
  EXPECT_EQ(app->GetTargetLogonOption(), nullptr);
  EXPECT_FALSE(StandardDateTimeText);
  // The wizards' session manager, published for their Save Session.
  ASSERT_NE(app->SessionManager(), nullptr);
  EXPECT_EQ(TSessionManager::Current, app->SessionManager());
  EXPECT_EQ(app->SessionManager()->BatchFileCreator(), app->BatchFileCreator());
  // Without an open connection: operating system, language, decimal separator.
  const std::string info = app->GetSystemInfo();
  EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 2) << info;
  EXPECT_NE(info.find("\r\nSystem Decimal Separator: "), std::string::npos);
  EXPECT_EQ(app->GetSourceDBInfo(), "");
  // The exception report never shows on this road.
  bool shown = false;
  TAppHooks::ShowExceptionReport = [&](const std::string&) { shown = true; };
  app->DisplayError("boom");
  TAppHooks::ShowExceptionReport = nullptr;
  EXPECT_FALSE(shown);
  EXPECT_EQ(&TApp::Instance(), app);
  TStrovix::Free();
  EXPECT_EQ(TApp::Current(), nullptr);
  EXPECT_EQ(TSessionManager::Current, nullptr);
  EXPECT_EQ(ConvertSessionObjectFactory, nullptr);
  EXPECT_EQ(SourceDBObjectFactory, nullptr);
  EXPECT_EQ(SourceDBConvertObjectFactory, nullptr);
  EXPECT_EQ(TargetDBConvertObjectFactory, nullptr);
}

// Each session file run from the command line makes its convert type the
// program's current one before it runs (the memory sources of the core tests
// stand in for the database).
TEST(CmdLineProcessor, ASessionFilesConvertTypeBecomesTheCurrentOne) {
  TFactoryScope scope;
  TMemTable table;
  table.Columns = {"ID"};
  table.Rows = {{"1"}};
  MemTables()["CURRENT"] = table;
  const std::string dir = MakeTestDir("current-convert-type");
  const struct {
    const char* File;
    const char* ConvertType;
    const char* Text;
  } cases[] = {
      {"one.uld", "MemToFlat", "ConvertType: MemToFlat, SourceType: Mem, DestType: Flat, SourceStoreType: "},
      {"many.ula", "MemSetToFlatSet",
       "ConvertType: MemSetToFlatSet, SourceType: MemSet, DestType: FlatSet, SourceStoreType: "},
  };
  for (const auto& c : cases) {
    const std::string file = dir + "/" + c.File;
    auto session = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(c.ConvertType));
    if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(&session->SourceSetOptions()))
      dynamic_cast<TMemChoiceOptions&>(set->ChoiceOptions()).Tables = {"CURRENT"};
    else
      session->SourceSetOptions().SourceOptions().SetSourceItem("CURRENT");
    session->SaveToFile(file);
    session.reset();
    TConvertSessionCmdHandler(scope.Factory.get()).Run(file, dir + "/run.log");
    EXPECT_EQ(TConvertTypeOptions::Current().GetText(), c.Text) << c.File;
  }
}

// On the window road an exception caught in an event handler reaches the
// program's exception report through the core's hook; the hook is the core's
// own again once the window road ends.
TEST(App, TheWindowRoadRoutesHandlerExceptionsToTheExceptionReport) {
  TStrovix* app = TStrovix::Instance("/opt/strovix", {});
  ASSERT_NE(app, nullptr);
  std::vector<std::string> shown;
  TAppHooks::ShowExceptionReport = [&](const std::string& m) { shown.push_back(m); };
  TVantrel::MainWindowRoad = [](TVantrel&) {
    TCoreHooks::CallReportException("Can not load session");
    return 0;
  };
  EXPECT_EQ(app->Run(), 0);
  TVantrel::MainWindowRoad = nullptr;
  TAppHooks::ShowExceptionReport = nullptr;
  TStrovix::Free();
  EXPECT_EQ(shown, (std::vector<std::string>{"Can not load session"}));
  EXPECT_FALSE(TCoreHooks::ReportException);
}

// Every per-user file lives under the program's one folder name, whatever
// the program file is called, so "Open Exception File" finds what was written.
TEST(App, TheExceptionLogGoesUnderTheProgramsOneFolder) {
  TStrovix* app = TStrovix::Instance("/opt/bin/tool", {});
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->AppName(), "tool");
  TVantrel::MainWindowRoad = [](TVantrel&) {
    TLog::Global().Error("the window road failed here");
    return 0;
  };
  EXPECT_EQ(app->Run(), 0);
  TVantrel::MainWindowRoad = nullptr;
  TStrovix::Free();
  const std::string log = USystemUtil::GetAppDataFolder() + "/Strovix/exception.log";
  EXPECT_NE(ReadWholeFile(log).find("the window road failed here"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(USystemUtil::GetAppDataFolder() + "/tool"));
  EXPECT_EQ(USystemUtil::GetExceptionLogFile(USystemUtil::AppFolderName), log);
}

// The exception log may quote a logon with its password: for the owner only,
// whatever the umask.
TEST(App, TheExceptionLogIsForTheOwnerOnly) {
  const mode_t old = ::umask(022);
  TStrovix* app = TStrovix::Instance("/opt/bin/strovix", {});
  ASSERT_NE(app, nullptr);
  TVantrel::MainWindowRoad = [](TVantrel&) {
    TLog::Global().Error("a logon failed");
    return 0;
  };
  EXPECT_EQ(app->Run(), 0);
  TVantrel::MainWindowRoad = nullptr;
  TStrovix::Free();
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(USystemUtil::GetExceptionLogFile(USystemUtil::AppFolderName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}
