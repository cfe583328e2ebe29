#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PlatformTestUtil.h"
#include "Registry.h"
#include "TestSupport.h"
#include "UException.h"

namespace {

// Each test gets a store of its own.
class RegistryTest : public ::testing::Test {
protected:
  RegistryTest()
      : FConfig(MakeTestDir(std::string("registry-") + ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        FOverride("XDG_CONFIG_HOME", FConfig) {}

  std::string StoreFile() const { return FConfig + "/Korvali/registry.ini"; }

  std::string FConfig;
  TEnvOverride FOverride;
};

} // namespace

TEST_F(RegistryTest, OpeningCreatesKeysAndParents) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software\\Korvali\\Strovix", false));
  EXPECT_EQ(reg.CurrentPath(), "");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvali\\Strovix", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Korvali\\Strovix");
  EXPECT_TRUE(reg.KeyExists("\\Software"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Korvali"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Korval"));
  EXPECT_TRUE(reg.GetKeyNames().empty());
  EXPECT_TRUE(reg.GetValueNames().empty());

  // A second object, as another part of the program would use, sees the empty key.
  TRegistry other;
  EXPECT_TRUE(other.OpenKey("Software\\Korvali\\Strovix", false));
  EXPECT_EQ(other.GetKeyNames(), std::vector<std::string>{});
  other.CloseKey();
  EXPECT_EQ(other.GetKeyNames(), std::vector<std::string>{"Software"});
}

TEST_F(RegistryTest, RelativePathsFollowTheOpenKey) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software", true));
  ASSERT_TRUE(reg.OpenKey("Korvali\\Strovix", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Korvali\\Strovix");
  EXPECT_TRUE(reg.KeyExists("\\Software\\Korvali\\Strovix"));
  EXPECT_FALSE(reg.KeyExists("\\Korvali")); // not created at the root
  EXPECT_FALSE(reg.OpenKey("\\Elsewhere", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Korvali\\Strovix"); // a failed open keeps the open key
  ASSERT_TRUE(reg.OpenKey("Sub", true));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Korvali\\Strovix\\Sub"));
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  EXPECT_EQ(reg.CurrentPath(), "Software");
}

TEST_F(RegistryTest, NamesMatchCaseInsensitivelyAndKeepTheirFirstSpelling) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvali\\Strovix", true));
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\korvali\\Child", true));
  ASSERT_TRUE(reg.OpenKey("\\software\\KORVALI\\strovix\\\xC3\x9C" "bersicht", true));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvali", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Strovix", "Child"}));
  EXPECT_TRUE(reg.KeyExists("STROVIX\\\xC3\xBC" "BERSICHT"));

  reg.WriteString("MixedCase", "1");
  reg.WriteInteger("MIXEDCASE", 2);
  reg.WriteString("Other", "x");
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"MixedCase", "Other"}));
  EXPECT_EQ(reg.ReadInteger("mixedcase"), 2);
  EXPECT_TRUE(reg.ValueExists("OTHER"));

  EXPECT_EQ(ReadBytes(StoreFile()).find("SOFTWARE"), std::string::npos);
  EXPECT_EQ(ReadBytes(StoreFile()).find("strovix"), std::string::npos);
}

TEST_F(RegistryTest, ValuesRoundTripExactly) {
  const std::vector<std::string> texts = {
      "",
      "  leading and trailing blanks  ",
      "\ttabs\t",
      "a=b=c",
      "\"quoted\"",
      "'single'",
      "line1\r\nline2\nline3\r",
      "[Section]",
      "; not a comment",
      "100% %41 %zz %",
      "back\\slash\\",
      "s:looks typed",
      "i:12",
      "\xC3\xBC" "n\xC3\xAF" "c\xC3\xB6" "de \xF0\x9F\x98\x80",
      std::string("\x01\x1F\x7F nul:") + '\0' + "end",
  };
  const std::vector<std::string> names = {"", "=", " spaced ", "[x]", ";c", "a\\b", "%", "new\nline", "s:", "Name"};
  const std::vector<int> integers = {0, -1, 1, INT_MIN, INT_MAX, 50000};

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Odd [key] = %;", true));
  for (std::size_t i = 0; i < texts.size(); ++i) reg.WriteString("Text" + std::to_string(i), texts[i]);
  for (std::size_t i = 0; i < names.size(); ++i) reg.WriteString(names[i], "value of " + names[i]);
  for (std::size_t i = 0; i < integers.size(); ++i) reg.WriteInteger("Int" + std::to_string(i), integers[i]);

  TRegistry reader; // reads the store afresh, nothing shared with the writer
  ASSERT_TRUE(reader.OpenKey("software\\ODD [KEY] = %;", false));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(reader.ReadString("Text" + std::to_string(i)), texts[i]) << i;
    EXPECT_THROW(reader.ReadInteger("Text" + std::to_string(i)), Exception) << i; // stays text
  }
  for (const std::string& name : names) EXPECT_EQ(reader.ReadString(name), "value of " + name) << name;
  for (std::size_t i = 0; i < integers.size(); ++i) EXPECT_EQ(reader.ReadInteger("Int" + std::to_string(i)), integers[i]);
  EXPECT_EQ(reader.GetValueNames().size(), texts.size() + names.size() + integers.size());
  reader.CloseKey();
  ASSERT_TRUE(reader.OpenKey("Software", false));
  EXPECT_EQ(reader.GetKeyNames(), std::vector<std::string>{"Odd [key] = %;"});

  // One line per value: nothing written can start a line of its own.
  const std::string store = ReadBytes(StoreFile());
  std::size_t lines = 0;
  for (char c : store) lines += c == '\n';
  EXPECT_EQ(store.find('\r'), std::string::npos);
  EXPECT_EQ(lines, 3 + texts.size() + names.size() + integers.size()); // two headers and a blank line between
}

