#include "UFileIO.h"
#include "UTempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace UFileIO {

namespace {
// The snapshots alive on this thread, innermost last.
thread_local std::vector<TFileSnapshot*> tSnapshots;
// The last link refused on this thread, and the last file that was no
// regular file, for ErrorText.
thread_local std::string tRefusedLink;
thread_local std::string tNotRegular;
thread_local std::string tOtherUsers;
thread_local std::string tTooLarge;
// Why the folder of the last refused link or file was one others may write
// to, for ErrorText.
thread_local std::string tRefusedLinkFolder;
thread_local std::string tOtherUsersFolder;
// The files whose replacing write on this thread keeps a backup first.
thread_local std::vector<TBackupOnReplace*> tBackupsOnReplace;
constexpr const char* kBackupSuffix = ".bak";

int RefuseNotRegular(const std::string& shown) {
  tNotRegular = shown;
  return kNotRegularFile;
}

// A descriptor open when KeepGivenDescriptors ran, and the file it was.
struct TGivenDescriptor {
  int Fd;
  dev_t Dev;
  ino_t Ino;
};
// Set once, before the program has threads (or constructors: a plain
// pointer needs none to have run), and never freed.
const std::vector<TGivenDescriptor>* gGiven = nullptr;

// A descriptor the program was given: its standard input, output or error
// (opened again through /dev/stdout and the like), or one its caller passed
// by the name of the descriptor (/dev/fd/63 of a shell's process
// substitution); or the null device. The caller's own choice, which nobody
// else can put at a name. Once KeepGivenDescriptors has run, only the files
// the descriptors were then count: a descriptor the program opened itself
// (its own signal pipe, at a number its caller never passed) is nobody's
// choice. Before, the descriptors open now count; `opened` is the one that
// reached the file, which matches itself.
bool IsOwnStreamOrNull(const struct stat& st, const std::string& name, int opened) {
  if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) return true;
  const bool byNumber = name.starts_with("/dev/fd/") || name.starts_with("/proc/self/fd/");
  if (gGiven) {
    for (const TGivenDescriptor& given : *gGiven)
      if ((given.Fd <= STDERR_FILENO || byNumber) && given.Dev == st.st_dev && given.Ino == st.st_ino) return true;
    return false;
  }
  const auto same = [&st, opened](int fd) {
    struct stat own {};
    return fd != opened && ::fstat(fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino;
  };
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (same(standard)) return true;
  if (!byNumber) return false;
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return false;
  bool held = false;
  while (const dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
    if ((held = same(static_cast<int>(fd)))) break;
  }
  ::closedir(fds);
  return held;
}

// 0 when what an open (with O_NONBLOCK) reached may be read or written as a
// file: a regular file, a folder where folderToo, or what
// IsOwnStreamOrNull allows, which then blocks as usual again (a pipe
// that is full waits for its reader). EISDIR for another folder, else
// kNotRegularFile naming it (shown).
int CheckOpened(int fd, const std::string& shown, bool folderToo) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISREG(st.st_mode) || (folderToo && S_ISDIR(st.st_mode))) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!IsOwnStreamOrNull(st, shown, fd)) return RefuseNotRegular(shown);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return 0;
}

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

// The bits of a file written in place of an existing one (or a copy of it):
// our own file's are kept as above. Another user's file lends none of its
// own (one made for everyone in a shared folder would hand our rows, and
// the file the next run adds to, to every user), nor does it get any its
// owner had not given (a private workbook of a colleague must not become
// readable by all): the narrower of its own bits and a new file's.
unsigned ReplacingMode(const struct stat& existing, unsigned newMode) {
  if (existing.st_uid == ::geteuid()) return KeptMode(existing.st_mode, newMode);
  // Where the umask cannot be told, the file is kept to its owner.
  return KeptMode(existing.st_mode & 0777, newMode) & NewFileMode(newMode).value_or(newMode & 0700);
}
} // namespace

void KeepGivenDescriptors() {
  auto* given = new std::vector<TGivenDescriptor>;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(fds)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      struct stat st {};
      if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds) || ::fstat(static_cast<int>(fd), &st) != 0)
        continue;
      given->push_back({static_cast<int>(fd), st.st_dev, st.st_ino});
    }
    ::closedir(fds);
  } else {
    // Without /proc, the standard streams at least.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      struct stat st {};
      if (::fstat(fd, &st) == 0) given->push_back({fd, st.st_dev, st.st_ino});
    }
  }
  delete gGiven;
  gGiven = given;
}

std::optional<unsigned> NewFileMode(unsigned mode) {
  // The umask is read where the kernel shows it: setting it to learn it would
  // change it for a moment for every thread of the program.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Umask:")) continue;
    unsigned umask = 0;
    const char* p = line.c_str() + 6;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '7') return std::nullopt;
    for (; *p >= '0' && *p <= '7'; ++p) umask = umask * 8 + static_cast<unsigned>(*p - '0');
    return mode & 0777 & ~umask;
  }
  return std::nullopt;
}

namespace {
int ReadFromDisk(const std::string& fileName, std::string& bytes, std::size_t maxBytes);
} // namespace

