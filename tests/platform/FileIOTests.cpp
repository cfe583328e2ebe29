#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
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

// A write through a symbolic link replaces the file the link leads to, with
// the temporary file beside that file; the link stays a link.
TEST(ReplacingFile, ALinkKeepsLeadingToTheReplacedFile) {
  const std::string dir = MakeTestDir("replacing-link");
  ASSERT_EQ(::mkdir((dir + "/shared").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir + "/mine").c_str(), 0700), 0);
  const struct {
    const char* Name;
    std::string LinkText; // what the link holds
    std::string Target;   // the file it finally leads to
    bool Exists;
  } cases[] = {
      {"absolute, other folder", dir + "/shared/a.bin", dir + "/shared/a.bin", true},
      {"relative", "../shared/b.bin", dir + "/shared/b.bin", true},
      {"dangling", "../shared/c.bin", dir + "/shared/c.bin", false},
      {"link to a link", "d-step", dir + "/shared/d.bin", true}, // mine/d-step -> ../shared/d.bin
  };
  ASSERT_EQ(::symlink("../shared/d.bin", (dir + "/mine/d-step").c_str()), 0);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string link = dir + "/mine/link" + std::to_string(n++);
    if (c.Exists) {
      WriteBytes(c.Target, "old");
      ASSERT_EQ(::chmod(c.Target.c_str(), 0640), 0);
    }
    ASSERT_EQ(::symlink(c.LinkText.c_str(), link.c_str()), 0);
    EXPECT_EQ(std::filesystem::path(UFileIO::FinalTarget(link)).lexically_normal().string(), c.Target);
    UFileIO::TReplacingFile file;
    ASSERT_EQ(file.Open(link), 0);
    ASSERT_EQ(file.Write("new"), 0);
    // The temporary file lies beside the target, not beside the link.
    EXPECT_EQ(FolderEntries(dir + "/shared").size(), c.Exists ? n + 1u : static_cast<std::size_t>(n));
    ASSERT_EQ(file.Commit(), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(c.Target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadBytes(c.Target), "new");
    if (c.Exists) {
      EXPECT_EQ(ModeOf(c.Target), 0640u);
    }
  }
  EXPECT_EQ(FolderEntries(dir + "/shared"), (std::vector<std::string>{"a.bin", "b.bin", "c.bin", "d.bin"}));
  EXPECT_EQ(UFileIO::ReplaceFileBytes(dir + "/mine/link1", "whole"), 0);
  EXPECT_EQ(ReadBytes(dir + "/shared/b.bin"), "whole");

  // Links that go round are refused; nothing is written.
  ASSERT_EQ(::symlink("loop2", (dir + "/mine/loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", (dir + "/mine/loop2").c_str()), 0);
  UFileIO::TReplacingFile loop;
  EXPECT_EQ(loop.Open(dir + "/mine/loop1"), ELOOP);
  int error = 0;
  EXPECT_EQ(UFileIO::FinalTarget(dir + "/mine/loop1", error), dir + "/mine/loop1");
  EXPECT_EQ(error, ELOOP);
  // A name that is no link comes back as given.
  EXPECT_EQ(UFileIO::FinalTarget(dir + "/shared/a.bin"), dir + "/shared/a.bin");
  EXPECT_EQ(UFileIO::FinalTarget("no-such-file"), "no-such-file");
}

// A snapshot answers every read of its file, however the name is spelt, with
// the bytes of its one read, while another program replaces the file; a
// missing file stays missing; a replacing write of our own becomes the
// snapshot; after the snapshot the disk answers again.
TEST(FileSnapshot, AnswersEveryReadOfItsFileUntilItEnds) {
  const std::string dir = MakeTestDir("file-snapshot");
  const std::string path = dir + "/s.ini";
  WriteBytes(path, "first");
  std::string bytes;
  {
    UFileIO::TFileSnapshot snapshot(path);
    ASSERT_EQ(snapshot.Error(), 0);
    EXPECT_EQ(snapshot.Bytes(), "first");
    WriteBytes(dir + "/new.ini", "second");
    std::filesystem::rename(dir + "/new.ini", path);
    for (const std::string& name : {path, dir + "/./s.ini", dir + "/../" +
                                          std::filesystem::path(dir).filename().string() + "/s.ini"}) {
      ASSERT_EQ(UFileIO::ReadFileBytes(name, bytes), 0) << name;
      EXPECT_EQ(bytes, "first") << name;
    }
    ASSERT_EQ(UFileIO::ReplaceFileBytes(path, "third"), 0);
    ASSERT_EQ(UFileIO::ReadFileBytes(path, bytes), 0);
    EXPECT_EQ(bytes, "third");
    WriteBytes(dir + "/other.ini", "other"); // other files are read as ever
    ASSERT_EQ(UFileIO::ReadFileBytes(dir + "/other.ini", bytes), 0);
    EXPECT_EQ(bytes, "other");
  }
  WriteBytes(path, "fourth");
  ASSERT_EQ(UFileIO::ReadFileBytes(path, bytes), 0);
  EXPECT_EQ(bytes, "fourth");

  const std::string missing = dir + "/missing.ini";
  {
    UFileIO::TFileSnapshot snapshot(missing);
    EXPECT_EQ(snapshot.Error(), ENOENT);
    WriteBytes(missing, "late");
    bytes = "stale";
    EXPECT_EQ(UFileIO::ReadFileBytes(missing, bytes), ENOENT);
    EXPECT_EQ(bytes, "");
  }
  ASSERT_EQ(UFileIO::ReadFileBytes(missing, bytes), 0);
  EXPECT_EQ(bytes, "late");
}

// A snapshot made inside another of the same file takes the outer one's bytes
// (one read for a whole run); a write of our own reaches both.
TEST(FileSnapshot, AnInnerSnapshotOfTheSameFileDoesNotReadAgain) {
  const std::string dir = MakeTestDir("file-snapshot-nested");
  const std::string path = dir + "/s.ini";
  WriteBytes(path, "first");
  UFileIO::TFileSnapshot outer(path);
  WriteBytes(path, "second");
  std::string bytes;
  {
    UFileIO::TFileSnapshot inner(dir + "/./s.ini");
    EXPECT_EQ(inner.Bytes(), "first");
    ASSERT_EQ(UFileIO::ReplaceFileBytes(path, "third"), 0);
    ASSERT_EQ(UFileIO::ReadFileBytes(path, bytes), 0);
    EXPECT_EQ(bytes, "third");
  }
  ASSERT_EQ(UFileIO::ReadFileBytes(path, bytes), 0);
  EXPECT_EQ(bytes, "third");
  EXPECT_EQ(outer.Bytes(), "third");
}
