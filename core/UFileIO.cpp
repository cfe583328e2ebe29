#include "UFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace UFileIO {

int ReadFileBytes(const std::string& fileName, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? ENOENT : errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return error;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

int ReplaceFileBytes(const std::string& fileName, std::string_view bytes, unsigned newMode) {
  return ReplaceFileBytes(fileName, std::span<const std::string_view>(&bytes, 1), newMode);
}

int ReplaceFileBytes(const std::string& fileName, std::span<const std::string_view> pieces, unsigned newMode) {
  static std::atomic<unsigned> counter{0};
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-";

  std::string tempName;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempName = (folder / (prefix + std::to_string(counter++))).string();
    fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newMode);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);

  int error = 0;
  // Large files go out in pieces of 1 MiB: one huge write keeps the kernel
  // throttling dirty pages inside a single call and is several times slower.
  constexpr std::size_t kChunk = 1 << 20;
  for (std::string_view bytes : pieces)
    for (std::size_t done = 0; !error && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kChunk));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error = n < 0 ? errno : EIO;
      else done += static_cast<std::size_t>(n);
    }
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(tempName.c_str(), fileName.c_str()) != 0) error = errno;
  if (error) ::unlink(tempName.c_str());
  return error;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

} // namespace UFileIO
