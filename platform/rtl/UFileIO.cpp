#include "UFileIO.h"
#include "UTempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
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

int ReadFromDisk(const std::string& fileName, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? ENOENT : errno;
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
      ::close(fd);
      bytes.clear();
      return error;
    }
    if (full) bytes.append(spill, static_cast<std::size_t>(n));
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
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
bool MayFollow(const std::filesystem::path& link, const struct stat& linkStat) {
  const std::filesystem::path folder = link.has_parent_path() ? link.parent_path() : std::filesystem::path(".");
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return false;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == dir.st_uid;
}
} // namespace

std::string FinalTarget(const std::string& fileName, int& error) {
  namespace fs = std::filesystem;
  error = 0;
  // The kernel's own limit on links followed in one path.
  constexpr int kMaxLinks = 40;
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

int TReplacingFile::Open(const std::string& fileName, unsigned newMode) {
  static std::atomic<unsigned> counter{0};
  namespace fs = std::filesystem;
  Abandon();
  int linkError = 0;
  const std::string finalName = FinalTarget(fileName, linkError);
  if (linkError) return linkError;
  const fs::path target(finalName);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    FTemp = (folder / (prefix + std::to_string(counter++))).string();
    FFd = CreateTemporaryFile(FTemp, newMode);
    if (FFd < 0 && errno != EEXIST) return errno;
  }
  if (FFd < 0) return EEXIST;
  FTarget = finalName;
  struct stat st {};
  if (::stat(finalName.c_str(), &st) == 0) ::fchmod(FFd, KeptMode(st.st_mode, newMode));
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
  if (::close(FFd) != 0 && !error) error = errno;
  FFd = -1;
  if (!error) error = RenameTemporaryFile(FTemp, FTarget);
  if (error) RemoveTemporaryFile(FTemp);
  FTemp.clear();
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
  RemoveTemporaryFile(FTemp);
  FTemp.clear();
}

namespace {
// A copy of a file under another name, with the file's own permission bits
// whatever an earlier file of that name had.
int CopyFile(const std::string& from, const std::string& to, unsigned mode) {
  std::string bytes;
  if (const int error = ReadFileBytes(from, bytes)) return error;
  TReplacingFile file;
  int error = file.Open(to, mode);
  if (!error) error = file.SetMode(mode);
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
  struct stat st {};
  if (b.Target.empty() || ::stat(b.Target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return b;
  switch (kind) {
  case TBackupKind::Copy:
    b.Error = CopyFile(b.Target, b.Name, KeptMode(st.st_mode, newMode));
    break;
  case TBackupKind::SecondName:
    if (::unlink(b.Name.c_str()) != 0 && errno != ENOENT) {
      b.Error = errno;
      b.RemovingOld = true;
    } else if (::link(b.Target.c_str(), b.Name.c_str()) != 0) {
      // Where no hard link can be made (a file system without them, or a
      // file of another user) a copy keeps the file at its name all the same.
      b.Error = CopyFile(b.Target, b.Name, KeptMode(st.st_mode, newMode));
    }
    break;
  }
  b.Made = b.Error == 0;
  return b;
}

int AppendFileBytes(const std::string& fileName, std::string_view bytes, unsigned newMode, bool& opened) {
  opened = false;
  // The links are only checked here; the kernel follows them on opening, so
  // a name such as /dev/stdout still reaches what it stands for.
  int error = 0;
  FinalTarget(fileName, error);
  if (error) return error;
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, newMode);
  if (fd < 0) return errno;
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
