#pragma once
// What the benchmarks share: memory figures and the export-like data the
// cell store and the file writers are measured on.
#include <malloc.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The XML sink only for the benchmarks that link the XML runtime.
#if __has_include("XLSXmlStream.h")
#include "XLSXmlStream.h"
#define STROVIX_BENCH_HAS_XML 1
#endif

namespace BenchSupport {

// Bytes the heap has handed out and not taken back.
inline std::size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// The process's peak resident memory so far.
inline double PeakRssMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// 1,000 distinct customer names, as a text column with repeats has them.
inline const std::vector<std::string>& CustomerNames() {
  static const std::vector<std::string> pool = [] {
    std::vector<std::string> p;
    for (int i = 0; i < 1000; ++i) p.push_back("Customer " + std::to_string(i * 7919 % 100003) + " GmbH");
    return p;
  }();
  return pool;
}

// Numbers as DB2 columns give them: an id, a small count, an amount with
// cents, a rate with four decimals and a measured double.
inline double ExportNumber(int row, int k) {
  switch (k) {
    case 0: return row + 1;
    case 1: return row % 100;
    case 2: return static_cast<double>(row % 1000000) / 100;
    case 3: return static_cast<double>(row % 50000) / 10000;
    default: return (row + 1) / 7.0;
  }
}

}  // namespace BenchSupport

#ifdef STROVIX_BENCH_HAS_XML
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
#endif
