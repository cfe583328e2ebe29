#include "UFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  TReplacingFile file;
  int error = file.Open(fileName, newMode);
  if (!error) error = file.Write(bytes);
  if (!error) error = file.Commit();
  return error;
}

int TReplacingFile::Open(const std::string& fileName, unsigned newMode) {
  static std::atomic<unsigned> counter{0};
  namespace fs = std::filesystem;
  Abandon();
  const fs::path target(fileName);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    FTemp = (folder / (prefix + std::to_string(counter++))).string();
    FFd = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newMode);
    if (FFd < 0 && errno != EEXIST) return errno;
  }
  if (FFd < 0) return EEXIST;
  FTarget = fileName;
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0) ::fchmod(FFd, st.st_mode & 07777);
  return 0;
}

int TReplacingFile::Write(std::string_view bytes) {
  if (FFd < 0) return EBADF;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(FFd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int TReplacingFile::Commit() {
  if (FFd < 0) return EBADF;
  int error = ::fsync(FFd) != 0 ? errno : 0;
  if (::close(FFd) != 0 && !error) error = errno;
  FFd = -1;
  if (!error && ::rename(FTemp.c_str(), FTarget.c_str()) != 0) error = errno;
  if (error) ::unlink(FTemp.c_str());
  FTemp.clear();
  return error;
}

void TReplacingFile::Abandon() {
  if (FFd < 0) return;
  ::close(FFd);
  FFd = -1;
  ::unlink(FTemp.c_str());
  FTemp.clear();
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

} // namespace UFileIO