TEST_F(RegistryTest, MissingAndMistypedValues) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvali", true));
  reg.WriteString("Text", "abc");
  reg.WriteInteger("Number", 7);
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("Text"); }), "Invalid data type for 'Text'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("Number"); }), "Invalid data type for 'Number'");

  reg.WriteString("Number", "now text"); // a write replaces the type as well
  EXPECT_EQ(reg.ReadString("Number"), "now text");
  EXPECT_TRUE(reg.DeleteValue("NUMBER"));
  EXPECT_FALSE(reg.DeleteValue("Number"));
  EXPECT_FALSE(reg.ValueExists("Number"));
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Text"});

  // The open key deleted by another writer: further writes fail, reads find nothing.
  TRegistry other;
  ASSERT_TRUE(other.DeleteKey("Software\\Korvali"));
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("Text", "x"); }), "Failed to set data for 'Text'");
  EXPECT_FALSE(reg.ValueExists("Text"));
  EXPECT_EQ(reg.ReadString("Text"), "");
}

TEST_F(RegistryTest, DeleteKeyTakesSubKeysOnly) {
  TRegistry reg;
  for (const char* path : {"\\A\\B\\C\\D", "\\A\\B2", "\\A\\BB", "\\A\\B\\E", "\\AB"})
    ASSERT_TRUE(reg.OpenKey(path, true)) << path;
  ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", false));
  reg.WriteInteger("V", 1);
  reg.CloseKey();

  EXPECT_TRUE(reg.DeleteKey("a\\b"));
  EXPECT_FALSE(reg.DeleteKey("A\\B"));
  EXPECT_FALSE(reg.DeleteKey(""));
  for (const char* gone : {"A\\B", "A\\B\\C", "A\\B\\C\\D", "A\\B\\E"}) EXPECT_FALSE(reg.KeyExists(gone)) << gone;
  for (const char* kept : {"A", "A\\B2", "A\\BB", "AB"}) EXPECT_TRUE(reg.KeyExists(kept)) << kept;
  ASSERT_TRUE(reg.OpenKey("A", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"B2", "BB"}));

  // Re-created, the key is empty: nothing of the old one survives.
  ASSERT_TRUE(reg.OpenKey("B\\C", true));
  EXPECT_FALSE(reg.ValueExists("V"));
}

TEST_F(RegistryTest, HandWrittenStoreIsRead) {
  std::filesystem::create_directories(FConfig + "/Korvali");
  WriteBytes(StoreFile(), "; edited by hand\r\n"
                          "[Software\\Korvali\\Strovix]\r\n"
                          "Plain = just text \r\n"
                          "Count=i:12\r\n"
                          "Count=i:13\r\n"
                          "Escaped=s:a%0Ab\r\n"
                          "[software\\korvali\\strovix]\r\n"
                          "Later=s:merged\r\n");
  TRegistry reg;
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Software"}); // parents exist without sections
  ASSERT_TRUE(reg.OpenKey("Software\\Korvali\\Strovix", false));
  EXPECT_EQ(reg.ReadString("Plain"), "just text");
  EXPECT_EQ(reg.ReadInteger("Count"), 12);
  EXPECT_EQ(reg.ReadString("Escaped"), "a\nb");
  EXPECT_EQ(reg.ReadString("Later"), "merged");

  reg.WriteString("Plain", " now exact ");
  TRegistry again;
  ASSERT_TRUE(again.OpenKey("Software\\Korvali\\Strovix", false));
  EXPECT_EQ(again.ReadString("Plain"), " now exact ");
  EXPECT_EQ(again.GetValueNames(), (std::vector<std::string>{"Plain", "Count", "Escaped", "Later"}));
}

