#pragma once
// A file written beside its target and renamed over it once complete: a
// write that fails (or is never committed) leaves the target as it was and
// removes the partial file. Writes are buffered; seeking (the ZIP writer goes
// back to finish each entry's header) flushes first.
#include <memory>
#include <string>

#include "XLSUtils.h"

class TXLSReplaceFileStream : public TStream {
public:
  // Creates the temporary file in the target's folder; raises when it cannot.
  explicit TXLSReplaceFileStream(std::string fileName);
  ~TXLSReplaceFileStream() override;
  TXLSReplaceFileStream(const TXLSReplaceFileStream&) = delete;
  TXLSReplaceFileStream& operator=(const TXLSReplaceFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;

  // Flushes, syncs and renames the file over the target.
  void Commit();
  const std::string& TempName() const { return FTempName; }

private:
  void Flush();
  [[noreturn]] void Fail(const char* what, int error);

  std::string FFileName;
  std::string FTempName;
  int FHandle = -1;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FUsed = 0;
  int64_t FPosition = 0; // position of the buffer's first byte
  int64_t FSize = 0;
};
