#pragma once
// Helpers shared by the benchmarks.
#include <cstddef>
#include <string>

#include "XLSXmlStream.h"

// Counts what it receives and keeps it when asked to.
class TSinkStream : public TXbOutputStream {
public:
  std::string* Keep = nullptr;
  std::size_t Bytes = 0;
  void Write(const void* data, std::size_t count) override {
    Bytes += count;
    if (Keep) Keep->append(static_cast<const char*>(data), count);
  }
};
