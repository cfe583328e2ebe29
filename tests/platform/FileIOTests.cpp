#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <atomic>
#include <map>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "PlatformTestUtil.h"
#include "SecondUser.h"
#include "TestSupport.h"
#include "UFileIO.h"
#include "UTempFiles.h"

namespace {
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Whether this process holds a file made in the folder with no name there.
bool HoldsUnnamedFileIn(const std::string& folder) {
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.starts_with(folder + "/") && target.ends_with(" (deleted)")) return true;
  }
  return false;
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
  // Until the commit the new file has no name beside the target.
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"out.bin"});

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
    // The temporary file lies beside the target, not beside the link (with
    // no name there until the commit).
    EXPECT_EQ(FolderEntries(dir + "/shared").size(), c.Exists ? static_cast<std::size_t>(n) : n - 1u);
    EXPECT_TRUE(HoldsUnnamedFileIn(dir + "/shared"));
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

// A file is read whole whatever its size tells: a regular file in one read
// of its size, one that stat reports as empty (as /proc does) through the
// small buffer; a name that cannot be read gives its error and no bytes.
TEST(FileIO, ReadFileBytesReadsWholeFilesAndReportsErrors) {
  const std::string dir = MakeTestDir("read-whole");
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  WriteBytes(dir + "/big.bin", big);
  WriteBytes(dir + "/empty.bin", "");
  std::string bytes = "stale";
  ASSERT_EQ(UFileIO::ReadFileBytes(dir + "/big.bin", bytes), 0);
  EXPECT_TRUE(bytes == big);
  ASSERT_EQ(UFileIO::ReadFileBytes(dir + "/empty.bin", bytes), 0);
  EXPECT_EQ(bytes, "");

  struct stat st {};
  ASSERT_EQ(::stat("/proc/self/status", &st), 0);
  ASSERT_EQ(st.st_size, 0);
  ASSERT_EQ(UFileIO::ReadFileBytes("/proc/self/status", bytes), 0);
  EXPECT_NE(bytes.find("\nPid:"), std::string::npos);

  const struct {
    std::string Name;
    int Error;
  } failures[] = {{dir + "/missing.bin", ENOENT}, {dir + "/big.bin/inside", ENOENT}, {dir, EISDIR}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.Name);
    bytes = "stale";
    EXPECT_EQ(UFileIO::ReadFileBytes(f.Name, bytes), f.Error);
    EXPECT_EQ(bytes, "");
  }
}

