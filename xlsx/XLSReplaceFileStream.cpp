#include "XLSReplaceFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "UException.h"
#include "UFileIO.h"

namespace {
constexpr std::size_t BufferSize = 1 << 20;
std::atomic<unsigned> TempCounter{0};
} // namespace

TXLSReplaceFileStream::TXLSReplaceFileStream(std::string fileName)
    : FFileName(std::move(fileName)), FBuffer(std::make_unique<char[]>(BufferSize)) {
  namespace fs = std::filesystem;
  const fs::path target(FFileName);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100 && FHandle < 0; ++attempt) {
    FTempName = (folder / (prefix + std::to_string(TempCounter++))).string();
    FHandle = ::open(FTempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FHandle < 0 && errno != EEXIST) break;
  }
  if (FHandle < 0) throw Exception("Cannot create file \"" + FFileName + "\": " + UFileIO::ErrorText(errno));
  struct stat st {};
  if (::stat(FFileName.c_str(), &st) == 0) ::fchmod(FHandle, st.st_mode & 07777);
}

TXLSReplaceFileStream::~TXLSReplaceFileStream() {
  if (FHandle >= 0) {
    ::close(FHandle);
    ::unlink(FTempName.c_str());
  }
}

void TXLSReplaceFileStream::Fail(const char* what, int error) {
  throw Exception(std::string(what) + " \"" + FFileName + "\": " + UFileIO::ErrorText(error));
}

void TXLSReplaceFileStream::Flush() {
  std::size_t done = 0;
  while (done < FUsed) {
    const ssize_t n = ::pwrite(FHandle, FBuffer.get() + done, FUsed - done, FPosition + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("Cannot write file", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  FPosition += static_cast<int64_t>(FUsed);
  FUsed = 0;
}

int64_t TXLSReplaceFileStream::Write(const void* buffer, int64_t count) {
  const char* p = static_cast<const char*>(buffer);
  int64_t left = count;
  while (left > 0) {
    const std::size_t n = std::min(static_cast<std::size_t>(left), BufferSize - FUsed);
    std::memcpy(FBuffer.get() + FUsed, p, n);
    FUsed += n;
    p += n;
    left -= static_cast<int64_t>(n);
    if (FUsed == BufferSize) Flush();
  }
  FSize = std::max(FSize, FPosition + static_cast<int64_t>(FUsed));
  return count;
}

int64_t TXLSReplaceFileStream::Read(void* buffer, int64_t count) {
  Flush();
  const ssize_t n = ::pread(FHandle, buffer, static_cast<std::size_t>(count), FPosition);
  if (n < 0) Fail("Cannot read file", errno);
  FPosition += n;
  return n;
}

int64_t TXLSReplaceFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t current = FPosition + static_cast<int64_t>(FUsed);
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target = current + offset;
  else if (origin == TSeekOrigin::soEnd) target = FSize + offset;
  if (target == current) return current;
  Flush();
  FPosition = target;
  return target;
}

int64_t TXLSReplaceFileStream::GetSize() { return FSize; }

void TXLSReplaceFileStream::Commit() {
  Flush();
  if (::fsync(FHandle) != 0) Fail("Cannot write file", errno);
  const int handle = FHandle;
  FHandle = -1;
  if (::close(handle) != 0) {
    const int error = errno;
    ::unlink(FTempName.c_str());
    Fail("Cannot write file", error);
  }
  if (::rename(FTempName.c_str(), FFileName.c_str()) != 0) {
    const int error = errno;
    ::unlink(FTempName.c_str());
    Fail("Cannot write file", error);
  }
}