TFileSnapshot::TFileSnapshot(const std::string& fileName, std::size_t maxBytes) : FKey(SnapshotKey(fileName)) {
  if (const TFileSnapshot* outer = FindSnapshot(FKey)) {
    FError = outer->FError;
    if (!FError && outer->FBytes.size() > maxBytes) FError = RefuseTooLarge(fileName, maxBytes);
    if (!FError) FBytes = outer->FBytes;
  } else {
    FError = ReadFromDisk(fileName, FBytes, maxBytes);
  }
  tSnapshots.push_back(this);
}

TFileSnapshot::~TFileSnapshot() { std::erase(tSnapshots, this); }

int ReadFileBytes(const std::string& fileName, std::string& bytes) { return ReadFileBytes(fileName, bytes, SIZE_MAX); }

int ReadFileBytes(const std::string& fileName, std::string& bytes, std::size_t maxBytes) {
  if (!tSnapshots.empty())
    if (const TFileSnapshot* snapshot = FindSnapshot(SnapshotKey(fileName))) {
      int error = snapshot->Error();
      if (!error && snapshot->Bytes().size() > maxBytes) error = RefuseTooLarge(fileName, maxBytes);
      bytes = error ? std::string() : snapshot->Bytes();
      return error;
    }
  return ReadFromDisk(fileName, bytes, maxBytes);
}

int RefuseTooLarge(const std::string& shown, std::size_t maxBytes) {
  return RefuseTooLarge(shown, "it is larger than " +
                                   (maxBytes % (1 << 20) == 0 ? std::to_string(maxBytes >> 20) + " MB"
                                                              : std::to_string(maxBytes) + " bytes") +
                                   ", more than any file of its kind holds");
}

int RefuseTooLarge(const std::string& shown, const std::string& why) {
  tTooLarge = "\"" + shown + "\" is not read: " + why + ".";
  return kTooLarge;
}

namespace {

int ReadDescriptor(int fd, std::string& bytes, std::size_t maxBytes);

int ReadFromDisk(const std::string& fileName, std::string& bytes) { return ReadFromDisk(fileName, bytes, SIZE_MAX); }

int ReadFromDisk(const std::string& fileName, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  int fd = -1;
  int error = OpenFileToRead(fileName, fd);
  if (error) return error;
  error = ReadDescriptor(fd, bytes, maxBytes);
  ::close(fd);
  return error == kTooLarge ? RefuseTooLarge(fileName, maxBytes) : error;
}

// kTooLarge, and no bytes, for a file of more than maxBytes: told by its
// size before a byte is read, or by what it gave where its size does not
// tell (a pipe, a file that grows meanwhile), before more is kept.
int ReadDescriptor(int fd, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  // A regular file is read straight into a buffer of its size, so a large
  // workbook is not copied through a growing string. Whatever lies past that
  // size (a file that grew meanwhile, or one whose size stat does not tell)
  // comes through a small buffer and is appended.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return kTooLarge;
    bytes.resize(static_cast<std::size_t>(st.st_size));
  }
  std::size_t done = 0;
  char spill[65536];
  for (;;) {
    if (done > maxBytes) {
      bytes.clear();
      return kTooLarge;
    }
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

int OpenFileToRead(const std::string& fileName, int& fd) {
  fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A socket answers ENXIO.
    if (errno == ENXIO) return RefuseNotRegular(fileName);
    return errno == ENOTDIR ? ENOENT : errno;
  }
  const int error = CheckOpened(fd, fileName, false);
  if (error) {
    ::close(fd);
    fd = -1;
  }
  return error;
}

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
// A folder that someone else may write to: a group or everyone may write
// there, sticky or not, or it belongs to another user than us or root.
//
// A link another user may have planted is not followed: one that belongs
// neither to us nor to root, in a folder that someone else may write to.
// Another user could put it there to make our write land on a file of that
// user's choice. Our own links and root's are followed wherever they lie:
// nobody else can have made them.
bool OthersMayWrite(const struct stat& dir) {
  const uid_t me = ::geteuid();
  return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (dir.st_uid != me && dir.st_uid != 0);
}

bool MayFollow(const struct stat& dir, const struct stat& linkStat) {
  const uid_t me = ::geteuid();
  if (linkStat.st_uid == me || linkStat.st_uid == 0) return true;
  return !OthersMayWrite(dir);
}

// How ErrorText names a folder OthersMayWrite found, where an entry of
// `owner` lies: one of that user is that user's own (a home), not one that
// everyone may write to.
std::string FolderWording(const struct stat& dir, uid_t owner) {
  if ((dir.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "a folder other users may write to";
  return dir.st_uid == owner ? "that user's own folder" : "a folder of another user";
}

// An open that may make the file (O_CREAT) writes into an existing regular
// file there only when nobody else can have put it there for us to write
// into (as the kernel's protected_regular keeps sticky folders): it is ours
// or root's, or lies where only we may write. Another user's file in a
// shared folder would read every line we write, and could write its own
// among them. kOtherUsersFile naming such a file (shown), else 0.
int RefuseOtherUsersFile(const struct stat& folder, const struct stat& file, const std::string& shown) {
  const uid_t me = ::geteuid();
  if (!S_ISREG(file.st_mode) || file.st_uid == me || file.st_uid == 0 || !OthersMayWrite(folder)) return 0;
  tOtherUsers = shown;
  tOtherUsersFolder = FolderWording(folder, file.st_uid);
  return kOtherUsersFile;
}

// The kernel's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

// A descriptor, closed when it goes.
class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  int Release() { return std::exchange(FFd, -1); }
  void Reset(int fd = -1) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }

private:
  int FFd;
};

bool InProcfs(int dir) {
  struct statfs fsStat {};
  return ::fstatfs(dir, &fsStat) == 0 && fsStat.f_type == PROC_SUPER_MAGIC;
}

// Where the link `name` in the folder held open as dir leads, once the rule
// above allows it (`shown` names it in the refusal). The link itself is read
// through linkFd where it is held open too (O_PATH), else by its name.
// 0, an errno value or kRefusedLink.
int ReadCheckedLink(int dir, int linkFd, const char* name, const struct stat& link, const std::string& shown,
                    std::string& target) {
  struct stat dirStat {};
  if (::fstat(dir, &dirStat) != 0) return errno;
  if (!MayFollow(dirStat, link)) {
    tRefusedLink = shown;
    tRefusedLinkFolder = FolderWording(dirStat, link.st_uid);
    return kRefusedLink;
  }
  // No link the kernel would follow is longer than a path may be.
  target.assign(PATH_MAX + 1, '\0');
  const ssize_t n = linkFd >= 0 ? ::readlinkat(linkFd, "", target.data(), target.size())
                                : ::readlinkat(dir, name, target.data(), target.size());
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) >= target.size()) return ENAMETOOLONG;
  target.resize(static_cast<std::size_t>(n));
  return 0;
}

