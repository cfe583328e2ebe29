/*
 * Checks how the classes of a database kind are found by name and how settings are read from
 * config.ini. The factory builds a class name from the kind, looks it up among the registered
 * classes and casts the result, so registration has to come first. The settings are static values
 * that change only when LoadSettings runs, so the tests write the file, load, and then compare. At
 * the end they delete the file and load again to restore the defaults.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "UDB2DateFormatParser.h"
#include "UDBObjectFactory.h"
#include "UDBReadSettings.h"
#include "URttiUtil.h"
#include "USystemUtil.h"
#include "UTableStruct.h"

// Stand-ins for the DB2 classes, registered the way RegisterDBClasses() registers theirs.
class TTstDBDictionary : public TDBDictionary {};
class TTstDBHelper : public TDBHelper {};
class TTstLogonForm : public TDBLogonForm {
public:
  using TDBLogonForm::TDBLogonForm;
};
class TTstTableCreator : public TObject {}; // deliberately of the wrong base type
// Registers no logon option, so that the lookup of a missing class can be tested too.
void RegisterTstClasses() {
  TRttiUtil::RegisterClass<TTstDBDictionary>();
  TRttiUtil::RegisterClass<TTstDBHelper>();
  TRttiUtil::RegisterClass<TTstLogonForm>();
  TRttiUtil::RegisterClass<TTstTableCreator>();
}

TEST(DBObjectFactory, CreatesTheKindsClassesByName) {
  RegisterTstClasses();
  TDBObjectFactory f("Tst");
  EXPECT_EQ(f.GetDBType(), "Tst");
  EXPECT_EQ(f.GetConnection()->ProviderName, "Tst");
  // The dictionary and the executor share the factory's one connection instead of opening their
  // own.
  EXPECT_EQ(f.GetDBDictionary()->Connection(), f.GetConnection());
  EXPECT_EQ(f.GetSqlExecutor()->Connection(), f.GetConnection());
  EXPECT_NE(TDBObjectFactory::NewDBHelper("Tst"), nullptr);
  EXPECT_NE(TDBObjectFactory::NewLogonForm("Tst"), nullptr);
  // The class is found by name, but the cast then fails and names both the wanted and the real
  // type.
  EXPECT_EQ(ErrorOf([&] { TDBObjectFactory::NewTableCreator("Tst"); }), "Cast Error: TObject to TTableCreator, Real type: TTstTableCreator");
  EXPECT_EQ(ErrorOf([&] { TDBObjectFactory::NewDBLogonOption("Tst"); }), "Can not find class type: UTstDBLogonOption.TTstDBLogonOption");
}

TEST(DBObjectFactory, DB2DateParserForTheTableStructure) {
  TTableStruct ts;
  ts.SetDBType("DB2");
  EXPECT_NE(dynamic_cast<TDB2DateFormatParser*>(&ts.DateParser()), nullptr);
  EXPECT_NE(dynamic_cast<TDB2DateFormatParser*>(TDBConvertObjectFactory::NewDateFormatParser("DB2").get()), nullptr);
}

TEST(DBReadSettings, ReadBufferFromConfig) {
  const std::string config = USystemUtil::GetAppDataSubFolder("Strovix") + "config.ini";
  // A DBRead value of 50 equals the default and gives way to Unload's 200, while 100 wins over it.
  // FetchRows passes on 65535 but turns 0, -5 and 70000 into 50, although ReadBuffer keeps them as
  // written.
  struct Case {
    const char* text;
    int buffer, fetch;
  } cases[] = {
      {"[DBRead]\nReadBuffer=50\n[Unload]\nReadBuffer=200\n", 200, 200},
      {"[DBRead]\nReadBuffer=100\n[Unload]\nReadBuffer=200\n", 100, 100},
      {"[DBRead]\nReadBuffer=0\n", 0, 50},
      {"[DBRead]\nReadBuffer=-5\n", -5, 50},
      {"[DBRead]\nReadBuffer=70000\n", 70000, 50},
      {"[DBRead]\nReadBuffer=65535\n", 65535, 65535},
  };
  for (const auto& c : cases) {
    std::ofstream(config) << c.text;
    UDBReadSettings::LoadSettings();
    EXPECT_EQ(UDBReadSettings::ReadBuffer, c.buffer) << c.text;
    EXPECT_EQ(UDBReadSettings::FetchRows(), c.fetch) << c.text;
  }
  std::ofstream(config) << "[DBImport]\nDefaultFieldType=varchar(100)\n";
  UDBImportSettings::LoadSettings();
  EXPECT_EQ(UDBImportSettings::DefaultFieldType, "varchar(100)");
  std::remove(config.c_str());
  UDBReadSettings::LoadSettings();
  EXPECT_EQ(UDBReadSettings::ReadBuffer, 50);
  UDBImportSettings::LoadSettings();
  EXPECT_EQ(UDBImportSettings::DefaultFieldType, "") << "no file, no setting";
}

TEST(DBReadSettings, SshReadTimeoutFromConfig) {
  const std::string config = USystemUtil::GetAppDataSubFolder("Strovix") + "config.ini";
  // Zero, negative and unreadable values fall back to 30, and so does a ReadTimeout in another
  // section.
  struct Case {
    const char* text;
    int seconds;
  } cases[] = {
      {"[SSH]\nReadTimeout=5\n", 5},
      {"[SSH]\nReadTimeout=0\n", 30},
      {"[SSH]\nReadTimeout=-4\n", 30},
      {"[SSH]\nReadTimeout=soon\n", 30},
      {"[DBRead]\nReadTimeout=5\n", 30},
  };
  for (const auto& c : cases) {
    std::ofstream(config) << c.text;
    USSHSettings::LoadSettings();
    EXPECT_EQ(USSHSettings::ReadTimeout, c.seconds) << c.text;
  }
  std::remove(config.c_str());
  USSHSettings::LoadSettings();
  EXPECT_EQ(USSHSettings::ReadTimeout, 30) << "no file, no setting";
}