// A read with a limit refuses a larger file by its size, or where the size
// tells nothing (a file of /proc) as soon as it gives more, naming the file
// and keeping no bytes; a file at the limit is read whole. A snapshot's
// bytes answer a read with a lower limit as the file would, and a snapshot
// with a limit answers every read of its file with its refusal.
TEST(FileIO, AReadWithALimitRefusesALargerFile) {
  const std::string dir = MakeTestDir("read-limit");
  const std::string file = dir + "/file.bin";
  const std::string content(200000, 'x');
  WriteBytes(file, content);
  const struct {
    const char* Name;
    std::string File;
    std::size_t Limit;
    int Error;
  } cases[] = {
      {"at the limit", file, 200000, 0},
      {"a byte past it", file, 199999, UFileIO::kTooLarge},
      {"a file that tells no size", "/proc/self/status", 100, UFileIO::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = "stale";
    ASSERT_EQ(UFileIO::ReadFileBytes(c.File, bytes, c.Limit), c.Error);
    if (c.Error) {
      EXPECT_EQ(bytes, "");
      EXPECT_EQ(UFileIO::ErrorText(c.Error), "\"" + c.File + "\" is not read: it is larger than " +
                                                 std::to_string(c.Limit) +
                                                 " bytes, more than any file of its kind holds.");
    } else {
      EXPECT_TRUE(bytes == content);
    }
  }
  std::string bytes;
  {
    const UFileIO::TFileSnapshot snapshot(file);
    EXPECT_EQ(UFileIO::ReadFileBytes(file, bytes, 1000), UFileIO::kTooLarge);
    EXPECT_EQ(UFileIO::TFileSnapshot(file, 1000).Error(), UFileIO::kTooLarge);
    EXPECT_EQ(UFileIO::ReadFileBytes(file, bytes), 0);
  }
  const UFileIO::TFileSnapshot limited(file, 16 << 10);
  EXPECT_EQ(limited.Error(), UFileIO::kTooLarge);
  EXPECT_EQ(limited.Bytes(), "");
  EXPECT_EQ(UFileIO::ReadFileBytes(file, bytes), UFileIO::kTooLarge);
  EXPECT_EQ(UFileIO::ErrorText(UFileIO::kTooLarge),
            "\"" + file + "\" is not read: it is larger than 16384 bytes, more than any file of its kind holds.");
}

// A backup that is only a second name of the file as it still is keeps
// nothing: it goes. One of a file replaced since, and a copy, stay.
TEST(FileIO, ABackupOfAFileNeverReplacedIsRemoved) {
  const std::string dir = MakeTestDir("untouched-backup");
  const struct {
    const char* Name;
    UFileIO::TBackupKind Kind;
    bool Replaced;    // a new file was renamed over the file since
    bool ThroughLink; // the file is named through a symbolic link
    bool Removed;
  } cases[] = {
      {"second name", UFileIO::TBackupKind::SecondName, false, false, true},
      {"second name through a link", UFileIO::TBackupKind::SecondName, false, true, true},
      {"second name of a replaced file", UFileIO::TBackupKind::SecondName, true, false, false},
      {"copy", UFileIO::TBackupKind::Copy, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir + "/" + c.Name + ".txt";
    WriteBytes(file, "previous");
    std::string name = file;
    if (c.ThroughLink) {
      name = dir + "/link to " + c.Name;
      ASSERT_EQ(::symlink(file.c_str(), name.c_str()), 0);
    }
    const UFileIO::TBackup b = UFileIO::KeepBackup(name, c.Kind);
    ASSERT_TRUE(b.Made);
    if (c.Replaced) {
      WriteBytes(file + ".new", "new");
      ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
    }
    EXPECT_EQ(UFileIO::RemoveBackupOfUntouched(name, b.Name), c.Removed);
    EXPECT_EQ(std::filesystem::exists(b.Name), !c.Removed);
    EXPECT_EQ(ReadBytes(file), c.Replaced ? "new" : "previous");
  }
  EXPECT_FALSE(UFileIO::RemoveBackupOfUntouched(dir + "/missing.txt", dir + "/missing.txt.bak"));
}

// A file to be kept while it is replaced gets its backup only as a new file
// takes its name: a write that never ends, or one of another file, leaves
// an older backup as it was; one that cannot keep the file replaces nothing.
TEST(FileIO, ABackupIsMadeOnlyAsTheFileIsReplaced) {
  const std::string dir = MakeTestDir("backup-on-replace");
  enum class TEnd { Commit, Abandon, CommitOtherFile, CommitAfterTheGuard };
  const struct {
    const char* Name;
    TEnd End;
    bool ThroughLink;      // the write and the guard name the file by a link
    bool BackupBlocked;    // a folder with a file in it holds the backup's name
    const char* File;      // what the file holds afterwards
    const char* Backup;    // what its ".bak" holds afterwards (nullptr: a folder)
    bool Made;
  } cases[] = {
      {"replaced", TEnd::Commit, false, false, "new", "previous", true},
      {"replaced through a link", TEnd::Commit, true, false, "new", "previous", true},
      {"never replaced", TEnd::Abandon, false, false, "previous", "older", false},
      {"another file replaced", TEnd::CommitOtherFile, false, false, "previous", "older", false},
      {"replaced with no backup asked", TEnd::CommitAfterTheGuard, false, false, "new", "older", false},
      {"backup blocked", TEnd::Commit, false, true, "previous", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir + "/" + c.Name + ".xlsx";
    WriteBytes(file, "previous");
    if (c.BackupBlocked) {
      ASSERT_EQ(::mkdir((file + ".bak").c_str(), 0700), 0);
      WriteBytes(file + ".bak/x", "x");
    } else {
      WriteBytes(file + ".bak", "older");
    }
    std::string name = file;
    if (c.ThroughLink) {
      name = dir + "/link to " + c.Name;
      ASSERT_EQ(::symlink(file.c_str(), name.c_str()), 0);
    }
    int error = 0;
    UFileIO::TBackup made;
    {
      std::optional<UFileIO::TBackupOnReplace> backup;
      backup.emplace(name);
      UFileIO::TReplacingFile out;
      const std::string written = c.End == TEnd::CommitOtherFile ? dir + "/other " + c.Name : name;
      ASSERT_EQ(out.Open(written), 0);
      ASSERT_EQ(out.Write("new"), 0);
      if (c.End == TEnd::CommitAfterTheGuard) backup.reset();
      if (c.End != TEnd::Abandon) error = out.Commit();
      if (backup) made = backup->Backup();
    }
    EXPECT_EQ(made.Made, c.Made);
    EXPECT_EQ(error != 0, c.BackupBlocked);
    EXPECT_EQ(made.Error != 0, c.BackupBlocked);
    EXPECT_EQ(ReadBytes(file), c.File);
    if (c.Backup) {
      EXPECT_EQ(ReadBytes(file + ".bak"), c.Backup);
    } else {
      EXPECT_EQ(ReadBytes(file + ".bak/x"), "x");
    }
    if (c.ThroughLink) {
      EXPECT_TRUE(std::filesystem::is_symlink(name));
    }
  }
}

// A backup copied (where no second name can be made) goes piece by piece: a
// file that claims far more than the memory a run may take (sparse) is
// copied whole all the same, its holes left holes: the copy costs no more
// on disk than the file did.
TEST(FileIO, ABackupCopyTakesNoBufferOfTheFilesSize) {
  const std::string dir = MakeTestDir("backup-copy-memory");
  const std::string file = dir + "/claims.xlsx";
  WriteBytes(file, "head");
  constexpr off_t kSize = off_t{128} << 20;
  ASSERT_EQ(::truncate(file.c_str(), kSize), 0);
  const std::string said = InBoundedChild(60, uint64_t{32} << 20, [&] {
    const UFileIO::TBackup b = UFileIO::KeepBackup(file, UFileIO::TBackupKind::Copy);
    struct stat st {};
    if (!b.Made || ::stat(b.Name.c_str(), &st) != 0) return "no copy: " + UFileIO::ErrorText(b.Error);
    return "copied " + std::to_string(st.st_size);
  });
  EXPECT_EQ(said, "copied " + std::to_string(kSize));
  struct stat copy {};
  ASSERT_EQ(::stat((file + ".bak").c_str(), &copy), 0);
  EXPECT_LT(copy.st_blocks * 512, 1 << 20) << "the holes were written out";
  std::string head(4, '\0');
  const int fd = ::open((file + ".bak").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::read(fd, head.data(), head.size()), 4);
  ::close(fd);
  EXPECT_EQ(head, "head");
}

// Each kind of backup leaves the earlier contents in name + ".bak", replacing
// an older backup; through a link it is made beside the file the link leads to.
TEST(FileIO, KeepBackupKeepsThePreviousContents) {
  const std::string dir = MakeTestDir("backup");
  ASSERT_EQ(::mkdir((dir + "/shared").c_str(), 0700), 0);
  const struct {
    const char* Name;
    UFileIO::TBackupKind Kind;
    bool FileStays;
  } cases[] = {
      {"copy", UFileIO::TBackupKind::Copy, true},
      {"second name", UFileIO::TBackupKind::SecondName, true},
  };
  for (const auto& c : cases) {
    for (const bool throughLink : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (throughLink ? ", through a link" : ""));
      const std::string file = dir + "/shared/" + c.Name + (throughLink ? "-linked" : "") + ".txt";
      WriteBytes(file, "previous");
      WriteBytes(file + ".bak", "oldest");
      std::string name = file;
      if (throughLink) {
        name = dir + "/link-" + c.Name;
        ASSERT_EQ(::symlink(file.c_str(), name.c_str()), 0);
      }
      const UFileIO::TBackup b = UFileIO::KeepBackup(name, c.Kind);
      EXPECT_EQ(b.Error, 0);
      EXPECT_TRUE(b.Made);
      EXPECT_EQ(b.Target, file);
      EXPECT_EQ(b.Name, file + ".bak");
      EXPECT_EQ(ReadBytes(file + ".bak"), "previous");
      EXPECT_EQ(std::filesystem::exists(file), c.FileStays);
      if (c.FileStays) {
        EXPECT_EQ(ReadBytes(file), "previous");
      }
      if (throughLink) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name + ".bak")));
      }
    }
  }

  // No file, or a folder: nothing is made and nothing fails.
  for (const std::string& name : {dir + "/missing.txt", dir + "/shared"}) {
    const UFileIO::TBackup b = UFileIO::KeepBackup(name, UFileIO::TBackupKind::Copy);
    EXPECT_FALSE(b.Made) << name;
    EXPECT_EQ(b.Error, 0) << name;
    EXPECT_FALSE(std::filesystem::exists(name + ".bak")) << name;
  }

  // An older backup that cannot be removed is told apart from a failed backup.
  const std::string blocked = dir + "/blocked.txt";
  WriteBytes(blocked, "previous");
  ASSERT_EQ(::mkdir((blocked + ".bak").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((blocked + ".bak/x").c_str(), 0700), 0);
  const UFileIO::TBackup b = UFileIO::KeepBackup(blocked, UFileIO::TBackupKind::SecondName);
  EXPECT_NE(b.Error, 0);
  EXPECT_TRUE(b.RemovingOld);
  EXPECT_FALSE(b.Made);
  EXPECT_EQ(ReadBytes(blocked), "previous");
}

