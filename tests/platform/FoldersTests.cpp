/*
 * Checks folder lookups by redirecting environment variables into per-test directories and
 * comparing the returned paths. The same functions are called again after a variable or the
 * user-dirs file has changed, so an answer remembered from an earlier call would fail here.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "PlatformFolders.h"
#include "PlatformTestUtil.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

TEST(PlatformFolders, AppDataHonoursXdgDataHomeAndIsCreated) {
  const std::string base = MakeTestDir("appdata");
  {
    // Both trailing slashes must go: "/data//" comes back as "/data".
    TEnvOverride data("XDG_DATA_HOME", base + "/data//");
    EXPECT_EQ(GetAppDataFolder(), base + "/data");
    EXPECT_TRUE(fs::is_directory(base + "/data"));
  }
  // Unset, empty and relative values all fall back to the default under HOME.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>(""),
                                                  std::optional<std::string>("relative/data")}) {
    // HOME points below the test directory, so creating the default folder leaves the real home
    // alone.
    TEnvOverride home("HOME", base + "/home");
    TEnvOverride data("XDG_DATA_HOME", value);
    EXPECT_EQ(GetAppDataFolder(), base + "/home/.local/share");
    EXPECT_TRUE(fs::is_directory(base + "/home/.local/share"));
  }
}

TEST(PlatformFolders, ConfigHonoursXdgConfigHome) {
  const std::string base = MakeTestDir("config");
  {
    TEnvOverride config("XDG_CONFIG_HOME", base + "/cfg/");
    EXPECT_EQ(GetConfigFolder(), base + "/cfg");
  }
  TEnvOverride home("HOME", base);
  TEnvOverride config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(GetConfigFolder(), base + "/.config");
}

TEST(PlatformFolders, DocumentsFromVariableThenUserDirsThenDefault) {
  const std::string base = MakeTestDir("documents");
  fs::create_directories(base + "/cfg");
  TEnvOverride home("HOME", base);
  TEnvOverride config("XDG_CONFIG_HOME", base + "/cfg");
  const std::string userDirs = base + "/cfg/user-dirs.dirs";
  // Three steps are tested at once: $HOME expands to base, each \" becomes a plain quote and the
  // final slash is dropped.
  WriteBytes(userDirs, "# written by xdg-user-dirs-update\n"
                       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                       "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"/\"\n");
  {
    // The file already holds a valid entry, so this result proves that the variable wins.
    TEnvOverride docs("XDG_DOCUMENTS_DIR", base + "/FromVariable/");
    EXPECT_EQ(GetMyDocumentsFolder(), base + "/FromVariable");
  }
  TEnvOverride docs("XDG_DOCUMENTS_DIR", std::nullopt);
  EXPECT_EQ(GetMyDocumentsFolder(), base + "/My \"Docs\"");

  // Indentation, spaces around the equals sign and an absolute path without $HOME must parse too.
  WriteBytes(userDirs, "  XDG_DOCUMENTS_DIR = \"/srv/shared docs\"\n");
  EXPECT_EQ(GetMyDocumentsFolder(), "/srv/shared docs");

  // A relative entry is invalid; so is a missing file.
  WriteBytes(userDirs, "XDG_DOCUMENTS_DIR=\"Documents elsewhere\"\n");
  EXPECT_EQ(GetMyDocumentsFolder(), base + "/Documents");
  fs::remove(userDirs);
  EXPECT_EQ(GetMyDocumentsFolder(), base + "/Documents");
}

TEST(PlatformFolders, ExecutablePathIsThisProgram) {
  const std::string exe = GetExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(fs::path(exe).filename(), "test_platform");
  // Compares file identity, so a differently spelled path to the same binary passes.
  EXPECT_TRUE(fs::equivalent(exe, "/proc/self/exe"));
}
