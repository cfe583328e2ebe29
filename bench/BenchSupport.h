#pragma once
// Helpers shared by the benchmarks.
#include <cstddef>
#include <string>
#include <vector>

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

// 1,000 distinct customer names, the texts the cell benchmarks draw from.
inline const std::vector<std::string>& Pool() {
  static const std::vector<std::string> pool = [] {
    std::vector<std::string> p;
    for (int i = 0; i < 1000; ++i) p.push_back("Customer " + std::to_string(i * 7919 % 100003) + " GmbH");
    return p;
  }();
  return pool;
}