namespace {
// A user other than the one running the test; the owner of links "another
// user" planted. Giving a link to it needs root, as the tests run in CI.
uid_t OtherUser() { return ::geteuid() == 65534 ? 65533 : 65534; }

// Every road by which a file is written. Backup: it makes name.bak of an
// existing file, and no file where there is none.
struct TWriteRoad {
  const char* Name;
  bool Backup;
  std::function<int(const std::string&)> Write;
};
const std::vector<TWriteRoad>& WriteRoads() {
  static const std::vector<TWriteRoad> roads = {
      {"replace", false, [](const std::string& name) { return UFileIO::ReplaceFileBytes(name, "new"); }},
      {"replacing file", false, [](const std::string& name) {
         UFileIO::TReplacingFile file;
         int error = file.Open(name);
         if (!error) error = file.Write("new");
         if (!error) error = file.Commit();
         return error;
       }},
      {"append", false, [](const std::string& name) {
         bool opened = false;
         return UFileIO::AppendFileBytes(name, "new", 0600, opened);
       }},
      {"backup copy", true, [](const std::string& name) { return UFileIO::KeepBackup(name, UFileIO::TBackupKind::Copy).Error; }},
      {"backup second name", true,
       [](const std::string& name) { return UFileIO::KeepBackup(name, UFileIO::TBackupKind::SecondName).Error; }},
  };
  return roads;
}

// What a write by the road through a link did to the file the link leads to
// (target, there before or not): refused, naming the link, with that file
// neither changed nor made, nor a backup beside it; or done.
void ExpectOutcome(const TWriteRoad& road, int error, const std::string& target, bool existing, bool refused,
                   const std::string& link) {
  if (refused) {
    EXPECT_EQ(error, UFileIO::kRefusedLink) << UFileIO::ErrorText(error);
    EXPECT_NE(UFileIO::ErrorText(error).find("\"" + link + "\""), std::string::npos) << UFileIO::ErrorText(error);
    if (existing) {
      EXPECT_EQ(ReadBytes(target), "secret");
    }
    EXPECT_EQ(std::filesystem::exists(target), existing);
    EXPECT_FALSE(std::filesystem::exists(target + ".bak"));
  } else {
    EXPECT_EQ(error, 0) << UFileIO::ErrorText(error);
    EXPECT_EQ(std::filesystem::exists(target), existing || !road.Backup);
    EXPECT_EQ(std::filesystem::exists(target + ".bak"), existing && road.Backup);
  }
}

// The folder made with exactly the mode (no umask) and owner.
void MakeFolder(const std::string& path, mode_t mode, uid_t owner) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  ASSERT_EQ(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path << ": giving it to another user needs root";
}

void MakeLink(const std::string& text, const std::string& path, uid_t owner) {
  ASSERT_EQ(::symlink(text.c_str(), path.c_str()), 0) << path;
  ASSERT_EQ(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path << ": giving it to another user needs root";
}
} // namespace

// A link in a folder that another user may write to (a group or everyone may
// write there, sticky or not, or it is another user's) is followed only when
// it is ours or root's; any other is refused on every write road, naming the
// link, and neither the file it leads to nor a new file at the name it holds
// comes into being. Where nobody else may write, any link is followed.
TEST(FileIO, LinksAnotherUserPlantedInASharedFolderAreRefused) {
  const std::string dir = MakeTestDir("planted-links");
  const uid_t me = ::geteuid();
  const uid_t other = OtherUser();
  MakeFolder(dir + "/private", 0700, me);
  const struct {
    const char* Name;
    mode_t FolderMode;
    uid_t FolderOwner;
    uid_t LinkOwner;
    bool Refused;
  } cases[] = {
      {"another user's link, sticky shared folder", 01777, me, other, true},
      {"our own link, sticky shared folder", 01777, me, me, false},
      {"the folder owner's link, sticky shared folder of another user", 01777, other, other, true},
      {"another user's link, shared folder not sticky", 0777, me, other, true},
      {"another user's link, folder the group may write to", 02775, me, other, true},
      {"our own link, folder the group may write to", 02775, me, me, false},
      {"another user's link in that user's own folder", 0755, other, other, true},
      {"another user's link, sticky folder not shared", 01755, me, other, false},
      {"another user's link, folder nobody else may write to", 0755, me, other, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string shared = dir + "/shared" + std::to_string(n++);
    MakeFolder(shared, c.FolderMode, c.FolderOwner);
    for (const auto& road : WriteRoads()) {
      for (const bool existing : {true, false}) {
        SCOPED_TRACE(std::string(c.Name) + ", " + road.Name + (existing ? "" : ", to a file not there yet"));
        const std::string target = dir + "/private/" + road.Name + (existing ? "" : "-new") + std::to_string(n);
        if (existing) {
          WriteBytes(target, "secret");
          ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        }
        const std::string link = shared + "/" + road.Name + (existing ? ".xlsx" : "-new.xlsx");
        MakeLink(target, link, c.LinkOwner);
        ExpectOutcome(road, road.Write(link), target, existing, c.Refused, link);
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
      }
    }
  }

  // A chain is refused at its planted link, which the message names, even
  // when the name given is a link of our own elsewhere.
  const std::string planted = dir + "/shared0/chained.xlsx";
  MakeLink(dir + "/private/chained", planted, other);
  MakeLink(planted, dir + "/private/mine.xlsx", me);
  int error = 0;
  EXPECT_EQ(UFileIO::FinalTarget(dir + "/private/mine.xlsx", error), dir + "/private/mine.xlsx");
  EXPECT_EQ(error, UFileIO::kRefusedLink);
  EXPECT_EQ(UFileIO::ReplaceFileBytes(dir + "/private/mine.xlsx", "new"), UFileIO::kRefusedLink);
  EXPECT_NE(UFileIO::ErrorText(UFileIO::kRefusedLink).find("\"" + planted + "\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "/private/chained"));
}

namespace {
class TUmask {
public:
  explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
  ~TUmask() { ::umask(FOld); }

private:
  mode_t FOld;
};
} // namespace

// A file written with a mode private to its owner is that whatever the
// umask, also where it replaces or extends a file others could read; an
// existing file's narrower permissions stay. Other modes keep the file's own.
TEST(FileIO, PrivateFilesAreForTheOwnerOnlyWhateverTheUmask) {
  const TUmask mask(022);
  const std::string dir = MakeTestDir("private-modes");
  const struct {
    unsigned NewMode;
    int Existing; // -1: no file yet
    unsigned Expected;
  } cases[] = {
      {0600, -1, 0600}, {0600, 0644, 0600}, {0600, 0666, 0600}, {0600, 0640, 0600}, {0600, 0400, 0400},
      {0700, 0755, 0700}, {0666, -1, 0644}, {0666, 0604, 0604},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::to_string(c.NewMode) + " over " + std::to_string(c.Existing) + (append ? ", appended" : ""));
      const std::string path = dir + "/f" + std::to_string(n++);
      if (c.Existing >= 0) {
        WriteBytes(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.Existing)), 0);
      }
      bool opened = false;
      ASSERT_EQ(append ? UFileIO::AppendFileBytes(path, "new", c.NewMode, opened)
                       : UFileIO::ReplaceFileBytes(path, "new", c.NewMode),
                0);
      EXPECT_EQ(ReadBytes(path), append && c.Existing >= 0 ? "oldnew" : "new");
      EXPECT_EQ(ModeOf(path), c.Expected);
    }
  }
}

// A backup has the permissions of the file it keeps, not those of an older
// backup or of a new file.
TEST(FileIO, ABackupHasTheFilesPermissions) {
  const TUmask mask(022);
  const std::string dir = MakeTestDir("backup-modes");
  for (const auto kind : {UFileIO::TBackupKind::Copy, UFileIO::TBackupKind::SecondName}) {
    for (const unsigned mode : {0600u, 0640u, 0664u}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ", " + std::to_string(mode));
      const std::string file = dir + "/book" + std::to_string(static_cast<int>(kind)) + std::to_string(mode);
      WriteBytes(file, "previous");
      ASSERT_EQ(::chmod(file.c_str(), mode), 0);
      WriteBytes(file + ".bak", "oldest");
      ASSERT_EQ(::chmod((file + ".bak").c_str(), 0644), 0);
      ASSERT_EQ(UFileIO::KeepBackup(file, kind).Error, 0);
      EXPECT_EQ(ReadBytes(file + ".bak"), "previous");
      EXPECT_EQ(ModeOf(file + ".bak"), mode);
    }
  }
}

namespace {
// Runs the call in a child process (umask 0) under the seccomp filter, which
// answers SECCOMP_RET_KILL_PROCESS for the system calls it picks: the kernel
// kills the child there (with SIGSYS, which no handler sees, as SIGKILL).
// How the child ended.
int RunFiltered(std::vector<sock_filter> program, const std::function<int()>& call) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::umask(0);
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
      ::_exit(100);
    ::_exit(call() == 0 ? 0 : 1);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  return status;
}

sock_filter Load(std::size_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offset)); }
sock_filter Jump(unsigned op, unsigned k, unsigned char yes, unsigned char no) {
  return BPF_JUMP(BPF_JMP | op | BPF_K, k, yes, no);
}
sock_filter Return(unsigned action) { return BPF_STMT(BPF_RET | BPF_K, action); }
} // namespace

