#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MruList.h"
#include "PlatformTestUtil.h"
#include "Registry.h"
#include "TestSupport.h"
#include "UException.h"
#include "EnvOverride.h"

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

namespace {
// Another user of the machine, as the owner of what it planted.
uid_t Planter() { return ::geteuid() == 65534 ? 65533 : 65534; }

void OwnBy(const std::string& path, uid_t owner) {
  ASSERT_EQ(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path << ": needs root";
}
} // namespace

// A run whose settings folder lies in another user's folder (root with HOME
// naming it) makes neither the store's folder nor its lock through a link
// that user planted there: the file the link leads to never comes into
// being, and the refusal names the link. Another user's lock file is not
// used either. Our own links are followed as ever.
TEST_F(RegistryTest, TheLockAndTheFolderAreNeverMadeThroughAnotherUsersLink) {
  const uid_t other = Planter();
  const std::string victim = FConfig + "/victim"; // where a planted link leads
  const struct {
    const char* Name;
    std::function<void(const std::string& home)> Plant;
    const char* Refusal; // empty: the store works
    std::string Planted; // the refused link, below home
  } cases[] = {
      {"a link at the store's folder", [&](const std::string& home) {
         ASSERT_EQ(::symlink(victim.c_str(), (home + "/Korvali").c_str()), 0);
         OwnBy(home + "/Korvali", other);
       }, "Cannot make the registry folder ", "/Korvali"},
      {"a link at the lock", [&](const std::string& home) {
         ASSERT_EQ(::mkdir((home + "/Korvali").c_str(), 0755), 0);
         OwnBy(home + "/Korvali", other);
         ASSERT_EQ(::symlink((victim + "/nologin").c_str(), (home + "/Korvali/registry.ini.lock").c_str()), 0);
         OwnBy(home + "/Korvali/registry.ini.lock", other);
       }, "Cannot open the registry lock ", "/Korvali/registry.ini.lock"},
      {"a link at the folder above", [&](const std::string& home) {
         ASSERT_EQ(::symlink(victim.c_str(), (home + "/config").c_str()), 0);
         OwnBy(home + "/config", other);
       }, "Cannot make the registry folder ", "/config"},
      {"another user's lock file", [&](const std::string& home) {
         ASSERT_EQ(::mkdir((home + "/Korvali").c_str(), 0755), 0);
         OwnBy(home + "/Korvali", other);
         WriteBytes(home + "/Korvali/registry.ini.lock", "");
         OwnBy(home + "/Korvali/registry.ini.lock", other);
       }, "Cannot open the registry lock ", ""},
      {"our own link at the store's folder", [&](const std::string& home) {
         ASSERT_EQ(::symlink(victim.c_str(), (home + "/Korvali").c_str()), 0);
       }, "", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(victim);
    ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
    const std::string home = MakeTestDir("registry-planted-" + std::to_string(++n));
    OwnBy(home, other);
    c.Plant(home);
    const std::string config = std::string(c.Name).find("folder above") != std::string::npos ? home + "/config" : home;
    const TEnvOverride override("XDG_CONFIG_HOME", config);
    TRegistry reg;
    if (!*c.Refusal) {
      ASSERT_TRUE(reg.OpenKey("\\Software\\Korvali", true));
      EXPECT_EQ(FolderEntries(victim), (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
      continue;
    }
    const std::string error = ErrorOf([&] { reg.OpenKey("\\Software\\Korvali", true); });
    EXPECT_TRUE(error.starts_with(c.Refusal)) << error;
    if (!c.Planted.empty()) {
      EXPECT_NE(error.find("Not following the symbolic link \"" + home + c.Planted + "\""), std::string::npos) << error;
    }
    EXPECT_EQ(ErrorOf([&] { reg.KeyExists("\\Software"); }), error);
    EXPECT_EQ(FolderEntries(victim), std::vector<std::string>{});
  }
}

// A change that would make a store this program refuses at its next read
// (here one key past the limit, from a store at it, as a first run after a
// store of many saved connections makes) is refused naming the change and
// the limit, and the store stays byte for byte: every later start still
// reads it. Up to the limit the program's own writes are read back.
TEST_F(RegistryTest, NoChangeMakesAStoreThatTheNextReadRefuses) {
  std::filesystem::create_directories(FConfig + "/Korvali");
  // The root and 9,998 keys: two below the limit.
  std::string text;
  for (int i = 0; i < 9998; ++i) text += "[K" + std::to_string(i) + "]\n";
  WriteBytes(StoreFile(), text);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software", true)); // the 10,000th key, written by the program's own use
    reg.WriteString("Name", "value");
  }
  const std::string atLimit = ReadBytes(StoreFile());
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    EXPECT_EQ(reg.ReadString("Name"), "value");
    EXPECT_EQ(ErrorOf([&] { reg.OpenKey("Korvali", true); }),
              "Cannot write the key 'Software\\Korvali' to the registry " + StoreFile() +
                  ": the registry would then be refused at the next read (it holds more than 10000 keys); it is kept "
                  "as it was");
    EXPECT_EQ(reg.CurrentPath(), "Software");
    reg.WriteString("Name", "changed"); // a change within the limits still goes
  }
  TRegistry again;
  ASSERT_TRUE(again.OpenKey("\\Software", false));
  EXPECT_EQ(again.ReadString("Name"), "changed");
  EXPECT_FALSE(again.KeyExists("Korvali"));
  EXPECT_EQ(ReadBytes(StoreFile()).size(), atLimit.size() + 2);

  // A value that would make a line past its limit, or the store past its
  // bytes: refused the same way, the store as it was.
  const std::string before = ReadBytes(StoreFile());
  const std::string error = ErrorOf([&] { again.WriteString("Long", std::string(1 << 20, 'x')); });
  EXPECT_TRUE(error.starts_with("Cannot write the value 'Long' of the key 'Software' to the registry " + StoreFile() +
                                ": the registry would then be refused at the next read (line "))
      << error;
  EXPECT_NE(error.find(" is longer than 1 MB); it is kept as it was"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(StoreFile()), before);
}

// The file is bounded by its bytes before it is read (comments take none of
// the kept bytes, so they alone would not stop it), and a key is counted as
// it is made: one line of long names hundreds of levels deep, each level
// keeping its whole path, is refused at the bytes it may keep, before it
// takes hundreds of megabytes (each read of such a store at start did).
TEST_F(RegistryTest, TheStoresBytesAndItsKeysAreBoundedBeforeTheyAreKept) {
  std::filesystem::create_directories(FConfig + "/Korvali");
  // Exactly 32 MB: comment lines of a kilobyte, and one key.
  std::string comments;
  for (int i = 0; i < 32767; ++i) comments += std::string(1023, ';') + "\n";
  comments += std::string(1019, ';') + "\n[K]\n";
  ASSERT_EQ(comments.size(), 32u << 20);
  std::string deep = "[";
  for (int i = 0; i < 509; ++i) deep += (i ? "\\" : "") + std::string(2000, static_cast<char>('a' + i % 26));
  deep += "]\n";
  const struct {
    const char* Name;
    std::string Store;
    const char* Reason; // empty: read
  } cases[] = {
      {"comments of 32 MB and a byte", comments + "x", "it is larger than 32 MB"},
      {"comments of 32 MB", comments, ""},
      {"a line of 509 levels of long names", deep, "it holds more than 16 MB of keys and values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(StoreFile(), c.Store);
    // Read in a child, whose peak memory is its own.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(out[0]);
      rusage before {}, after {};
      ::getrusage(RUSAGE_SELF, &before);
      TRegistry reg;
      std::string said = ErrorOf([&] { reg.KeyExists("\\K"); });
      ::getrusage(RUSAGE_SELF, &after);
      said = std::to_string((after.ru_maxrss - before.ru_maxrss) >> 10) + "\n" + said;
      const bool sent = ::write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
      ::_exit(sent ? 0 : 1);
    }
    ::close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::size_t cut = said.find('\n');
    ASSERT_NE(cut, std::string::npos);
    // Generous: the file's own bytes, and the kept ones, are 32 and 16 MB.
    EXPECT_LT(std::stol(said.substr(0, cut)), 150) << "MB more at the peak";
    EXPECT_EQ(said.substr(cut + 1),
              *c.Reason ? "Cannot read the registry " + StoreFile() + ": " + c.Reason : std::string("(no error)"));
  }
}

// A recent list writes only the values that change: each write rewrites the
// store and waits for the disk, and a scheduled run of the session already
// on top is a run like any other. The list it leaves is the same as when
// every value was written anew: its entries in order, none past the most,
// and no value of another name left under its key.
TEST_F(RegistryTest, ARecentListWritesOnlyTheValuesThatChange) {
  // A rewrite is a new file renamed over the store: its inode may be one
  // freed by an earlier rewrite, its time of change is its own.
  const auto storeId = [this] {
    struct stat st {};
    if (::stat(StoreFile().c_str(), &st) != 0) return std::string();
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
  };
  TMruList list;
  list.SetSubKey("Software\\Test\\Recent");
  list.MaxItems = 3;
  for (const char* item : {"/a.uld", "/b.uld", "/c.uld", "/d.uld"}) list.AddString(item);
  EXPECT_EQ(list.GetItems(), (std::vector<std::string>{"/d.uld", "/c.uld", "/b.uld"}));

  const std::string unchanged = storeId();
  list.AddString("/d.uld");
  EXPECT_EQ(storeId(), unchanged) << "the store was written again";

  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test\\Recent", false));
    reg.WriteString("4", "/old.uld");
    reg.WriteString("note", "left by hand");
  }
  list.AddString("/b.uld");
  EXPECT_EQ(list.GetItems(), (std::vector<std::string>{"/b.uld", "/d.uld", "/c.uld"}));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Test\\Recent", false));
  std::vector<std::string> names = reg.GetValueNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(reg.ReadString("2"), "/d.uld");

  list.Clear();
  EXPECT_TRUE(list.GetItems().empty());
  EXPECT_TRUE(reg.GetValueNames().empty());
}
