// What the sheet count alone costs: a workbook made by make_many_sheets.py is
// loaded and saved through the spreadsheet component, and the times, the heap
// in use after loading and the peak resident memory are printed. Run it under
// /usr/bin/time -v for the whole process's figures.
//
//   bench_manysheets IN OUT
#include <chrono>
#include <cstdio>
#include <exception>

#include "BenchSupport.h"
#include "RegisterAll.h"
#include "XLSBook.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_manysheets IN OUT\n");
    return 2;
  }
  RegisterAll();
  try {
    using Clock = std::chrono::steady_clock;
    const std::size_t heapBefore = BenchSupport::HeapInUse();
    TXLSBook book;
    const auto t0 = Clock::now();
    book.ReadFromFile(argv[1]);
    const auto t1 = Clock::now();
    const std::size_t heapLoaded = BenchSupport::HeapInUse();
    book.WriteToFile(argv[2]);
    const auto t2 = Clock::now();
    const double load = std::chrono::duration<double>(t1 - t0).count();
    const double save = std::chrono::duration<double>(t2 - t1).count();
    const double perSheet = static_cast<double>(heapLoaded - heapBefore) / (book.Count() ? book.Count() : 1);
    std::printf("sheets %d  load %.3f s  save %.3f s  heap after load %.1f MB (%.0f bytes/sheet)  peak RSS %.1f MB\n",
                book.Count(), load, save, static_cast<double>(heapLoaded - heapBefore) / 1e6, perSheet,
                BenchSupport::PeakRssMB());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
