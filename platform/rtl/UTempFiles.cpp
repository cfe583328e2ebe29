#include "UTempFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <mutex>
#include <vector>

namespace UFileIO {

namespace {
// Making, renaming and removing a recorded file happen under the lock, so a
// file exists on disk exactly while it is recorded.
std::timed_mutex& Lock() {
  static std::timed_mutex lock;
  return lock;
}

// Whether this thread holds the lock for a run of steps (HoldTemporaryFiles).
thread_local bool tHeld = false;

// The lock for one call, unless this thread holds it already.
class TGuard {
public:
  TGuard() : FOwn(!tHeld) {
    if (FOwn) Lock().lock();
  }
  ~TGuard() {
    if (FOwn) Lock().unlock();
  }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;

private:
  bool FOwn;
};

std::vector<std::string>& Files() {
  static std::vector<std::string> files;
  return files;
}

// The name to give the calls below: the last one of path within dir.
std::string In(int dir, const std::string& path) {
  if (dir == AT_FDCWD) return path;
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Forget(const std::string& path) {
  std::vector<std::string>& files = Files();
  const auto it = std::find(files.begin(), files.end(), path);
  if (it != files.end()) files.erase(it);
}
} // namespace

int CreateTemporaryFile(const std::string& path, unsigned mode, int dir) {
  TGuard guard;
  Files().reserve(Files().size() + 1); // nothing left to fail once the file exists
  const int fd = ::openat(dir, In(dir, path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd >= 0) Files().push_back(path);
  return fd;
}

int CreateUnnamedFile(const std::string& folder, const std::string& path, unsigned mode, bool& named, int dir) {
  named = false;
  {
    // Made under the lock all the same: once the process has begun to end,
    // no file of any kind is made.
    TGuard guard;
    const int fd = ::openat(dir, dir == AT_FDCWD ? folder.c_str() : ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
    const int error = errno;
    // A file system without such files answers one of these (EISDIR from
    // kernels that knew only O_DIRECTORY of the flag's bits).
    if (fd >= 0) return fd;
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
      errno = error;
      return -1;
    }
  }
  named = true;
  return CreateTemporaryFile(path, mode, dir);
}

int NameTemporaryFile(int fd, const std::string& path, int dir) {
  TGuard guard;
  Files().reserve(Files().size() + 1);
  // A descriptor names its file only through /proc, or, for a process that
  // may read any file, by itself.
  const std::string name = In(dir, path);
  if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) != 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  }
  Files().push_back(path);
  return 0;
}

int RenameTemporaryFile(const std::string& path, const std::string& target, int dir, unsigned flags) {
  TGuard guard;
  if (::renameat2(dir, In(dir, path).c_str(), dir, In(dir, target).c_str(), flags) != 0) return errno;
  Forget(path);
  return 0;
}

int ExchangeTemporaryFile(const std::string& path, const std::string& target, int dir) {
  TGuard guard;
  return ::renameat2(dir, In(dir, path).c_str(), dir, In(dir, target).c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

void RemoveTemporaryFile(const std::string& path, int dir) {
  TGuard guard;
  ::unlinkat(dir, In(dir, path).c_str(), 0);
  Forget(path);
}

void HoldTemporaryFiles(const std::function<void()>& steps) {
  if (tHeld) {
    steps();
    return;
  }
  const std::lock_guard<std::timed_mutex> guard(Lock());
  tHeld = true;
  struct TRelease {
    ~TRelease() { tHeld = false; }
  } release;
  steps();
}

namespace {
// Under Lock().
bool gLastExpected = false;
bool gLastReplaced = false;
} // namespace

void ExpectLastReplace(bool last) {
  TGuard guard;
  gLastExpected = last;
  gLastReplaced = false;
}

void NoteReplaced() {
  TGuard guard;
  if (gLastExpected) gLastReplaced = true;
}

bool RemoveTemporaryFilesBeforeExit(bool always) {
  // A thread whose call on the file system never returns (a folder whose
  // server is gone) holds the lock for good: the process then ends without
  // this rather than not at all.
  if (!Lock().try_lock_for(std::chrono::seconds(3))) return true;
  if (gLastReplaced && !always) {
    Lock().unlock();
    return false;
  }
  // Never released: the process ends holding it.
  for (const std::string& path : Files()) ::unlink(path.c_str());
  Files().clear();
  return true;
}

} // namespace UFileIO