// Another user who makes and removes a link at the log's name in a shared
// sticky folder, over and over, never gets a log line into the file the link
// leads to: the name is opened without following a link there, and the link
// met instead is checked and refused, never opened after a check by name.
TEST(FileIO, ALinkSwappedInAtTheLogsNameIsNeverFollowed) {
  const TSecondUser second("strovix-other");
  const uid_t other = second.Uid();
  ASSERT_NE(other, ::geteuid());
  const std::string dir = MakeTestDir("swapped-log-link");
  const std::string victim = dir + "/victim";
  WriteBytes(victim, "secret");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  const std::string shared = SharedStickyFolder();
  const std::string log = shared + "/run.log";

  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t attacker = ::fork();
  if (attacker == 0) {
    ::close(go[1]);
    if (::setgid(other) != 0 || ::setuid(other) != 0) ::_exit(100);
    char ready = 0;
    if (::read(go[0], &ready, 1) != 1) ::_exit(101);
    for (;;) {
      ::symlink(victim.c_str(), log.c_str());
      ::unlink(log.c_str());
    }
  }
  ::close(go[0]);
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  int written = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    bool opened = false;
    const int error = UFileIO::AppendFileBytes(log, "a log line\n", 0600, opened);
    if (error == 0) ++written;
    if (error == UFileIO::kRefusedLink) ++refused;
    // The log is made anew each time, so that the link can come back.
    ::unlink(log.c_str());
  }
  ::kill(attacker, SIGKILL);
  int status = 0;
  ::waitpid(attacker, &status, 0);
  ::close(go[1]);
  std::filesystem::remove_all(shared);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the second user could not take part: " << status;
  // Both happened: the log was written, and the link was met.
  EXPECT_GT(written, 0);
  EXPECT_GT(refused, 0);
  const std::string after = ReadBytes(victim);
  EXPECT_TRUE(after == "secret") << "the file the link leads to grew by " << after.size() - 6 << " bytes";
}

namespace {
// What a call did, in a child process given a few seconds: its error and
// that error's text, or Hung when it had not returned by then (the child is
// then killed).
struct TBounded {
  bool Hung = false;
  int Error = -1;
  std::string Text;
};
TBounded RunBounded(const std::function<int()>& call) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    const int error = call();
    const std::string text = std::to_string(error) + "\n" + UFileIO::ErrorText(error);
    ::_exit(::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(out[1]);
  TBounded result;
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) == 0) {
      result.Hung = true;
      break;
    }
    char buffer[512];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (result.Hung) ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(out[0]);
  const std::size_t line = text.find('\n');
  if (!result.Hung && line != std::string::npos) {
    result.Error = std::atoi(text.substr(0, line).c_str());
    result.Text = text.substr(line + 1);
  }
  return result;
}
} // namespace

// A FIFO at a file's name (another user's, anyone may write to it, in a
// shared sticky folder) holds no road that reads or writes files: each
// refuses it at once, naming it, whether someone holds its other end open or
// nobody does; the FIFO stays, and nothing is made beside it (no backup, no
// temporary file), nor anything written into it.
TEST(FileIO, AFifoAtAFilesNameIsRefusedAtOnce) {
  const TSecondUser second("strovix-fifo");
  const std::string shared = SharedStickyFolder();
  std::vector<TWriteRoad> roads = WriteRoads();
  roads.insert(roads.begin(), {"read", false, [](const std::string& name) {
                                 std::string bytes;
                                 return UFileIO::ReadFileBytes(name, bytes);
                               }});
  for (const auto& road : roads) {
    for (const bool held : {false, true}) {
      SCOPED_TRACE(std::string(road.Name) + (held ? ", its other end held open" : ""));
      const std::string fifo = shared + "/" + road.Name + (held ? "-held" : "") + ".xlsx";
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
      ASSERT_EQ(::lchown(fifo.c_str(), second.Uid(), static_cast<gid_t>(second.Uid())), 0);
      // Read and write: whatever the road writes would wait here.
      const int other = held ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
      const TBounded outcome = RunBounded([&] { return road.Write(fifo); });
      EXPECT_FALSE(outcome.Hung) << "the call waits at the FIFO";
      EXPECT_EQ(outcome.Error, UFileIO::kNotRegularFile) << outcome.Text;
      EXPECT_NE(outcome.Text.find("\"" + fifo + "\""), std::string::npos) << outcome.Text;
      if (other >= 0) {
        char byte = 0;
        EXPECT_EQ(::read(other, &byte, 1), -1) << "the FIFO was written to";
        ::close(other);
      }
      struct stat st {};
      ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
  }
  EXPECT_EQ(FolderEntries(shared).size(), roads.size() * 2) << "a file was made beside a FIFO";
  std::filesystem::remove_all(shared);
}

namespace {
// A file the given user makes with the mode (no umask) and bytes, as that
// user would: a child process becomes the user and writes it.
void MakeFileAs(uid_t user, const std::string& path, mode_t mode, const std::string& bytes) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(100);
    ::umask(0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0) ::_exit(101);
    ::_exit(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 102);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "making " << path << ": " << status;
}

uid_t OwnerOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}
} // namespace

// Another user's file at the name, made for everyone (0666) in a shared
// sticky folder or in one everyone may write to, lends nothing we write its
// permissions: the file written in its place, and a backup of it, are ours
// with what our umask gives a new file (077: for us only). Our own file
// there keeps its permissions on every road.
TEST(FileIO, AnotherUsersFileLendsNoPermissions) {
  const TSecondUser second("strovix-lender");
  const TUmask mask(077);
  const uid_t me = ::geteuid();
  const std::string sticky = SharedStickyFolder();
  std::string open = "/tmp/strovix-open-XXXXXX";
  ASSERT_NE(::mkdtemp(open.data()), nullptr);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  const struct {
    const char* Name;
    std::string Folder;
  } folders[] = {{"sticky shared folder", sticky}, {"folder everyone may write to", open}};
  int n = 0;
  for (const auto& folder : folders) {
    for (const bool theirs : {true, false}) {
      for (const auto& road : WriteRoads()) {
        if (std::string(road.Name) == "append") continue; // refused outright there: see below
        SCOPED_TRACE(std::string(folder.Name) + ", " + (theirs ? "another user's file, " : "our own file, ") +
                     road.Name);
        const std::string file = folder.Folder + "/book" + std::to_string(++n) + ".xlsx";
        MakeFileAs(theirs ? second.Uid() : me, file, 0666, "previous");
        ASSERT_EQ(road.Write(file), 0);
        const std::string written = road.Backup ? file + ".bak" : file;
        EXPECT_EQ(ReadBytes(written), road.Backup ? "previous" : "new");
        EXPECT_EQ(OwnerOf(written), me);
        EXPECT_EQ(ModeOf(written), theirs ? 0600u : 0666u);
        if (road.Backup) {
          EXPECT_EQ(ReadBytes(file), "previous");
          EXPECT_EQ(OwnerOf(file), theirs ? second.Uid() : me);
        }
      }
    }
  }
  std::filesystem::remove_all(sticky);
  std::filesystem::remove_all(open);
}

