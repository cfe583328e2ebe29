#include <gtest/gtest.h>

#include <string>

#include "IniFile.h"
#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "UException.h"

TEST(IniFile, ReadIntegerAcceptsSignedDecimalAndHexFormsOnly) {
  const std::string file = MakeTestDir("ini-integers") + "/n.ini";
  struct Case {
    const char* text;
    int expected; // -999 is the default
  } cases[] = {
      {"42", 42},           {"-7", -7},           {"+5", 5},
      {"$1F", 31},          {"0x1f", 31},         {"0X10", 16},
      {"-$10", -16},        {"$FFFFFFFF", -1},    {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", -999}, {"$100000000", -999}, {"12abc", -999},
      {"", -999},           {"0x", -999},         {"$", -999},
      {"1.5", -999},        {"--1", -999},        {"one", -999},
  };
  TIniFile ini(file);
  for (const Case& c : cases) {
    ini.WriteString("N", "Value", c.text);
    EXPECT_EQ(ini.ReadInteger("N", "Value", -999), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(ini.ReadInteger("N", "Missing", 17), 17);
}

TEST(IniFile, BooleansAreIntegers) {
  const std::string file = MakeTestDir("ini-bools") + "/b.ini";
  TIniFile ini(file);
  ini.WriteBool("B", "On", true);
  ini.WriteBool("B", "Off", false);
  ini.WriteInteger("B", "Two", 2);
  ini.WriteString("B", "Word", "true");
  EXPECT_EQ(ReadBytes(file), "[B]\r\nOn=1\r\nOff=0\r\nTwo=2\r\nWord=true\r\n");
  EXPECT_TRUE(ini.ReadBool("B", "On", false));
  EXPECT_FALSE(ini.ReadBool("B", "Off", true));
  EXPECT_TRUE(ini.ReadBool("B", "Two", false));
  EXPECT_FALSE(ini.ReadBool("B", "Word", false)); // not an integer: the default
  EXPECT_TRUE(ini.ReadBool("B", "Word", true));
  EXPECT_TRUE(ini.ReadBool("B", "Missing", true));
}

TEST(IniFile, EveryCallSeesTheFileAsItIsNow) {
  const std::string file = MakeTestDir("ini-fresh") + "/shared.ini";
  TIniFile ini(file);
  EXPECT_EQ(ini.FileName(), file);
  EXPECT_EQ(ini.ReadString("S", "K", "none"), "none");
  WriteBytes(file, "[S]\nK=first\n");
  EXPECT_EQ(ini.ReadString("S", "K", "none"), "first");
  TIniFile(file).WriteString("S", "K", "second"); // another writer
  EXPECT_EQ(ini.ReadString("S", "K", "none"), "second");
  EXPECT_TRUE(ini.SectionExists("s"));
  EXPECT_TRUE(ini.ValueExists("s", "k"));
  ini.DeleteKey("S", "K");
  EXPECT_FALSE(ini.ValueExists("S", "K"));
  ini.WriteString("T", "A", "1");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"S", "T"}));
  EXPECT_EQ(ini.ReadSection("t"), std::vector<std::string>{"A"});
  ini.EraseSection("T");
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"S"});
}

TEST(IniFile, OverriddenReadStringFeedsTheTypedReads) {
  class TFixedIni : public TIniFile {
  public:
    using TIniFile::TIniFile;
    std::string ReadString(const std::string&, const std::string& key, const std::string& def) override {
      return key == "Number" ? "$20" : key == "Flag" ? "0" : def;
    }
  };
  TFixedIni ini(MakeTestDir("ini-override") + "/never-read.ini");
  TIniFile& base = ini;
  EXPECT_EQ(base.ReadInteger("Any", "Number", 0), 32);
  EXPECT_FALSE(base.ReadBool("Any", "Flag", true));
  EXPECT_EQ(base.ReadInteger("Any", "Other", 5), 5);
}

TEST(IniFile, FailedWritesRaise) {
  const std::string file = MakeTestDir("ini-fail") + "/missing-folder/x.ini";
  TIniFile ini(file);
  EXPECT_THROW(ini.WriteString("S", "K", "v"), Exception);
  EXPECT_EQ(ErrorOf([&] { ini.WriteString("S", "K", "v"); }), "Unable to write to " + file);
  EXPECT_THROW(ini.WriteInteger("S", "K", 1), Exception);
  EXPECT_THROW(ini.WriteString("S", "K", "two\nlines"), Exception);
}
