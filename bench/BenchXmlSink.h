#pragma once
// A sink for benchmarks of the XML writers that should not measure the disk.
#include <cstddef>
#include <string>

#include "XLSXmlStream.h"

namespace BenchSupport {

// Counts the XML it receives and keeps it when asked to.
class TXmlSinkStream : public TXbOutputStream {
public:
  std::string* Keep = nullptr;
  std::size_t Bytes = 0;
  void Write(const void* data, std::size_t count) override {
    Bytes += count;
    if (Keep) Keep->append(static_cast<const char*>(data), count);
  }
};

}  // namespace BenchSupport