// A workbook replaced in place, and the backup that keeps the file it
// replaces, never have a permission bit the file did not have, nor one the
// umask takes from a new file: another user's private workbook stays private
// to the few it was (its owner and, in a team folder, its group), and one
// made for everyone lends nothing. Our own file keeps its bits (the backup is
// a second name of it).
TEST(FileIO, AReplacedFileAndItsBackupGetNoBitTheFileLacked) {
  const TSecondUser second("strovix-modes");
  const uid_t me = ::geteuid();
  const uid_t other = second.Uid();
  std::string dir = "/tmp/strovix-modes-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const struct {
    const char* Name;
    bool Theirs;
    mode_t Bits;
    mode_t Umask;
    mode_t FolderMode; // the folder's, owned by the file's owner, in the file's group where set-group
    unsigned Expected;
  } cases[] = {
      {"ours 0600", false, 0600, 022, 0755, 0600},
      {"ours 0600, no umask", false, 0600, 0, 0755, 0600},
      {"another's 0666", true, 0666, 022, 0755, 0644},
      {"another's 0666, private umask", true, 0666, 077, 0755, 0600},
      {"another's 0600", true, 0600, 022, 0755, 0600},
      {"another's 0600, no umask", true, 0600, 0, 0755, 0600},
      {"another's 0400", true, 0400, 022, 0755, 0400},
      {"a colleague's 0640 in a set-group folder", true, 0640, 002, 02775, 0640},
      {"a colleague's 0640 in a set-group folder, private umask", true, 0640, 077, 02775, 0600},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const bool copied : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (copied ? ", the backup copied alone" : ", replaced with its backup"));
      const TUmask mask(c.Umask);
      const uid_t owner = c.Theirs ? other : me;
      const std::string folder = dir + "/folder" + std::to_string(++n);
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(::chown(folder.c_str(), owner, static_cast<gid_t>(other)), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
      const std::string book = folder + "/book.xlsx";
      MakeFileAs(owner, book, c.Bits, "previous");
      ASSERT_EQ(::chown(book.c_str(), owner, static_cast<gid_t>(other)), 0);
      ASSERT_EQ(::chmod(book.c_str(), c.Bits), 0);
      if (copied) {
        ASSERT_EQ(UFileIO::KeepBackup(book, UFileIO::TBackupKind::Copy).Error, 0);
      } else {
        UFileIO::TBackupOnReplace backup(book);
        UFileIO::TReplacingFile file;
        ASSERT_EQ(file.Open(book), 0);
        ASSERT_EQ(file.Write("new"), 0);
        ASSERT_EQ(file.Commit(), 0);
        ASSERT_TRUE(backup.Backup().Made);
        EXPECT_EQ(ReadBytes(book), "new");
        EXPECT_EQ(ModeOf(book), c.Expected);
        EXPECT_EQ(ModeOf(book) & ~c.Bits, 0u);
        EXPECT_EQ(ModeOf(book) & c.Umask & (c.Theirs ? 0777u : 0u), 0u);
      }
      EXPECT_EQ(ReadBytes(book + ".bak"), "previous");
      EXPECT_EQ(ModeOf(book + ".bak"), c.Expected);
      EXPECT_EQ(ModeOf(book + ".bak") & ~c.Bits, 0u);
      if (c.FolderMode & S_ISGID) {
        struct stat st {};
        ASSERT_EQ(::stat((book + ".bak").c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, static_cast<gid_t>(other)) << "the team's group";
      }
    }
  }
  std::filesystem::remove_all(dir);
}

// The log (an append, which makes the file when missing) is not written into
// an existing regular file of another user in a folder others may write to
// (sticky shared, everyone's, the group's, that user's own): it is refused,
// naming the file, which stays as it was, as the kernel's protected_regular
// does in sticky folders. Our own file and root's there, a new file, and
// another user's file in a folder only we may write to, are appended to.
TEST(FileIO, AnotherUsersFileInASharedFolderIsNotAppendedTo) {
  const TSecondUser second("strovix-log-planter");
  const uid_t me = ::geteuid();
  const uid_t other = second.Uid();
  // In /tmp, so that the second user reaches the folders.
  std::string dir = "/tmp/strovix-logs-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const struct {
    const char* Name;
    mode_t FolderMode;
    uid_t FolderOwner;
    gid_t FolderGroup;
    int FileOwner; // -1: no file yet
    bool Refused;
  } cases[] = {
      {"another user's file, sticky shared folder", 01777, me, 0, static_cast<int>(other), true},
      {"another user's file, folder everyone may write to", 0777, me, 0, static_cast<int>(other), true},
      {"another user's file, folder our group may write to", 02775, me, static_cast<gid_t>(other),
       static_cast<int>(other), true},
      {"another user's file in that user's own folder", 0777, other, 0, static_cast<int>(other), true},
      {"our own file, sticky shared folder", 01777, me, 0, static_cast<int>(me), false},
      {"root's file, sticky shared folder", 01777, me, 0, 0, false},
      {"no file yet, sticky shared folder", 01777, me, 0, -1, false},
      {"another user's file, folder only we may write to", 0755, me, 0, static_cast<int>(other), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = dir + "/folder" + std::to_string(++n);
    MakeFolder(folder, c.FolderMode, c.FolderOwner);
    ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), c.FolderGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
    const std::string log = folder + "/run.log";
    if (c.FileOwner >= 0) {
      // Where only we may write, the file is given to that user as if it
      // had been there before.
      MakeFileAs(c.FolderMode == 0755 ? me : static_cast<uid_t>(c.FileOwner), log, 0666, "planted\n");
      ASSERT_EQ(::lchown(log.c_str(), static_cast<uid_t>(c.FileOwner), static_cast<gid_t>(-1)), 0);
    }
    bool opened = true;
    const int error = UFileIO::AppendFileBytes(log, "a log line\n", 0600, opened);
    if (c.Refused) {
      EXPECT_EQ(error, UFileIO::kOtherUsersFile) << UFileIO::ErrorText(error);
      EXPECT_FALSE(opened);
      EXPECT_NE(UFileIO::ErrorText(error).find("\"" + log + "\""), std::string::npos) << UFileIO::ErrorText(error);
      EXPECT_EQ(ReadBytes(log), "planted\n");
      EXPECT_EQ(ModeOf(log), 0666u);
    } else {
      EXPECT_EQ(error, 0) << UFileIO::ErrorText(error);
      EXPECT_EQ(ReadBytes(log), std::string(c.FileOwner >= 0 ? "planted\n" : "") + "a log line\n");
    }
  }
  std::filesystem::remove_all(dir);
}

// The standard output given as a pipe (and the standard input), pipes the
// caller passed by name (/dev/fd/N, as a shell's process substitution does),
// and the null device, are still read and written through their names: the
// program's caller chose them. Once the descriptors given at the start are
// noted, a pipe the program opened itself is not one of them.
TEST(FileIO, TheStandardStreamsPassedPipesAndTheNullDeviceAreStillFiles) {
  int in[2], out[2], passedIn[2], passedOut[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(passedIn), 0);
  ASSERT_EQ(::pipe(passedOut), 0);
  ASSERT_EQ(::write(in[1], "input", 5), 5);
  ASSERT_EQ(::write(passedIn[1], "passed", 6), 6);
  ::close(in[1]);
  ::close(passedIn[1]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 || ::dup2(passedIn[0], 62) < 0 ||
        ::dup2(passedOut[1], 63) < 0)
      ::_exit(100);
    ::close(passedOut[0]);
    std::string bytes;
    bool opened = false;
    int failed = 0;
    if (UFileIO::ReadFileBytes("/dev/stdin", bytes) != 0 || bytes != "input") failed |= 1;
    if (UFileIO::AppendFileBytes("/dev/stdout", "a log line\n", 0600, opened) != 0) failed |= 2;
    if (UFileIO::AppendFileBytes("/dev/null", "nothing\n", 0600, opened) != 0) failed |= 4;
    if (UFileIO::ReadFileBytes("/dev/null", bytes) != 0 || !bytes.empty()) failed |= 8;
    if (UFileIO::ReadFileBytes("/dev/fd/62", bytes) != 0 || bytes != "passed") failed |= 16;
    if (UFileIO::AppendFileBytes("/dev/fd/63", "to a passed pipe\n", 0600, opened) != 0) failed |= 32;
    // Once the descriptors given at the start are noted, those still count,
    // and a pipe of the program's own, opened later, does not.
    UFileIO::KeepGivenDescriptors();
    int own[2];
    if (::pipe(own) != 0 ||
        UFileIO::AppendFileBytes("/dev/fd/" + std::to_string(own[1]), "x", 0600, opened) != UFileIO::kNotRegularFile)
      failed |= 64;
    if (UFileIO::AppendFileBytes("/dev/stdout", "a second line\n", 0600, opened) != 0 ||
        UFileIO::AppendFileBytes("/dev/fd/63", "again\n", 0600, opened) != 0)
      failed |= 128;
    ::_exit(failed);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(passedIn[0]);
  ::close(passedOut[1]);
  int status = -1;
  ::waitpid(pid, &status, 0);
  const auto drain = [](int fd) {
    std::string written;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return written;
  };
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed steps (bits): " << WEXITSTATUS(status);
  EXPECT_EQ(drain(out[0]), "a log line\na second line\n");
  EXPECT_EQ(drain(passedOut[0]), "to a passed pipe\nagain\n");
}

