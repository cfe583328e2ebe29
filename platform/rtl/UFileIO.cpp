#include "UFileIO.h"
#include "UTempFiles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace UFileIO {

namespace {
// The snapshots alive on this thread, innermost last.
thread_local std::vector<TFileSnapshot*> tSnapshots;

// One name for one file, however it was spelt: the file its links lead to,
// as an absolute path.
std::string SnapshotKey(const std::string& fileName) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(FinalTarget(fileName), ec);
  if (ec) return fileName;
  return path.lexically_normal().string();
}

TFileSnapshot* FindSnapshot(const std::string& key) {
  for (auto it = tSnapshots.rbegin(); it != tSnapshots.rend(); ++it)
    if ((*it)->Key() == key) return *it;
  return nullptr;
}

int ReadFromDisk(const std::string& fileName, std::string& bytes);

// The permission bits an existing file keeps when it is written again: its
// own, narrowed to newMode when that gives nothing to group and others (a
// file that holds a password must not stay readable by others).
unsigned KeptMode(mode_t existing, unsigned newMode) {
  unsigned mode = existing & 07777;
  if ((newMode & 077) == 0) mode &= newMode & 0777;
  return mode;
}
} // namespace

TFileSnapshot::TFileSnapshot(const std::string& fileName) : FKey(SnapshotKey(fileName)) {
  if (const TFileSnapshot* outer = FindSnapshot(FKey)) {
    FBytes = outer->FBytes;
    FError = outer->FError;
  } else {
    FError = ReadFromDisk(fileName, FBytes);
  }
  tSnapshots.push_back(this);
}

TFileSnapshot::~TFileSnapshot() { std::erase(tSnapshots, this); }

int ReadFileBytes(const std::string& fileName, std::string& bytes) {
  if (!tSnapshots.empty())
    if (const TFileSnapshot* snapshot = FindSnapshot(SnapshotKey(fileName))) {
      bytes = snapshot->FError ? std::string() : snapshot->FBytes;
      return snapshot->FError;
    }
  return ReadFromDisk(fileName, bytes);
}

namespace {

int ReadDescriptor(int fd, std::string& bytes);

int ReadFromDisk(const std::string& fileName, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? ENOENT : errno;
  const int error = ReadDescriptor(fd, bytes);
  ::close(fd);
  return error;
}

int ReadDescriptor(int fd, std::string& bytes) {
  bytes.clear();
  // A regular file is read straight into a buffer of its size, so a large
  // workbook is not copied through a growing string. Whatever lies past that
  // size (a file that grew meanwhile, or one whose size stat does not tell)
  // comes through a small buffer and is appended.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  char spill[65536];
  for (;;) {
    const bool full = done == bytes.size();
    const ssize_t n = full ? ::read(fd, spill, sizeof spill) : ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      bytes.clear();
      return error;
    }
    if (full) bytes.append(spill, static_cast<std::size_t>(n));
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return 0;
}
} // namespace

int ReplaceFileBytes(const std::string& fileName, std::string_view bytes, unsigned newMode) {
  return ReplaceFileBytes(fileName, std::span<const std::string_view>(&bytes, 1), newMode);
}

int ReplaceFileBytes(const std::string& fileName, std::span<const std::string_view> pieces, unsigned newMode) {
  TReplacingFile file;
  int error = file.Open(fileName, newMode);
  for (std::string_view bytes : pieces)
    if (!error) error = file.Write(bytes);
  if (!error) error = file.Commit();
  return error;
}

