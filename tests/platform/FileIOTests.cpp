#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "UFileIO.h"

namespace {
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

// Appends, positioned overwrites and reads share one temporary file; the
// target sees nothing until the commit and keeps its permissions after it.
TEST(ReplacingFile, PositionedWritesReachTheTargetOnlyOnCommit) {
  const std::string dir = MakeTestDir("replacing-positioned");
  const std::string path = dir + "/out.bin";
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  UFileIO::TReplacingFile file;
  ASSERT_EQ(file.Open(path), 0);
  ASSERT_EQ(file.Write("header...."), 0);
  ASSERT_EQ(file.Write("body"), 0);
  ASSERT_EQ(file.WriteAt(6, "1234"), 0);   // patch inside what was appended
  ASSERT_EQ(file.Write("+tail"), 0);       // the sequential end is unmoved by the patch
  char buffer[32];
  std::size_t done = 99;
  ASSERT_EQ(file.ReadAt(4, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "er1234body+tail"); // short only at the end
  ASSERT_EQ(file.ReadAt(100, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(FolderEntries(dir).size(), 2u);

  ASSERT_EQ(file.Commit(), 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadBytes(path), "header1234body+tail");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"out.bin"});
}

// Every way a write can end without replacing the target leaves the target
// as it was and no temporary file behind.
TEST(ReplacingFile, AbandonedOrFailedWriteLeavesNoTrace) {
  const std::string dir = MakeTestDir("replacing-abandon");
  const std::string path = dir + "/out.bin";
  WriteBytes(path, "old");
  {
    UFileIO::TReplacingFile file;
    ASSERT_EQ(file.Open(path), 0);
    ASSERT_EQ(file.Write("new"), 0);
  } // destroyed uncommitted
  {
    UFileIO::TReplacingFile file;
    ASSERT_EQ(file.Open(path), 0);
    ASSERT_EQ(file.WriteAt(0, "new"), 0);
    file.Abandon();
    EXPECT_EQ(file.WriteAt(0, "x"), EBADF);
    EXPECT_EQ(file.Commit(), EBADF);
  }
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"out.bin"});

  // A folder of the target's name cannot be replaced by a file: the commit
  // reports it and removes its temporary file.
  const std::string folder = dir + "/sub";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  UFileIO::TReplacingFile file;
  ASSERT_EQ(file.Open(folder), 0);
  ASSERT_EQ(file.Write("x"), 0);
  EXPECT_NE(file.Commit(), 0);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"out.bin", "sub"}));

  EXPECT_EQ(UFileIO::TReplacingFile().Open(dir + "/missing/out.bin"), ENOENT);
}