// A workbook only its owner may read is never readable by others on the way:
// the new file is made with the permissions it keeps (here the kernel kills
// a write that makes a file with any bit for group or others), and a backup
// copy has those of the file it keeps from its start too.
TEST(ReplacingFile, TheNewFileHasItsPermissionsFromItsCreation) {
  const std::string dir = MakeTestDir("replacing-creation-mode");
  const std::string book = dir + "/book.xlsx";
  WriteBytes(book, "previous");
  ASSERT_EQ(::chmod(book.c_str(), 0600), 0);
  WriteBytes(book + ".bak", "oldest");
  ASSERT_EQ(::chmod((book + ".bak").c_str(), 0644), 0);
  // openat(dirfd, name, flags, mode) and open(name, flags, mode) that make
  // a file with a mode others could use.
  constexpr unsigned kCreating = O_CREAT | (O_TMPFILE & ~O_DIRECTORY);
#ifdef SYS_open
  constexpr unsigned kOpen = SYS_open;
#else
  constexpr unsigned kOpen = SYS_openat;
#endif
  const std::vector<sock_filter> program = {
      /* 0 */ Load(offsetof(seccomp_data, nr)),
      /* 1 */ Jump(BPF_JEQ, SYS_openat, 0, 4),
      /* 2 */ Load(offsetof(seccomp_data, args[2])),
      /* 3 */ Jump(BPF_JSET, kCreating, 0, 7),
      /* 4 */ Load(offsetof(seccomp_data, args[3])),
      /* 5 */ Jump(BPF_JSET, 077, 6, 5),
      /* 6 */ Jump(BPF_JEQ, kOpen, 0, 4),
      /* 7 */ Load(offsetof(seccomp_data, args[1])),
      /* 8 */ Jump(BPF_JSET, kCreating, 0, 2),
      /* 9 */ Load(offsetof(seccomp_data, args[2])),
      /* 10 */ Jump(BPF_JSET, 077, 1, 0),
      /* 11 */ Return(SECCOMP_RET_ALLOW),
      /* 12 */ Return(SECCOMP_RET_KILL_PROCESS),
  };
  const struct {
    const char* Name;
    std::function<int()> Write;
  } roads[] = {
      {"replacing the workbook", [&] { return UFileIO::ReplaceFileBytes(book, "new"); }},
      {"a replacing file", [&] {
         UFileIO::TReplacingFile file;
         int error = file.Open(book);
         if (!error) error = file.Write("new");
         if (!error) error = file.Commit();
         return error;
       }},
      {"a backup copy", [&] { return UFileIO::KeepBackup(book, UFileIO::TBackupKind::Copy).Error; }},
      {"a new private file", [&] { return UFileIO::ReplaceFileBytes(dir + "/new.ini", "new", 0600); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.Name);
    const int status = RunFiltered(program, road.Write);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "the file was made with permissions for others" : "the write failed");
  }
}

// A write killed with its new file complete but not yet in place (here the
// kernel kills it at the file's fsync, as a SIGKILL then would) leaves the
// target as it was and nothing beside it, for a save as for a backup copy:
// the new file has no name before its commit where the file system allows.
TEST(ReplacingFile, AWriteKilledBeforeItsCommitLeavesNoHiddenFile) {
  const std::string dir = MakeTestDir("replacing-killed");
  const std::string book = dir + "/book.xlsx";
  WriteBytes(book, "previous");
  const int probe = ::open(dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  ASSERT_GE(probe, 0) << "the test folder's file system makes no unnamed files: " << std::strerror(errno);
  ::close(probe);
  const std::vector<sock_filter> program = {
      Load(offsetof(seccomp_data, nr)),
      Jump(BPF_JEQ, SYS_fsync, 1, 0),
      Return(SECCOMP_RET_ALLOW),
      Return(SECCOMP_RET_KILL_PROCESS),
  };
  const struct {
    const char* Name;
    std::function<int()> Write;
  } roads[] = {
      {"the save", [&] { return UFileIO::ReplaceFileBytes(book, std::string(1 << 20, 'x')); }},
      {"the backup copy", [&] { return UFileIO::KeepBackup(book, UFileIO::TBackupKind::Copy).Error; }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.Name);
    const int status = RunFiltered(program, road.Write);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << status;
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"book.xlsx"});
    EXPECT_EQ(ReadBytes(book), "previous");
  }
}

namespace {
// A symbolic link made by the given user: a child process becomes that user
// and makes it, as another user of the machine would.
void PlantLinkAs(uid_t user, const std::string& text, const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(100);
    ::_exit(::symlink(text.c_str(), path.c_str()) == 0 ? 0 : 101);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "planting " << path << ": " << status;
}
} // namespace