// Opens a folder (O_PATH) name by name, from the root for an absolute path
// and from the working folder for another: each name is opened in the folder
// before it, held open, without following a link there, and a link met
// instead is checked by the rule above and followed by hand. A link another
// user planted at any folder of the path in a folder others may write to is
// then refused as one at the file's own name is,
// and what was checked is what is used: nobody can swap a name of the path
// in between. The links procfs keeps (/proc/self) are followed by the kernel.
// `hops` counts the links followed. 0 and the descriptor, or the errno value
// (or kRefusedLink).
int OpenFolder(const std::filesystem::path& folder, int& hops, int& dir) {
  namespace fs = std::filesystem;
  dir = -1;
  TFd at(::open(folder.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.Get() < 0) return errno;
  fs::path walked = folder.is_absolute() ? fs::path("/") : fs::path(); // for the message only
  std::vector<std::string> rest;                                        // the names still to open, the next last
  const auto push = [&rest](const fs::path& path) {
    const std::size_t end = rest.size();
    for (const fs::path& part : path.relative_path()) rest.push_back(part.string());
    std::reverse(rest.begin() + static_cast<std::ptrdiff_t>(end), rest.end());
  };
  push(folder);
  while (!rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    if (name.empty() || name == ".") continue;
    // Asked for a folder, the open mounts one that is mounted on first use
    // (autofs, a systemd automount: NFS homes); an open of whatever is at
    // the name stops at the empty mount point, and every name below it is
    // missing. Only where the name is no folder (ENOTDIR) is it opened as
    // itself, to see whether it is a link.
    TFd next(::openat(at.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0 && errno == ENOTDIR) next.Reset(::openat(at.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) return errno;
    struct stat st {};
    if (::fstat(next.Get(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinks) return ELOOP;
      if (InProcfs(at.Get())) {
        next.Reset(::openat(at.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (next.Get() < 0) return errno;
      } else {
        std::string target;
        if (const int error = ReadCheckedLink(at.Get(), next.Get(), name.c_str(), st, (walked / name).string(), target))
          return error;
        const fs::path to(target);
        if (to.is_absolute()) {
          at.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
          if (at.Get() < 0) return errno;
          walked = "/";
        }
        push(to);
        continue;
      }
    } else if (!S_ISDIR(st.st_mode)) {
      return ENOTDIR;
    }
    walked /= name;
    at.Reset(next.Release());
  }
  dir = at.Release();
  return 0;
}

std::filesystem::path FolderOf(const std::filesystem::path& name) {
  return name.has_parent_path() ? name.parent_path() : std::filesystem::path(".");
}

// Opens the file FinalTarget finds, with nothing between the check of a link
// and its use that another user could change: the folder is opened as above,
// the name is opened in it without following a link there (O_NOFOLLOW), and
// a link met instead is checked by the rule and then followed by hand. A link
// that passes the rule belongs to us or root, or lies where nobody else may
// write, so nobody else can swap it meanwhile. The links procfs keeps for
// open files (where /dev/stdout leads) stand for no name and are followed
// by the kernel; nobody else makes links there. 0 and the descriptor, or
// the errno value (or kRefusedLink, or kNotRegularFile where the kernel
// refuses to make a file over another user's FIFO in a sticky folder).
int OpenNameThroughLinks(const std::string& fileName, int flags, unsigned mode, int& fd) {
  namespace fs = std::filesystem;
  fd = -1;
  if (fileName.empty()) return ENOENT;
  fs::path name(fileName);
  for (int hops = 0, looks = 0;;) {
    const fs::path base = name.filename();
    int held = -1;
    if (base.empty() || base == "." || base == "..") {
      // A folder's own name: the whole of it is a folder's path.
      if (const int error = OpenFolder(name, hops, held)) return error;
      fd = ::openat(held, ".", flags | O_CLOEXEC, mode);
      const int error = fd < 0 ? errno : 0;
      ::close(held);
      return error;
    }
    const fs::path folder = FolderOf(name);
    if (const int error = OpenFolder(folder, hops, held)) return error;
    const TFd dir(held);
    fd = ::openat(dir.Get(), base.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    int error = fd < 0 ? errno : 0;
    struct stat dirStat {}, file {};
    if (!error && (flags & O_CREAT) != 0) {
      if (::fstat(dir.Get(), &dirStat) != 0 || ::fstat(fd, &file) != 0) error = errno;
      else error = RefuseOtherUsersFile(dirStat, file, name.string());
      if (error) {
        ::close(fd);
        fd = -1;
        return error;
      }
    }
    // A link is met with ELOOP, or with EACCES where O_CREAT meets another
    // user's link in a sticky folder (the kernel's own check of such a folder
    // comes first).
    if (error != ELOOP && error != EACCES) return error;
    struct stat link {};
    std::string target;
    const bool found = ::fstatat(dir.Get(), base.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0;
    if (found && error == EACCES && !S_ISLNK(link.st_mode) && !S_ISREG(link.st_mode) && !S_ISDIR(link.st_mode)) {
      return RefuseNotRegular(fileName);
    } else if (found && error == EACCES && (flags & O_CREAT) != 0 && ::fstat(dir.Get(), &dirStat) == 0 &&
               RefuseOtherUsersFile(dirStat, link, name.string()) != 0) {
      // The kernel's own check of a sticky folder refused it first.
      return kOtherUsersFile;
    } else if (!found || !S_ISLNK(link.st_mode)) {
      // Gone or replaced by a file meanwhile: look again.
      if (error != EACCES) error = ++looks > kMaxLinks ? ELOOP : 0;
    } else if (InProcfs(dir.Get())) {
      if (::fstat(dir.Get(), &dirStat) != 0 || !MayFollow(dirStat, link)) {
        tRefusedLink = name.string();
        tRefusedLinkFolder = FolderWording(dirStat, link.st_uid);
        return kRefusedLink;
      }
      fd = ::openat(dir.Get(), base.c_str(), flags | O_CLOEXEC, mode);
      return fd < 0 ? errno : 0;
    } else {
      error = ReadCheckedLink(dir.Get(), -1, base.c_str(), link, name.string(), target);
      if (!error && ++hops > kMaxLinks) error = ELOOP;
    }
    if (error) return error;
    if (!target.empty()) {
      const fs::path next(target);
      name = next.is_absolute() ? next : folder / next;
    }
  }
}

// The same, with nothing at the name able to hold the open (O_NONBLOCK), and
// what is not a regular file or a folder refused as CheckOpened tells.
int OpenThroughLinks(const std::string& fileName, int flags, unsigned mode, int& fd) {
  int error = OpenNameThroughLinks(fileName, flags | O_NONBLOCK, mode, fd);
  // A FIFO nobody reads, opened to write, or a socket.
  if (error == ENXIO) return RefuseNotRegular(fileName);
  if (!error && (error = CheckOpened(fd, fileName, true)) != 0) {
    ::close(fd);
    fd = -1;
  }
  return error;
}
} // namespace

std::string FinalTarget(const std::string& fileName, int& error) {
  namespace fs = std::filesystem;
  error = 0;
  fs::path name(fileName);
  for (int hops = 0;;) {
    int held = -1;
    const int walk = OpenFolder(FolderOf(name), hops, held);
    if (walk == kRefusedLink || walk == ELOOP) {
      error = walk;
      return fileName;
    }
    // A folder that is missing holds no link to follow.
    if (walk) return name.string();
    const TFd dir(held);
    struct stat st {};
    const fs::path base = name.filename();
    if (base.empty() || ::fstatat(dir.Get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
      return name.string();
    if (++hops > kMaxLinks) {
      error = ELOOP;
      return fileName;
    }
    std::string link;
    if (const int refused = ReadCheckedLink(dir.Get(), -1, base.c_str(), st, name.string(), link)) {
      if (refused != kRefusedLink) return name.string();
      error = refused;
      return fileName;
    }
    const fs::path next(link);
    name = next.is_absolute() ? next : name.parent_path() / next;
  }
}

std::string FinalTarget(const std::string& fileName) {
  int error = 0;
  return FinalTarget(fileName, error);
}

namespace {
std::atomic<unsigned> gTempCounter{0};
std::atomic<TCommitFaultHook> gFaultHook{nullptr};

int Fault(const char* point) {
  const TCommitFaultHook hook = gFaultHook.load();
  return hook ? hook(point) : 0;
}

// The bytes of one open file into another at the same offsets, the holes
// of a sparse file left holes: a file that claims far more than it holds
// costs its copy no more than it cost its owner, on disk and in memory.
int CopyBytes(int from, int to) {
  const off_t size = ::lseek(from, 0, SEEK_END);
  if (size < 0) return errno;
  constexpr std::size_t kPiece = 1 << 20;
  const std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kPiece);
  for (off_t offset = 0; offset < size;) {
    off_t data = ::lseek(from, offset, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break; // nothing but a hole to the end
    // A file system that cannot tell holes has none to keep.
    if (data < 0 && errno != EINVAL && errno != EOPNOTSUPP) return errno;
    if (data < 0) data = offset;
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    for (offset = data; offset < hole;) {
      if (const int error = Fault("while copying the backup")) return error;
      const ssize_t n = ::pread(from, buffer.get(), std::min<std::size_t>(kPiece, static_cast<std::size_t>(hole - offset)), offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return ::ftruncate(to, offset) == 0 ? 0 : errno; // the file shrank meanwhile
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(to, buffer.get() + done, static_cast<std::size_t>(n - done), offset + done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return w < 0 ? errno : EIO;
        done += w;
      }
      offset += n;
    }
    offset = hole;
  }
  return ::ftruncate(to, size) == 0 ? 0 : errno;
}

// A backup made whole and not yet in place: a second name of our own file,
// or a copy, which has no name at all where the file system allows. Put in
// place, the older backup it replaces keeps the hidden name until the
// backup is finished (it may have to come back).
struct TPreparedBackup {
  TBackup Info;
  int Dir = -1;          // the backup's folder, held open
  int Fd = -1;           // the copy while it has no name, or our own file
  unsigned Mode = 0;     // the permission bits of a copy
  std::string Prefix;    // the hidden names it may take, with a number added
  std::string Temp;      // its hidden name while Named
  bool Named = false;
  bool Exchanged = false; // in place, the older backup at Temp
  bool Fresh = false;     // in place, where no older backup was
  bool Placed = false;    // at the backup's name

  TPreparedBackup() = default;
  TPreparedBackup(const TPreparedBackup&) = delete;
  TPreparedBackup& operator=(const TPreparedBackup&) = delete;
  ~TPreparedBackup() {
    if (Fd >= 0) ::close(Fd);
    if (Named) RemoveTemporaryFile(Temp, Dir);
    if (Dir >= 0) ::close(Dir);
  }
  bool Ready() const { return Fd >= 0 || Named; }
};

int PrepareBackup(const std::string& fileName, TBackupKind kind, unsigned newMode, TPreparedBackup& p) {
  namespace fs = std::filesystem;
  TBackup& b = p.Info;
  b.Target = FinalTarget(fileName, b.Error);
  b.Name = b.Target + kBackupSuffix;
  if (b.Error || b.Target.empty()) return b.Error;
  // What is backed up is the file that was checked, held open: a link
  // swapped in at its name meanwhile is refused, not followed.
  int held = -1;
  if (const int error = OpenThroughLinks(b.Target, O_RDONLY, 0, held)) {
    if (error != ENOENT && error != ENOTDIR) b.Error = error;
    return b.Error;
  }
  TFd fd(held);
  // A folder, and the standard streams or the null device, are no file to
  // keep a copy of.
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // Beside the file, in its folder as checked.
  int hops = 0;
  if ((b.Error = OpenFolder(FolderOf(b.Name), hops, p.Dir)) != 0) return b.Error;
  const fs::path folder = FolderOf(b.Name);
  const std::string name = fs::path(b.Name).filename().string();
  // An older backup is replaced only as a whole file: a folder at its name
  // holds what is no backup of ours.
  struct stat older {};
  if (::fstatat(p.Dir, name.c_str(), &older, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(older.st_mode)) {
    b.RemovingOld = true;
    return b.Error = EISDIR;
  }
  p.Prefix = (folder / ("." + name + ".tmp" + std::to_string(::getpid()) + "-")).string();
  const std::string& prefix = p.Prefix;
  // Our own file gets a second name, which costs nothing, as it is put in
  // place: until then it is only held open. Another user's file is always
  // copied: a second name would be that user's file, with its permissions,
  // to read and change.
  const unsigned mode = ReplacingMode(st, newMode);
  p.Mode = mode;
  if (kind == TBackupKind::SecondName && st.st_uid == ::geteuid()) {
    p.Fd = fd.Release();
    return 0;
  }
  for (int attempt = 0; attempt < 100 && p.Fd < 0; ++attempt) {
    p.Temp = prefix + std::to_string(gTempCounter++);
    bool named = false;
    p.Fd = CreateUnnamedFile(folder.string(), p.Temp, mode & 0777, named, p.Dir);
    if (p.Fd < 0 && errno != EEXIST) return b.Error = errno;
    p.Named = p.Fd >= 0 && named;
  }
  if (p.Fd < 0) return b.Error = EEXIST;
  if (::fchmod(p.Fd, mode) != 0) return b.Error = errno;
  if ((b.Error = CopyBytes(fd.Get(), p.Fd)) != 0) return b.Error;
  if ((b.Error = Fault("before writing the backup through")) != 0) return b.Error;
  if (::fsync(p.Fd) != 0) return b.Error = errno;
  return 0;
}

// Undoes PutBackupInPlace: the older backup, if any, is at its name again.
void UndoBackup(TPreparedBackup& p) {
  if (p.Exchanged && ExchangeTemporaryFile(p.Temp, p.Info.Name, p.Dir) == 0) p.Exchanged = false;
  if (p.Fresh) ::unlinkat(p.Dir, std::filesystem::path(p.Info.Name).filename().c_str(), 0);
  p.Fresh = p.Placed = false;
}

// The backup at its name, the older one given the hidden name in exchange
// where the file system can swap names (else it is replaced outright).
int PutBackupInPlace(TPreparedBackup& p) {
  namespace fs = std::filesystem;
  TBackup& b = p.Info;
  int error = Fault("before naming the backup");
  for (int attempt = 0; attempt < 100 && !error && !p.Named; ++attempt) {
    p.Temp = p.Prefix + std::to_string(gTempCounter++);
    error = NameTemporaryFile(p.Fd, p.Temp, p.Dir);
    if (!error) p.Named = true;
    else if (error == EEXIST) error = 0;
  }
  // Where no name can be given to it (no /proc mounted and no right to name
  // a descriptor by itself, or a file system without hard links for a
  // second name) it is copied to a named file, made with its permissions.
  if (error && error != EEXIST && error != ENOSPC && error != EDQUOT && error != EIO && p.Fd >= 0) {
    p.Temp = p.Prefix + std::to_string(gTempCounter++);
    const int named = CreateTemporaryFile(p.Temp, p.Mode & 0777, p.Dir);
    if (named < 0) return b.Error = errno;
    p.Named = true;
    error = ::fchmod(named, p.Mode & 07777) != 0 ? errno : CopyBytes(p.Fd, named);
    if (!error && ::fsync(named) != 0) error = errno;
    ::close(named);
  }
  if (!error && !p.Named) error = EEXIST;
  if (!error) error = Fault("after naming the backup");
  if (!error) error = Fault("before putting the backup in place");
  if (error) return b.Error = error;
  error = ExchangeTemporaryFile(p.Temp, b.Name, p.Dir);
  if (!error) {
    p.Exchanged = true;
  } else if (error == ENOENT) {
    error = RenameTemporaryFile(p.Temp, b.Name, p.Dir, RENAME_NOREPLACE);
    if (!error) {
      p.Named = false;
      p.Fresh = true;
    }
  } else if (error == EINVAL) {
    error = RenameTemporaryFile(p.Temp, b.Name, p.Dir);
    if (!error) p.Named = false;
  }
  if (error) {
    // The older backup's name refused it.
    b.RemovingOld = true;
    return b.Error = error;
  }
  p.Placed = true;
  if ((error = Fault("after putting the backup in place")) != 0) {
    UndoBackup(p);
    return b.Error = error;
  }
  return 0;
}

// The file is replaced (or, for a backup alone, kept): the older backup goes.
void FinishBackup(TPreparedBackup& p) {
  if (!p.Placed) return;
  (void)Fault("before removing the older backup");
  if (p.Exchanged) {
    RemoveTemporaryFile(p.Temp, p.Dir);
    p.Named = false;
  }
  p.Exchanged = p.Fresh = false;
  p.Info.Made = true;
  (void)Fault("after removing the older backup");
}
} // namespace

int TReplacingFile::Open(const std::string& fileName, unsigned newMode, bool keepTargetMode, bool followLink) {
  namespace fs = std::filesystem;
  Abandon();
  int error = 0;
  const std::string finalName = followLink ? FinalTarget(fileName, error) : fileName;
  if (error) return error;
  const fs::path target(finalName);
  const fs::path folder = FolderOf(target);
  // The file is made, named and renamed in the folder checked here, whatever
  // a name of its path leads to meanwhile.
  int hops = 0;
  if ((error = OpenFolder(folder, hops, FDir)) != 0) return error;
  FTempPrefix = (folder / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-")).string();
  // The file is made with the permissions it keeps, never wider ones narrowed
  // afterwards: whoever opens it in between keeps a descriptor and reads what
  // is written later. The umask may narrow the bits of an existing target at
  // creation; they are given back exactly once the file exists.
  unsigned mode = newMode & 07777;
  bool exact = !keepTargetMode;
  struct stat st {};
  const bool exists = ::fstatat(FDir, target.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  // A FIFO, socket or device is no file to replace, nor are its permissions
  // (a FIFO anyone may write to) any workbook's to take.
  if (followLink && exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
    Abandon();
    return RefuseNotRegular(fileName);
  }
  if (keepTargetMode && exists) {
    mode = ReplacingMode(st, newMode);
    exact = true;
  }
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    FTemp = FTempPrefix + std::to_string(gTempCounter++);
    FFd = CreateUnnamedFile(folder.string(), FTemp, mode & 0777, FNamed, FDir);
    if (FFd < 0 && errno != EEXIST) break;
  }
  if (FFd < 0) {
    error = FFd < 0 && errno != EEXIST ? errno : EEXIST;
    Abandon();
    return error;
  }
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
  StartWriteBack(bytes.size());
  return 0;
}

void TReplacingFile::StartWriteBack(std::size_t written) {
  // A workbook of a hundred megabytes otherwise waits in the page cache until
  // Commit, whose fsync then waits for all of it: asked for along the way,
  // the disk writes it while the rest is being made. Only a start: the
  // fsync stays the one that says the file is on the disk (and reports an
  // error), so a failure here changes nothing.
  constexpr std::size_t kWriteBackStep = 8 << 20;
  FNotStarted += written;
  if (FNotStarted < kWriteBackStep) return;
  FNotStarted = 0;
  (void)::sync_file_range(FFd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int TReplacingFile::WriteAt(int64_t offset, std::string_view bytes) {
  if (FFd < 0) return EBADF;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(FFd, bytes.data() + done, bytes.size() - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  StartWriteBack(bytes.size());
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
  int error = Fault("before writing the file through");
  if (!error && ::fsync(FFd) != 0) error = errno;
  TBackupOnReplace* backup = nullptr;
  if (!error && !tBackupsOnReplace.empty()) {
    const std::string key = SnapshotKey(FTarget);
    for (TBackupOnReplace* each : tBackupsOnReplace)
      if (each->FKey == key) backup = each;
  }
  // The backup is made whole before anything takes a name (a copy, which
  // may fill the disk or be stopped, has none until it is put in place): a
  // run that fails or ends before the renames leaves the file and the older
  // backup as they were, and nothing beside them.
  TPreparedBackup prepared;
  if (!error && backup) error = PrepareBackup(FTarget, TBackupKind::SecondName, backup->FNewMode, prepared);
  // From naming the file to its rename, and the backup's with it, the steps
  // are held together: a stop signal's removal of temporary files comes
  // before them or after them all, never between.
  if (!error) HoldTemporaryFiles([&] {
    const int backupError = prepared.Ready() ? PutBackupInPlace(prepared) : 0;
    error = backupError;
    // A file with no name gets a hidden one only now, for the instant until
    // the rename: a name cannot be given over an existing file.
    for (int attempt = 0; attempt < 100 && !error && !FNamed; ++attempt) {
      FTemp = FTempPrefix + std::to_string(gTempCounter++);
      error = NameTemporaryFile(FFd, FTemp, FDir);
      if (!error) FNamed = true;
      else if (error == EEXIST && attempt < 99) error = 0;
    }
    // Where no name can be given to it (no /proc mounted, and no right to
    // name a descriptor by itself) its bytes go to a named file instead.
    if (!backupError && error && error != EEXIST && !FNamed) error = NameByCopy();
    if (!error) error = Fault("after naming the file");
    if (FFd >= 0 && ::close(FFd) != 0 && !error) error = errno;
    FFd = -1;
    if (!error) error = Fault("before renaming the file");
    if (!error) error = RenameTemporaryFile(FTemp, FTarget, FDir);
    if (error) {
      UndoBackup(prepared);
      if (FNamed) RemoveTemporaryFile(FTemp, FDir);
      return;
    }
    // Once renamed the file is replaced, whatever comes after.
    FNamed = false;
    NoteReplaced();
    (void)Fault("after renaming the file");
    FinishBackup(prepared);
  });
  if (backup) backup->FBackup = prepared.Info;
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FTemp.clear();
  FNamed = false;
  ::close(FDir);
  FDir = -1;
  if (!error && !tSnapshots.empty()) {
    const std::string key = SnapshotKey(FTarget);
    for (TFileSnapshot* snapshot : tSnapshots)
      if (snapshot->FKey == key) snapshot->FError = ReadFromDisk(FTarget, snapshot->FBytes);
  }
  return error;
}

// The unnamed file's bytes copied to a hidden file made with the same
// permissions from its creation on, which then stands in for it (FFd).
int TReplacingFile::NameByCopy() {
  struct stat st {};
  if (::fstat(FFd, &st) != 0) return errno;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    FTemp = FTempPrefix + std::to_string(gTempCounter++);
    fd = CreateTemporaryFile(FTemp, st.st_mode & 0777, FDir);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int error = ::fchmod(fd, st.st_mode & 07777) != 0 ? errno : 0;
  char buffer[1 << 16];
  for (int64_t offset = 0; !error;) {
    const ssize_t n = ::pread(FFd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && !error;) {
      const ssize_t w = ::pwrite(fd, buffer + done, static_cast<std::size_t>(n - done), offset + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error = w < 0 ? errno : EIO;
      else done += w;
    }
    offset += n;
  }
  if (!error && ::fsync(fd) != 0) error = errno;
  if (error) {
    ::close(fd);
    RemoveTemporaryFile(FTemp, FDir);
    return error;
  }
  ::close(FFd);
  FFd = fd;
  FNamed = true;
  return 0;
}

void TReplacingFile::Abandon() {
  if (FFd >= 0) {
    ::close(FFd);
    if (FNamed) RemoveTemporaryFile(FTemp, FDir);
  }
  FFd = -1;
  FTemp.clear();
  FNamed = false;
  if (FDir >= 0) ::close(FDir);
  FDir = -1;
}

TBackup KeepBackup(const std::string& fileName, TBackupKind kind, unsigned newMode) {
  TPreparedBackup prepared;
  if (PrepareBackup(fileName, kind, newMode, prepared) == 0 && prepared.Ready())
    HoldTemporaryFiles([&] {
      if (const int error = PutBackupInPlace(prepared)) {
        UndoBackup(prepared);
        prepared.Info.Error = error;
      } else {
        FinishBackup(prepared);
      }
    });
  return prepared.Info;
}

void SetCommitFaultHook(TCommitFaultHook hook) { gFaultHook = hook; }

int CheckBackup(const std::string& fileName, bool& byCopy) {
  namespace fs = std::filesystem;
  byCopy = false;
  int error = 0;
  // A name the write itself refuses is for the write to tell.
  const std::string target = FinalTarget(fileName, error);
  if (error) return 0;
  struct stat file {};
  if (::stat(target.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return 0;
  const uid_t me = ::geteuid();
  byCopy = file.st_uid != me;
  const std::string name = target + kBackupSuffix;
  int hops = 0, held = -1;
  if (OpenFolder(FolderOf(name), hops, held) != 0) return 0;
  const TFd dir(held);
  struct stat folder {}, backup {};
  if (::fstat(dir.Get(), &folder) != 0 ||
      ::fstatat(dir.Get(), fs::path(name).filename().c_str(), &backup, AT_SYMLINK_NOFOLLOW) != 0)
    return 0;
  if (S_ISDIR(backup.st_mode)) return EISDIR;
  // In a sticky folder only the owner of an entry, or of the folder, may
  // replace it (root too).
  if ((folder.st_mode & S_ISVTX) != 0 && me != 0 && backup.st_uid != me && folder.st_uid != me) return EPERM;
  return 0;
}

std::string BackupNameOf(const std::string& fileName) { return FinalTarget(fileName) + kBackupSuffix; }

TBackupOnReplace::TBackupOnReplace(const std::string& fileName, unsigned newMode)
    : FKey(SnapshotKey(fileName)), FNewMode(newMode) {
  tBackupsOnReplace.push_back(this);
}

TBackupOnReplace::~TBackupOnReplace() { std::erase(tBackupsOnReplace, this); }

bool RemoveBackupOfUntouched(const std::string& fileName, const std::string& backupName) {
  if (fileName.empty() || backupName.empty()) return false;
  int error = 0;
  const std::string target = FinalTarget(fileName, error);
  struct stat file {}, backup {};
  if (error || ::stat(target.c_str(), &file) != 0 || ::lstat(backupName.c_str(), &backup) != 0) return false;
  if (!S_ISREG(backup.st_mode) || file.st_dev != backup.st_dev || file.st_ino != backup.st_ino) return false;
  return ::unlink(backupName.c_str()) == 0;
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

int OpenFileToWrite(const std::string& fileName, int flags, unsigned mode, int& fd) {
  return OpenThroughLinks(fileName, flags, mode, fd);
}

int MakeFolders(const std::string& folder, unsigned mode) {
  namespace fs = std::filesystem;
  int hops = 0, held = -1;
  int error = OpenFolder(folder, hops, held);
  if (error != ENOENT) {
    if (held >= 0) ::close(held);
    return error;
  }
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const fs::path path(trimmed);
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return error;
  const fs::path parent = FolderOf(path);
  if ((error = MakeFolders(parent.string(), mode)) != 0) return error;
  hops = 0;
  if ((error = OpenFolder(parent, hops, held)) != 0) return error;
  const TFd dir(held);
  if (::mkdirat(dir.Get(), name.c_str(), mode & 07777) != 0 && errno != EEXIST) return errno;
  // What is at the name now (made here, or by anyone meanwhile: a link too)
  // is opened by the rule as any folder of a path is.
  hops = 0;
  if ((error = OpenFolder(path, hops, held)) != 0) return error;
  ::close(held);
  return 0;
}

std::string ErrorText(int error) {
  if (error == kRefusedLink)
    return "Not following the symbolic link \"" + tRefusedLink + "\": it lies in " + tRefusedLinkFolder +
           " and belongs to another user.";
  if (error == kNotRegularFile)
    return "\"" + tNotRegular + "\" is not a regular file (a FIFO, socket or device): it is neither read nor written.";
  if (error == kOtherUsersFile)
    return "Not writing to \"" + tOtherUsers + "\": it belongs to another user and lies in " + tOtherUsersFolder + ".";
  if (error == kTooLarge) return tTooLarge;
  return std::generic_category().message(error);
}

} // namespace UFileIO
