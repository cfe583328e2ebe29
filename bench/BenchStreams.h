#pragma once
// A stream for benchmarks of writers that should not measure the disk.
#include <cstdint>

#include "XLSUtils.h"

namespace BenchSupport {

// Counts what is written and forgets it; seeks as a file would.
class TSinkStream : public TStream {
public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    FPos += count;
    if (FPos > FSize) FSize = FPos;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    FPos = origin == TSeekOrigin::soBeginning ? offset : (origin == TSeekOrigin::soCurrent ? FPos + offset : FSize + offset);
    return FPos;
  }
  int64_t GetSize() override { return FSize; }

private:
  int64_t FPos = 0, FSize = 0;
};

}  // namespace BenchSupport
