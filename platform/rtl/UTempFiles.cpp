#include "UTempFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace UFileIO {

namespace {
// Making, renaming and removing a recorded file happen under the lock, so a
// file exists on disk exactly while it is recorded.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Files() {
  static std::vector<std::string> files;
  return files;
}

void Forget(const std::string& path) {
  std::vector<std::string>& files = Files();
  const auto it = std::find(files.begin(), files.end(), path);
  if (it != files.end()) files.erase(it);
}
} // namespace

int CreateTemporaryFile(const std::string& path, unsigned mode) {
  std::lock_guard<std::mutex> guard(Lock());
  Files().reserve(Files().size() + 1); // nothing left to fail once the file exists
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd >= 0) Files().push_back(path);
  return fd;
}

int RenameTemporaryFile(const std::string& path, const std::string& target) {
  std::lock_guard<std::mutex> guard(Lock());
  if (::rename(path.c_str(), target.c_str()) != 0) return errno;
  Forget(path);
  return 0;
}

void RemoveTemporaryFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(Lock());
  ::unlink(path.c_str());
  Forget(path);
}

void RemoveTemporaryFilesBeforeExit() {
  Lock().lock(); // never released: the process ends holding it
  for (const std::string& path : Files()) ::unlink(path.c_str());
  Files().clear();
}

} // namespace UFileIO
