#include "XLSReplaceFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "UException.h"

namespace {
constexpr std::size_t BufferSize = 1 << 20;
} // namespace

TXLSReplaceFileStream::TXLSReplaceFileStream(std::string fileName)
    : FFileName(std::move(fileName)), FBuffer(std::make_unique<char[]>(BufferSize)) {
  if (const int error = FFile.Open(FFileName)) Fail("Cannot create file", error);
}

void TXLSReplaceFileStream::Fail(const char* what, int error) {
  throw Exception(std::string(what) + " \"" + FFileName + "\": " + UFileIO::ErrorText(error));
}

void TXLSReplaceFileStream::Flush() {
  if (FUsed == 0) return;
  if (const int error = FFile.WriteAt(FPosition, std::string_view(FBuffer.get(), FUsed)))
    Fail("Cannot write file", error);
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
  if (count <= 0) return 0;
  std::size_t done = 0;
  if (const int error = FFile.ReadAt(FPosition, buffer, static_cast<std::size_t>(count), done))
    Fail("Cannot read file", error);
  FPosition += static_cast<int64_t>(done);
  return static_cast<int64_t>(done);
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
  if (const int error = FFile.Commit()) Fail("Cannot write file", error);
}
