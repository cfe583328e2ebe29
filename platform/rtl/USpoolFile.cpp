/*
 * Keeps bytes in a temporary file that grows only at its end. Append answers the offset at which
 * its bytes begin, and Read takes such an offset to hand them to a sink. Both name their position
 * in each call, so the descriptor's own file position plays no part. Failures of the file calls
 * end in Fail, which raises EInOutError.
 */
#include "USpoolFile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "UException.h"
#include "UFileIO.h"
#include "UTempFiles.h"

namespace {
constexpr std::size_t kPiece = 1 << 20;
}

TSpoolFile::TSpoolFile(const std::string& folder, const std::string& prefix, std::string what)
    : FWhat(std::move(what)) {
  // Shared by all spool files of the process, so each attempt tries a new name.
  static std::atomic<unsigned> counter{0};
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    const std::string path =
        (std::filesystem::path(folder) / (prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++))).string();
    // A file with no name where the file system allows; else one recorded
    // while it has a name, so that a signal in between removes it.
    bool named = false;
    FFd = UFileIO::CreateUnnamedFile(folder, path, 0600, named);
    if (FFd >= 0) {
      if (named) UFileIO::RemoveTemporaryFile(path);
      break;
    }
    error = errno;
    // Only a name already taken is worth another attempt.
    if (error != EEXIST) break;
  }
  if (FFd < 0) Fail("create", error);
}

TSpoolFile::~TSpoolFile() {
  if (FFd >= 0) ::close(FFd);
}

void TSpoolFile::Fail(const char* what, int error) const {
  throw EInOutError(std::string("Can not ") + what + " " + FWhat + ". " + UFileIO::ErrorText(error));
}

int64_t TSpoolFile::Append(std::string_view bytes) {
  const int64_t start = FSize;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(FFd, bytes.data() + done, std::min(bytes.size() - done, kPiece),
                               FSize + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as an error, or the loop might never end.
    if (n <= 0) Fail("write", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  // Moved only once all bytes are written, so after a failure the next Append starts over the
  // partial ones.
  FSize += static_cast<int64_t>(bytes.size());
  return start;
}

void TSpoolFile::Read(int64_t offset, int64_t size, const std::function<void(std::string_view)>& sink) const {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<int64_t>(size, kPiece)));
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(size, static_cast<int64_t>(buffer.size())));
    const ssize_t n = ::pread(FFd, buffer.data(), want, offset);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ends before the range asked for.
    if (n <= 0) Fail("read", n < 0 ? errno : EIO);
    sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    offset += n;
    size -= n;
  }
}