// A link another user plants at a folder of the path in a folder that user
// may write to (its logs folder leading to our private folder) is refused as
// one at the file's own name is, on every write road (the log, the workbook
// and its backup; bad-row and session files take the same roads), wherever it
// lies in the path and also when our own link leads there: in a shared sticky
// folder, in one everyone may write to without the sticky bit, in one both
// users' group may write to, and in that user's own folder inside a sticky
// one. The files it would reach stay as they were and nothing is made beside
// them. Our own link in such a folder is followed.
TEST(FileIO, ALinkAtAFolderOfThePathIsFollowedOnlyByTheRule) {
  const TSecondUser second("strovix-planter");
  const uid_t me = ::geteuid();
  const std::string dir = MakeTestDir("planted-folder-links");
  const std::string shared = SharedStickyFolder();
  std::string open = "/tmp/strovix-open-XXXXXX"; // writable by everyone, not sticky
  ASSERT_NE(::mkdtemp(open.data()), nullptr);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  // Ours, and the second user's group (the one it plants with) may write to it.
  std::string group = "/tmp/strovix-group-XXXXXX";
  ASSERT_NE(::mkdtemp(group.data()), nullptr);
  ASSERT_EQ(::chown(group.c_str(), me, static_cast<gid_t>(second.Uid())), 0);
  ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
  const std::string theirs = shared + "/theirs";
  MakeFolder(theirs, 0755, second.Uid());
  MakeFolder(dir + "/private", 0700, me);
  const struct {
    const char* Name;
    std::string Folder; // where the link is planted
    bool Ours;
    std::string Below;  // the rest of the path below the link
    bool ThroughOwnLink;
    bool Refused;
  } cases[] = {
      {"another user's link at the file's folder", shared, false, "", false, true},
      {"another user's link at a folder further up", shared, false, "/sub", false, true},
      {"another user's link reached through our own", shared, false, "", true, true},
      {"our own link in the shared folder", shared, true, "", false, false},
      {"another user's link in a folder everyone may write to, not sticky", open, false, "", false, true},
      {"another user's link in a folder the group may write to", group, false, "", false, true},
      {"another user's link in that user's own folder in the shared one", theirs, false, "", false, true},
      {"our own link in a folder the group may write to", group, true, "", false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string victim = dir + "/private/case" + std::to_string(++n);
    MakeFolder(victim, 0700, me);
    MakeFolder(victim + "/sub", 0700, me);
    const std::string planted = c.Folder + "/logs" + std::to_string(n);
    if (c.Ours) MakeLink(victim, planted, me);
    else PlantLinkAs(second.Uid(), victim, planted);
    std::string given = planted;
    if (c.ThroughOwnLink) {
      given = dir + "/private/mine" + std::to_string(n);
      MakeLink(planted, given, me);
    }
    for (const auto& road : WriteRoads()) {
      for (const bool existing : {true, false}) {
        SCOPED_TRACE(std::string(road.Name) + (existing ? "" : ", not there yet"));
        const std::string file = std::string(existing ? "" : "new-") + road.Name + ".xlsx";
        const std::string target = victim + c.Below + "/" + file;
        if (existing) {
          WriteBytes(target, "secret");
          ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        }
        const std::string name = given + c.Below + "/" + file;
        ExpectOutcome(road, road.Write(name), target, existing, c.Refused, planted);
        int finalError = 0;
        UFileIO::FinalTarget(name, finalError);
        EXPECT_EQ(finalError, c.Refused ? UFileIO::kRefusedLink : 0);
      }
    }
    // Nothing was left beside the files either (no temporary file).
    const std::vector<std::string> left = FolderEntries(victim + c.Below);
    for (const std::string& entry : left) EXPECT_NE(entry[0], '.') << entry;
  }
  std::filesystem::remove_all(shared);
  std::filesystem::remove_all(open);
  std::filesystem::remove_all(group);
}

// A link at the backup's name beside our own workbook (another user's in a
// folder the group may write to, or even our own) is replaced by the backup,
// never followed, by either kind of backup: the file it leads to stays as it
// was, as the replacing write leaves a file it never asked for alone.
TEST(FileIO, ALinkAtTheBackupsNameIsReplacedNotFollowed) {
  const TSecondUser second("strovix-bak-planter");
  const uid_t me = ::geteuid();
  const std::string dir = MakeTestDir("planted-backup-links");
  MakeFolder(dir + "/private", 0700, me);
  std::string group = "/tmp/strovix-group-XXXXXX";
  ASSERT_NE(::mkdtemp(group.data()), nullptr);
  ASSERT_EQ(::chown(group.c_str(), me, static_cast<gid_t>(second.Uid())), 0);
  ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
  const struct {
    const char* Name;
    std::string Folder;
    bool Ours;
  } places[] = {
      {"another user's link, folder the group may write to", group, false},
      {"our own link, our private folder", dir + "/private", true},
  };
  int n = 0;
  for (const auto& place : places) {
    for (const auto kind : {UFileIO::TBackupKind::Copy, UFileIO::TBackupKind::SecondName}) {
      SCOPED_TRACE(std::string(place.Name) + (kind == UFileIO::TBackupKind::Copy ? ", copy" : ", second name"));
      const std::string notes = dir + "/private/notes" + std::to_string(++n) + ".txt";
      WriteBytes(notes, "notes");
      ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
      const std::string book = place.Folder + "/mine" + std::to_string(n) + ".xlsx";
      WriteBytes(book, "workbook");
      ASSERT_EQ(::chmod(book.c_str(), 0600), 0);
      if (place.Ours) MakeLink(notes, book + ".bak", me);
      else PlantLinkAs(second.Uid(), notes, book + ".bak");
      const UFileIO::TBackup b = UFileIO::KeepBackup(book, kind);
      EXPECT_EQ(b.Error, 0) << UFileIO::ErrorText(b.Error);
      EXPECT_TRUE(b.Made);
      EXPECT_EQ(ReadBytes(notes), "notes");
      EXPECT_EQ(ModeOf(notes), 0600u);
      struct stat st {};
      ASSERT_EQ(::lstat((book + ".bak").c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(ReadBytes(book + ".bak"), "workbook");
      EXPECT_EQ(ReadBytes(book), "workbook");
    }
  }
  std::filesystem::remove_all(group);
}

// A folder mounted on first use (autofs, a systemd automount: NFS homes) is
// mounted by an open that asks for a folder; one that takes whatever is at
// the name (O_PATH alone) stops at the empty mount point, and every name
// below it is missing. The test machine's kernel makes no such mounts, so its
// rule stands in for one: here every open of that kind finds nothing, as it
// would below an automount point. Every road still reaches a file some
// folders deep (a path of folders only: a link is opened as itself).
TEST(FileIO, EveryFolderOfThePathIsOpenedSoThatItMounts) {
  const std::string dir = MakeTestDir("automount");
  const std::string deep = dir + "/home/user";
  std::filesystem::create_directories(deep);
  const std::vector<sock_filter> program = {
      Load(offsetof(seccomp_data, nr)),
      Jump(BPF_JEQ, SYS_openat, 0, 4),
      Load(offsetof(seccomp_data, args[2])),
      Jump(BPF_JSET, O_PATH, 0, 2),
      Jump(BPF_JSET, O_DIRECTORY, 1, 0),
      Return(SECCOMP_RET_ERRNO | ENOENT),
      Return(SECCOMP_RET_ALLOW),
  };
  for (const auto& road : WriteRoads()) {
    SCOPED_TRACE(road.Name);
    const std::string file = deep + "/" + road.Name + ".xlsx";
    WriteBytes(file, "previous");
    const int status = RunFiltered(program, [&] { return road.Write(file); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the road failed: " << status;
    EXPECT_EQ(std::filesystem::exists(file + ".bak"), road.Backup);
  }
}

// Where a file made without a name cannot be given one (no /proc mounted and
// no right to name a descriptor by itself: here every link call fails as it
// then does), a save still lands: the bytes go to a named file made with the
// permissions it keeps, which is renamed over the target; nothing is left
// beside it.
TEST(ReplacingFile, ASaveLandsWhereTheUnnamedFileCannotBeNamed) {
  const std::string dir = MakeTestDir("replacing-unnamed-unlinkable");
  const int probe = ::open(dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  ASSERT_GE(probe, 0) << "the test folder's file system makes no unnamed files: " << std::strerror(errno);
  ::close(probe);
  const std::vector<sock_filter> program = {
      Load(offsetof(seccomp_data, nr)),
      Jump(BPF_JEQ, SYS_linkat, 0, 1),
      Return(SECCOMP_RET_ERRNO | ENOENT),
      Return(SECCOMP_RET_ALLOW),
  };
  const std::string large(3 << 20, 'x'); // more than one piece of the copy
  const struct {
    const char* Name;
    const char* File;
    int ModeBefore; // -1: no file yet
    std::function<int(const std::string&)> Write;
    std::string Expected;
    unsigned ExpectedMode;
  } roads[] = {
      {"replacing a workbook others may read", "book.xlsx", 0644,
       [&](const std::string& name) { return UFileIO::ReplaceFileBytes(name, large); }, large, 0644},
      {"a new private file", "new.ini", -1,
       [](const std::string& name) { return UFileIO::ReplaceFileBytes(name, "new", 0600); }, "new", 0600},
      {"positioned writes", "written.xlsx", 0640, [](const std::string& name) {
         UFileIO::TReplacingFile file;
         int error = file.Open(name);
         if (!error) error = file.Write("xxxx");
         if (!error) error = file.WriteAt(0, "ab");
         if (!error) error = file.Commit();
         return error;
       }, "abxx", 0640},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.Name);
    const std::string target = dir + "/" + road.File;
    if (road.ModeBefore >= 0) {
      WriteBytes(target, "previous");
      ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(road.ModeBefore)), 0);
    }
    const int status = RunFiltered(program, [&] { return road.Write(target); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed: " << status;
    EXPECT_TRUE(ReadBytes(target) == road.Expected) << ReadBytes(target).size() << " bytes";
    EXPECT_EQ(ModeOf(target), road.ExpectedMode);
  }
  // A backup copy takes the same road.
  const int status = RunFiltered(program, [&] { return UFileIO::KeepBackup(dir + "/new.ini", UFileIO::TBackupKind::Copy).Error; });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the backup failed: " << status;
  EXPECT_EQ(ReadBytes(dir + "/new.ini.bak"), "new");
  EXPECT_EQ(ModeOf(dir + "/new.ini.bak"), 0600u);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"book.xlsx", "new.ini", "new.ini.bak", "written.xlsx"}));
}

namespace {
// The step of a commit the fault hook below stops at, and how.
enum class TFault { FullDisk, StopSignal, Kill };
const char* gFaultStep = nullptr;
TFault gFault = TFault::FullDisk;
std::atomic<bool> gStopWoken{false};

int FaultAtStep(const char* step) {
  if (!gFaultStep || std::strcmp(step, gFaultStep) != 0) return 0;
  switch (gFault) {
    case TFault::FullDisk: return ENOSPC;
    case TFault::Kill: ::raise(SIGKILL); return 0;
    case TFault::StopSignal:
      // As the program's own stop: another thread removes the temporary
      // files and ends the process, while this one goes on (a moment
      // later, so that the stop mostly comes first).
      ::kill(::getpid(), SIGTERM);
      for (int waited = 0; !gStopWoken && waited < 10000; ++waited) ::usleep(1000);
      ::usleep(20 * 1000);
      return 0;
  }
  return 0;
}

// Every file in the folder, with what it holds.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : FolderEntries(folder)) contents[name] = ReadBytes(folder + "/" + name);
  return contents;
}
} // namespace

// A workbook replaced with an older backup in place, with a fault at any
// step of the commit (the disk full, the program stopped by a signal, or
// killed): it ends with the new workbook and the file it replaced as its
// backup, or with the workbook and the older backup as they were, and
// nothing else in the folder. Only a kill while the names change (a few
// renames, held together against a stop signal) leaves a hidden name
// behind, and even then nothing is lost. For our own workbook (the backup
// a second name of it) and another user's (a copy).
TEST(FileIO, AFaultAtAnyStepOfTheCommitLeavesOneWholeState) {
  const TSecondUser second("strovix-faults");
  // In /tmp, so that the second user reaches the folders.
  std::string dir = "/tmp/strovix-faults-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const char* steps[] = {
      "before writing the file through", "while copying the backup", "before writing the backup through",
      "before naming the backup", "after naming the backup", "before putting the backup in place",
      "after putting the backup in place", "after naming the file", "before renaming the file",
      "after renaming the file", "before removing the older backup", "after removing the older backup",
  };
  // The steps in their order; the first three come before any name is
  // given (the last two only for a copy), the rest are held together.
  const auto order = [&](const std::string& step) {
    return static_cast<int>(std::find(std::begin(steps), std::end(steps), step) - std::begin(steps));
  };
  const int firstHeld = order("before naming the backup");
  const int renamed = order("after renaming the file");
  enum class TEnd { Kept, Replaced, KeptOrReplaced, KeptWithHiddenName, ReplacedWithHiddenName };
  const auto expected = [&](bool theirs, const std::string& step, TFault fault) {
    const int at = order(step);
    if (!theirs && at > 0 && at < firstHeld) return TEnd::Replaced; // a step a second name never takes
    switch (fault) {
      case TFault::FullDisk: return at < renamed ? TEnd::Kept : TEnd::Replaced;
      // Before the names change the stop may come first or not: either way
      // the state is whole.
      case TFault::StopSignal: return at < firstHeld ? TEnd::KeptOrReplaced : TEnd::Replaced;
      case TFault::Kill:
        if (at <= firstHeld) return TEnd::Kept;
        if (at < renamed) return TEnd::KeptWithHiddenName;
        return at == order("after removing the older backup") ? TEnd::Replaced : TEnd::ReplacedWithHiddenName;
    }
    return TEnd::Kept;
  };
  int n = 0;
  for (const bool theirs : {false, true}) {
    for (const char* step : steps) {
      for (const TFault fault : {TFault::FullDisk, TFault::StopSignal, TFault::Kill}) {
        const char* faultName = fault == TFault::FullDisk ? "a full disk" : fault == TFault::StopSignal ? "SIGTERM" : "SIGKILL";
        SCOPED_TRACE(std::string(theirs ? "another user's workbook, " : "our workbook, ") + faultName + " " + step);
        const std::string folder = dir + "/" + std::to_string(++n);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string book = folder + "/book.xlsx";
        if (theirs) {
          ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
          MakeFileAs(second.Uid(), book, 0644, "previous");
        } else {
          WriteBytes(book, "previous");
        }
        WriteBytes(book + ".bak", "older");
        const pid_t pid = ::fork();
        if (pid == 0) {
          sigset_t stop;
          sigemptyset(&stop);
          sigaddset(&stop, SIGTERM);
          ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
          std::thread([stop] {
            int signal = 0;
            ::sigwait(&stop, &signal);
            gStopWoken = true;
            UFileIO::RemoveTemporaryFilesBeforeExit();
            ::_exit(2);
          }).detach();
          gFaultStep = step;
          gFault = fault;
          UFileIO::SetCommitFaultHook(FaultAtStep);
          UFileIO::TBackupOnReplace backup(book);
          UFileIO::TReplacingFile file;
          int error = file.Open(book);
          if (!error) error = file.Write("new");
          if (!error) error = file.Commit();
          ::_exit(error == 0 ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::map<std::string, std::string> after = FolderContents(folder);
        const std::map<std::string, std::string> replaced = {{"book.xlsx", "new"}, {"book.xlsx.bak", "previous"}};
        const std::map<std::string, std::string> kept = {{"book.xlsx", "previous"}, {"book.xlsx.bak", "older"}};
        std::vector<std::string> held;
        for (const auto& [name, bytes] : after) held.push_back(bytes);
        const auto holds = [&held](const std::string& bytes) {
          return std::find(held.begin(), held.end(), bytes) != held.end();
        };
        switch (expected(theirs, step, fault)) {
          case TEnd::Kept: EXPECT_EQ(after, kept) << "status " << status; break;
          case TEnd::Replaced: EXPECT_EQ(after, replaced) << "status " << status; break;
          case TEnd::KeptOrReplaced: EXPECT_TRUE(after == kept || after == replaced) << "status " << status; break;
          case TEnd::KeptWithHiddenName:
            // Nothing is lost: the workbook as it was, the older backup at
            // its name or a hidden one.
            EXPECT_EQ(ReadBytes(book), "previous");
            EXPECT_TRUE(holds("older"));
            break;
          case TEnd::ReplacedWithHiddenName:
            EXPECT_EQ(ReadBytes(book), "new");
            EXPECT_EQ(ReadBytes(book + ".bak"), "previous");
            break;
        }
      }
    }
  }
  std::filesystem::remove_all(dir);
}