// A store no program writes (one key millions of levels deep, a line of
// megabytes, more keys or bytes than any real store holds) is refused at
// once, naming the file and what is wrong with it, by every call, and a
// change leaves it as it was; one at the limits, far beyond a real store, is
// read.
TEST_F(RegistryTest, AStoreBeyondItsLimitsIsRefusedByName) {
  std::filesystem::create_directories(FConfig + "/Korvali");
  const auto levels = [](std::size_t n) {
    std::string path = "[K";
    for (std::size_t i = 1; i < n; ++i) path += "\\K";
    return path + "]\n";
  };
  const auto keys = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "[K" + std::to_string(i) + "]\n";
    return text;
  };
  const auto values = [](std::size_t n, std::size_t size) {
    std::string text = "[K]\n";
    for (std::size_t i = 0; i < n; ++i) text += "V" + std::to_string(i) + "=s:" + std::string(size, 'x') + "\n";
    return text;
  };
  const struct {
    const char* Name;
    std::string Store;
    const char* Reason; // empty: read
  } cases[] = {
      {"a key of three million levels", levels(3000000), "line 1 is longer than 1 MB"},
      {"a key of 513 levels", "[A]\r\n\r\n" + levels(513), "the key on line 3 is more than 512 levels deep"},
      {"a key of 512 levels", levels(512), ""},
      {"a line of more than a megabyte", "[K]\nV=s:" + std::string(1 << 20, 'x') + "\n", "line 2 is longer than 1 MB"},
      {"more than 10000 keys", keys(10000), "it holds more than 10000 keys"}, // and the root's
      {"10000 keys", keys(9999), ""},
      {"more than 16 MB of values", values(20, 1000000), "it holds more than 16 MB of keys and values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(StoreFile(), c.Store);
    TRegistry reg;
    if (!*c.Reason) {
      EXPECT_TRUE(reg.KeyExists("\\K0") || reg.KeyExists("\\K"));
      continue;
    }
    const std::string expected = "Cannot read the registry " + StoreFile() + ": " + c.Reason;
    struct stat before {}, after {};
    ASSERT_EQ(::stat(StoreFile().c_str(), &before), 0);
    EXPECT_EQ(ErrorOf([&] { reg.KeyExists("\\K"); }), expected);
    EXPECT_EQ(ErrorOf([&] { reg.OpenKey("\\Software\\Korvali\\Strovix", true); }), expected);
    // Never written: a change writes a new file in its place.
    ASSERT_EQ(::stat(StoreFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
  }
}

TEST_F(RegistryTest, ThreadsShareTheStore) {
  constexpr int kThreads = 4, kValues = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      TRegistry reg;
      for (int i = 0; i < kValues; ++i) {
        // Each thread opens with create, as the GUI and the update thread both do.
        if (!reg.OpenKey("\\Software\\Korvali\\Threads", true)) return;
        reg.WriteInteger("T" + std::to_string(t) + "_" + std::to_string(i), i);
      }
    });
  for (std::thread& thread : threads) thread.join();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvali\\Threads", false));
  EXPECT_EQ(reg.GetValueNames().size(), static_cast<std::size_t>(kThreads * kValues));
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kValues; ++i) EXPECT_EQ(reg.ReadInteger("T" + std::to_string(t) + "_" + std::to_string(i)), i);
}

TEST_F(RegistryTest, TwoProcessesShareTheStore) {
  constexpr int kValues = 200;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char start;
      if (read(go[0], &start, 1) != 0) _exit(3); // released together when the parent closes the pipe
      try {
        TRegistry reg;
        if (!reg.OpenKey("Software\\Korvali\\Shared", true)) _exit(1);
        for (int i = 0; i < kValues; ++i)
          reg.WriteString("P" + std::to_string(child) + "_" + std::to_string(i), std::to_string(child * 1000 + i));
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvali\\Shared", false));
  EXPECT_EQ(reg.GetValueNames().size(), 2u * kValues);
  for (int child = 0; child < 2; ++child)
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(reg.ReadString("P" + std::to_string(child) + "_" + std::to_string(i)), std::to_string(child * 1000 + i));
  EXPECT_EQ(FolderEntries(FConfig + "/Korvali"), (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
}

// The store holds the logons' passwords: for its owner only, whatever the
// umask, also where an earlier version left it readable by others.
TEST_F(RegistryTest, TheStoreIsForTheOwnerOnly) {
  const mode_t old = ::umask(022);
  const auto mode = [&] {
    struct stat st {};
    return ::stat(StoreFile().c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvali\\Strovix", true));
  reg.WriteString("Password", "secret");
  EXPECT_EQ(mode(), 0600u);
  ASSERT_EQ(::chmod(StoreFile().c_str(), 0644), 0);
  reg.WriteString("Password", "other");
  EXPECT_EQ(mode(), 0600u);
  ::umask(old);
}
