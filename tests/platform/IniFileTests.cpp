/*
 * Tests INI reading and writing against real files, checking results both through the class and as
 * raw bytes or file modes on disk. Typed reads parse the text that ReadString returns, falling
 * back to the caller's default when it is no integer. Contents are looked up afresh on each call,
 * so several objects can work on one file. Writes are held to stricter rules: they raise on
 * failure, narrow the file's permissions and refuse a planted link.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "IniFile.h"
#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "UException.h"

TEST(IniFile, ReadIntegerAcceptsSignedDecimalAndHexFormsOnly) {
  const std::string file = MakeTestDir("ini-integers") + "/n.ini";
  // Hex covers the full 32-bit pattern, so $FFFFFFFF reads as -1, while decimal must fit a signed
  // int: 2147483648 gives the default. The lowest int is spelled as a subtraction because the
  // literal 2147483648 does not fit in int.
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
    // Rewrites the same key each time, so a rejected text must yield -999 and not the number from
    // the previous case.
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
  // Pins the on-disk format: CRLF line ends, no spaces around the equals sign, keys in the order
  // written, booleans as 1 and 0.
  EXPECT_EQ(ReadBytes(file), "[B]\r\nOn=1\r\nOff=0\r\nTwo=2\r\nWord=true\r\n");
  EXPECT_TRUE(ini.ReadBool("B", "On", false));
  EXPECT_FALSE(ini.ReadBool("B", "Off", true));
  // Any nonzero integer counts as true, here 2.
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
  // Bare LF line ends are accepted on reading, although the writer produces CRLF.
  WriteBytes(file, "[S]\nK=first\n");
  EXPECT_EQ(ini.ReadString("S", "K", "none"), "first");
  TIniFile(file).WriteString("S", "K", "second"); // another writer
  EXPECT_EQ(ini.ReadString("S", "K", "none"), "second");
  // Section and key lookups ignore case, while ReadSections below returns names as they were
  // written.
  EXPECT_TRUE(ini.SectionExists("s"));
  EXPECT_TRUE(ini.ValueExists("s", "k"));
  ini.DeleteKey("S", "K");
  EXPECT_FALSE(ini.ValueExists("S", "K"));
  ini.WriteString("T", "A", "1");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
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
  // Calls go through the base type, so they pass only if the typed reads reach ReadString by
  // virtual dispatch: "$20" then parses as hex 32.
  TIniFile& base = ini;
  EXPECT_EQ(base.ReadInteger("Any", "Number", 0), 32);
  EXPECT_FALSE(base.ReadBool("Any", "Flag", true));
  EXPECT_EQ(base.ReadInteger("Any", "Other", 5), 5);
}

// What WriteString wrote reads back as written either way; quotes it cannot
// have added are kept by the reader that asks for them.
TEST(IniFile, QuotesTheWriterDidNotAddAreKeptWhenAsked) {
  const std::string file = MakeTestDir("ini-quotes") + "/q.ini";
  TIniFile ini(file);
  for (const char* text : {"plain", "ORDER ITEMS", "\"ORDER ITEMS\"", "'single'", " lead", "trail ", "\"", "\"\"",
                           "\"a\",\"b\"", "'\"", ""}) {
    ini.WriteString("S", "K", text);
    EXPECT_EQ(ini.ReadString("S", "K", "none"), text);
    EXPECT_EQ(ini.ReadStringKeepingQuotes("S", "K", "none"), text);
  }
  // ReadString strips one matching outer pair. The keeping variant strips it only where the bare
  // text would need protection, such as a leading space or quotes of its own: " x" in quotes loses
  // them, "ORDER ITEMS" keeps them. A quote that closes before the end, as in "a" b, is no outer
  // pair for either reader.
  const struct {
    const char* Line;
    const char* Read;
    const char* Kept;
  } lines[] = {
      {"\"ORDER ITEMS\"", "ORDER ITEMS", "\"ORDER ITEMS\""},
      {"'single'", "single", "'single'"},
      {"\"A B\",\"C D\"", "A B\",\"C D", "\"A B\",\"C D\""},
      {"  \"x\"  ", "x", "\"x\""},
      {"\"\"x\"\"", "\"x\"", "\"x\""},
      {"\" x\"", " x", " x"},
      {"\"a\" b", "\"a\" b", "\"a\" b"},
  };
  for (const auto& l : lines) {
    // Writes the line directly, since WriteString could add quotes and change the input under
    // test.
    WriteBytes(file, std::string("[S]\nK=") + l.Line + "\n");
    EXPECT_EQ(ini.ReadString("S", "K", "none"), l.Read) << l.Line;
    EXPECT_EQ(ini.ReadStringKeepingQuotes("S", "K", "none"), l.Kept) << l.Line;
  }
  // The default is handed back untouched, quotes included.
  EXPECT_EQ(ini.ReadStringKeepingQuotes("S", "Missing", "\"def\""), "\"def\"");
}

TEST(IniFile, FailedWritesRaise) {
  // The parent folder is never created, so opening the file for writing has to fail.
  const std::string file = MakeTestDir("ini-fail") + "/missing-folder/x.ini";
  TIniFile ini(file);
  EXPECT_THROW(ini.WriteString("S", "K", "v"), Exception);
  EXPECT_EQ(ErrorOf([&] { ini.WriteString("S", "K", "v"); }), "Unable to write to " + file);
  EXPECT_THROW(ini.WriteInteger("S", "K", 1), Exception);
  EXPECT_THROW(ini.WriteString("S", "K", "two\nlines"), Exception);
}

// An INI file this program writes is a session file holding a password: for
// its owner only, whatever the umask, also where it was readable before; a
// narrower mode the owner gave it stays.
TEST(IniFile, WrittenFilesAreForTheOwnerOnly) {
  // With this umask a plainly created file would end up as 0644, so finding 0600 shows that the
  // writer restricts the mode itself.
  const mode_t old = ::umask(022);
  const std::string dir = MakeTestDir("ini-modes");
  // Permissions may only shrink: 0644 loses the group and other bits and becomes 0600, while 0400
  // must not regain owner write.
  const struct {
    const char* Name;
    int Existing; // -1: no file yet
    unsigned Expected;
  } cases[] = {{"new.uld", -1, 0600}, {"shared.uld", 0644, 0600}, {"narrow.uld", 0400, 0400}};
  for (const auto& c : cases) {
    const std::string file = dir + "/" + c.Name;
    if (c.Existing >= 0) {
      WriteBytes(file, "[SourceDB]\r\n");
      // Sets the mode explicitly because the one WriteBytes leaves depends on the umask.
      ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.Existing)), 0);
    }
    TIniFile(file).WriteString("SourceDB", "Password", "secret");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, c.Expected) << c.Name;
  }
  ::umask(old);
}

// A session file reached through a link another user planted in a shared
// sticky folder is not written; the error names the link.
TEST(IniFile, APlantedLinkIsRefusedByName) {
  const std::string dir = MakeTestDir("ini-planted");
  const std::string shared = dir + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  // A separate chmod is needed because mkdir filters its mode through the umask, which could
  // remove the write bits for others.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string victim = dir + "/victim.ini";
  WriteBytes(victim, "[Mine]\r\nKey=kept\r\n");
  const std::string link = shared + "/session.uld";
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  // lchown changes the link itself, not its target. The uid only has to differ from the one
  // running the test, hence the second choice; a group of -1 leaves the group as it is.
  ASSERT_EQ(::lchown(link.c_str(), ::geteuid() == 65534 ? 65533 : 65534, static_cast<gid_t>(-1)), 0)
      << "giving the link to another user needs root";
  const std::string error = ErrorOf([&] { TIniFile(link).WriteString("SourceDB", "Password", "secret"); });
  EXPECT_NE(error.find("Unable to write to " + link), std::string::npos) << error;
  EXPECT_NE(error.find("symbolic link \"" + link + "\""), std::string::npos) << error;
  // The target's bytes must be unchanged, since an error raised after writing through the link
  // would still satisfy the checks above.
  EXPECT_EQ(ReadBytes(victim), "[Mine]\r\nKey=kept\r\n");
}
