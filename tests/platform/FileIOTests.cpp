#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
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

// A link in a sticky folder everyone may write to is followed only when it is
// ours or the folder owner's, the kernel's rule for the links it follows; any
// other is refused on every write road, naming the link, and neither the file
// it leads to nor a new file at the name it holds comes into being.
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
      {"the folder owner's link, sticky shared folder", 01777, other, other, false},
      {"another user's link, shared folder not sticky", 0777, me, other, false},
      {"another user's link, sticky folder not shared", 01755, me, other, false},
  };
  const struct {
    const char* Name;
    bool Backup; // makes name.bak of an existing file, no file where there is none
    std::function<int(const std::string&)> Write;
  } roads[] = {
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
  int n = 0;
  for (const auto& c : cases) {
    const std::string shared = dir + "/shared" + std::to_string(n++);
    MakeFolder(shared, c.FolderMode, c.FolderOwner);
    for (const auto& road : roads) {
      for (const bool existing : {true, false}) {
        SCOPED_TRACE(std::string(c.Name) + ", " + road.Name + (existing ? "" : ", to a file not there yet"));
        const std::string target = dir + "/private/" + road.Name + (existing ? "" : "-new") + std::to_string(n);
        if (existing) {
          WriteBytes(target, "secret");
          ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        }
        const std::string link = shared + "/" + road.Name + (existing ? ".xlsx" : "-new.xlsx");
        MakeLink(target, link, c.LinkOwner);
        const int error = road.Write(link);
        if (c.Refused) {
          EXPECT_EQ(error, UFileIO::kRefusedLink);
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