namespace {
// The last link FinalTarget refused on this thread, for ErrorText.
thread_local std::string tRefusedLink;

// The kernel's rule for links in shared folders: a link that lies in a
// sticky folder everyone may write to is followed only when it belongs to
// the user following it or to the folder's owner. Another user could plant
// it there to make our write land on a file of that user's choice.
bool MayFollow(const struct stat& dir, const struct stat& linkStat) {
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == dir.st_uid;
}

bool MayFollow(const std::filesystem::path& link, const struct stat& linkStat) {
  const std::filesystem::path folder = link.has_parent_path() ? link.parent_path() : std::filesystem::path(".");
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return false;
  return MayFollow(dir, linkStat);
}

// The kernel's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

// Opens the file FinalTarget finds, with nothing between the check of a link
// and its use that another user could change: each name is opened in its
// folder, held open, without following a link there (O_NOFOLLOW), and a link
// met instead is checked by the rule above and then followed by hand. A link
// in a shared folder that passes the rule belongs to us or to the folder's
// owner, so nobody else can swap it meanwhile. The links procfs keeps for
// open files (where /dev/stdout leads) stand for no name and are followed
// by the kernel; nobody else makes links there. 0 and the descriptor, or
// the errno value (or kRefusedLink).
int OpenThroughLinks(const std::string& fileName, int flags, unsigned mode, int& fd) {
  namespace fs = std::filesystem;
  fd = -1;
  fs::path name(fileName);
  for (int hops = 0, looks = 0;;) {
    const fs::path base = name.filename();
    if (base.empty() || base == "." || base == "..") {
      fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
      return fd < 0 ? errno : 0;
    }
    const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    fd = ::openat(dir, base.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    int error = fd < 0 ? errno : 0;
    // A link is met with ELOOP, or with EACCES where O_CREAT meets another
    // user's link in a sticky folder (the kernel's check of such a folder
    // comes first).
    if (error != ELOOP && error != EACCES) {
      ::close(dir);
      return error;
    }
    struct stat link {}, dirStat {};
    struct statfs fsStat {};
    std::string target;
    if (::fstatat(dir, base.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) {
      // Gone or replaced by a file meanwhile: look again. (ELOOP also comes
      // from links among the folders above, which the kernel follows.)
      if (error != EACCES) error = ++looks > kMaxLinks ? ELOOP : 0;
    } else if (::fstat(dir, &dirStat) != 0 || !MayFollow(dirStat, link)) {
      tRefusedLink = name.string();
      error = kRefusedLink;
    } else if (::fstatfs(dir, &fsStat) == 0 && fsStat.f_type == PROC_SUPER_MAGIC) {
      fd = ::openat(dir, base.c_str(), flags | O_CLOEXEC, mode);
      error = fd < 0 ? errno : 0;
      ::close(dir);
      return error;
    } else {
      target.assign(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
      const ssize_t n = ::readlinkat(dir, base.c_str(), target.data(), target.size());
      if (n < 0) {
        error = errno;
      } else if (static_cast<std::size_t>(n) >= target.size()) {
        target.clear(); // grew meanwhile: read it again
        error = ++looks > kMaxLinks ? ELOOP : 0;
      } else {
        target.resize(static_cast<std::size_t>(n));
        error = ++hops > kMaxLinks ? ELOOP : 0;
      }
    }
    ::close(dir);
    if (error) return error;
    if (!target.empty()) {
      const fs::path next(target);
      name = next.is_absolute() ? next : folder / next;
    }
  }
}
} // namespace

std::string FinalTarget(const std::string& fileName, int& error) {
  namespace fs = std::filesystem;
  error = 0;
  fs::path name(fileName);
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name.string();
    if (!MayFollow(name, st)) {
      tRefusedLink = name.string();
      error = kRefusedLink;
      return fileName;
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(name.c_str(), link.data(), link.size());
    if (n < 0) return name.string();
    if (static_cast<std::size_t>(n) >= link.size()) continue; // grew meanwhile: read it again
    link.resize(static_cast<std::size_t>(n));
    const fs::path next(link);
    name = next.is_absolute() ? next : name.parent_path() / next;
  }
  error = ELOOP;
  return fileName;
}

std::string FinalTarget(const std::string& fileName) {
  int error = 0;
  return FinalTarget(fileName, error);
}

namespace {
std::atomic<unsigned> gTempCounter{0};
} // namespace

int TReplacingFile::Open(const std::string& fileName, unsigned newMode, bool keepTargetMode) {
  namespace fs = std::filesystem;
  Abandon();
  int linkError = 0;
  const std::string finalName = FinalTarget(fileName, linkError);
  if (linkError) return linkError;
  const fs::path target(finalName);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  FTempPrefix = (folder / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-")).string();
  // The file is made with the permissions it keeps, never wider ones narrowed
  // afterwards: whoever opens it in between keeps a descriptor and reads what
  // is written later. The umask may narrow the bits of an existing target at
  // creation; they are given back exactly once the file exists.
  unsigned mode = newMode & 07777;
  bool exact = !keepTargetMode;
  struct stat st {};
  if (keepTargetMode && ::lstat(finalName.c_str(), &st) == 0) {
    mode = KeptMode(st.st_mode, newMode);
    exact = true;
  }
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    FTemp = FTempPrefix + std::to_string(gTempCounter++);
    FFd = CreateUnnamedFile(folder.string(), FTemp, mode & 0777, FNamed);
    if (FFd < 0 && errno != EEXIST) return errno;
  }
  if (FFd < 0) return EEXIST;
  if (!FNamed) FTemp.clear();
  FTarget = finalName;
  if (exact) ::fchmod(FFd, mode);
  return 0;
}

int TReplacingFile::SetMode(unsigned mode) {
  if (FFd < 0) return EBADF;
  return ::fchmod(FFd, mode & 07777) == 0 ? 0 : errno;
}

int TReplacingFile::Write(std::string_view bytes) {
  if (FFd < 0) return EBADF;
  // Large files go out in pieces of 1 MiB: one huge write keeps the kernel
  // throttling dirty pages inside a single call and is several times slower.
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(FFd, bytes.data() + done, std::min(bytes.size() - done, kChunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int TReplacingFile::WriteAt(int64_t offset, std::string_view bytes) {
  if (FFd < 0) return EBADF;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(FFd, bytes.data() + done, bytes.size() - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int TReplacingFile::ReadAt(int64_t offset, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (FFd < 0) return EBADF;
  char* p = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = ::pread(FFd, p + done, count - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int TReplacingFile::Commit() {
  if (FFd < 0) return EBADF;
  int error = ::fsync(FFd) != 0 ? errno : 0;
  // A file with no name gets a hidden one only now, for the instant until
  // the rename: a name cannot be given over an existing file.
  for (int attempt = 0; attempt < 100 && !error && !FNamed; ++attempt) {
    FTemp = FTempPrefix + std::to_string(gTempCounter++);
    error = NameTemporaryFile(FFd, FTemp);
    if (!error) FNamed = true;
    else if (error == EEXIST && attempt < 99) error = 0;
  }
  if (::close(FFd) != 0 && !error) error = errno;
  FFd = -1;
  if (!error) error = RenameTemporaryFile(FTemp, FTarget);
  if (error && FNamed) RemoveTemporaryFile(FTemp);
  FTemp.clear();
  FNamed = false;
  if (!error && !tSnapshots.empty()) {
    const std::string key = SnapshotKey(FTarget);
    for (TFileSnapshot* snapshot : tSnapshots)
      if (snapshot->FKey == key) snapshot->FError = ReadFromDisk(FTarget, snapshot->FBytes);
  }
  return error;
}

void TReplacingFile::Abandon() {
  if (FFd < 0) return;
  ::close(FFd);
  FFd = -1;
  if (FNamed) RemoveTemporaryFile(FTemp);
  FTemp.clear();
  FNamed = false;
}

namespace {
// A copy of the open file under another name, with the file's own
// permission bits whatever an earlier file of that name had.
int CopyFile(int from, const std::string& to, unsigned mode) {
  std::string bytes;
  if (const int error = ReadDescriptor(from, bytes)) return error;
  TReplacingFile file;
  int error = file.Open(to, mode, false);
  if (!error) error = file.Write(bytes);
  if (!error) error = file.Commit();
  return error;
}
} // namespace

TBackup KeepBackup(const std::string& fileName, TBackupKind kind, unsigned newMode) {
  TBackup b;
  b.Target = FinalTarget(fileName, b.Error);
  b.Name = b.Target + ".bak";
  if (b.Error) return b;
  // What is backed up is the file that was checked, held open: a link
  // swapped in at its name meanwhile is refused, not followed.
  struct stat st {};
  int fd = -1;
  if (b.Target.empty()) return b;
  if (const int error = OpenThroughLinks(b.Target, O_RDONLY | O_NONBLOCK, 0, fd)) {
    if (error != ENOENT && error != ENOTDIR) b.Error = error;
    return b;
  }
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return b;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  switch (kind) {
  case TBackupKind::Copy:
    b.Error = CopyFile(fd, b.Name, KeptMode(st.st_mode, newMode));
    break;
  case TBackupKind::SecondName:
    if (::unlink(b.Name.c_str()) != 0 && errno != ENOENT) {
      b.Error = errno;
      b.RemovingOld = true;
    } else if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, b.Name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      // Where no hard link can be made (a file system without them, or a
      // file of another user) a copy keeps the file at its name all the same.
      b.Error = CopyFile(fd, b.Name, KeptMode(st.st_mode, newMode));
    }
    break;
  }
  ::close(fd);
  b.Made = b.Error == 0;
  return b;
}

int AppendFileBytes(const std::string& fileName, std::string_view bytes, unsigned newMode, bool& opened) {
  opened = false;
  // A name such as /dev/stdout still reaches what it stands for.
  int fd = -1;
  int error = OpenThroughLinks(fileName, O_WRONLY | O_APPEND | O_CREAT, newMode, fd);
  if (error) return error;
  opened = true;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && KeptMode(st.st_mode, newMode) != (st.st_mode & 07777))
    ::fchmod(fd, KeptMode(st.st_mode, newMode));
  for (std::size_t done = 0; done < bytes.size() && !error;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !error) error = errno;
  return error;
}

std::string ErrorText(int error) {
  if (error == kRefusedLink)
    return "Not following the symbolic link \"" + tRefusedLink +
           "\": it lies in a shared folder (sticky, writable by everyone) and belongs to another user.";
  return std::generic_category().message(error);
}

} // namespace UFileIO
