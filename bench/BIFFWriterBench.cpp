// The XLS writer on an export's worth of rows: 1,000,000 rows of 10 cells
// (5 numbers, 5 texts drawn from 1,000 distinct values) over 16 sheets of at
// most 65,536 rows, model to file, beside xlwt saving the same rows in the
// same run (bench/xlwt_peer.py). Reports seconds, the ratio and peak memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BIFF_Container.h"
#include "BenchStreams.h"
#include "BenchSupport.h"
#include "ExportRowsBook.h"
#include "BIFF_Writer.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSNewBook.h"

#ifndef STROVIX_BENCH_DIR
#define STROVIX_BENCH_DIR "."
#endif

namespace {
constexpr int kRows = TExportRowsBook::kRows;
constexpr int kCols = TExportRowsBook::kCols;

using BenchSupport::PeakRssMB;
using BenchSupport::TSinkStream;

double HeapMB() { return static_cast<double>(BenchSupport::HeapInUse()) / 1e6; }

std::string TargetFile(const char* name) {
  return "/tmp/strovix_bench_" + std::to_string(getpid()) + "_" + name;
}

using TBook = TExportRowsBook;

double gOurSeconds = 0;

// The same save into a stream that keeps nothing: the writer and the
// compound file without the file system.
void BM_BIFFWriterToStream(benchmark::State& state) {
  auto book = std::make_unique<TBook>();
  for (auto _ : state) {
    TSinkStream sink;
    const auto start = std::chrono::steady_clock::now();
    book->Container->SaveToStream(&sink);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kRows} * kCols);
}

void BM_BIFFWriterSave(benchmark::State& state) {
  auto book = std::make_unique<TBook>();
  const double modelMB = HeapMB();
  const std::string file = TargetFile("strovix.xls");
  book->Container->SetFilename(file);
  long size = 0;
  double total = 0;
  for (auto _ : state) {
    // A new file each time, as the peer writes one.
    std::remove(file.c_str());
    const auto start = std::chrono::steady_clock::now();
    book->Container->SaveToFile();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
      std::fseek(f, 0, SEEK_END);
      size = std::ftell(f);
      std::fclose(f);
    }
  }
  std::remove(file.c_str());
  gOurSeconds = total / static_cast<double>(state.iterations());
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  state.counters["model_heap_MB"] = modelMB;
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.SetItemsProcessed(state.iterations() * int64_t{kRows} * kCols);
}

void BM_XlwtSave(benchmark::State& state) {
  const std::string file = TargetFile("xlwt.xls");
  const std::string command =
      "/usr/bin/python3 '" STROVIX_BENCH_DIR "/xlwt_peer.py' " + std::to_string(kRows) + " '" + file + "'";
  double build = 0, save = 0, rssKB = 0;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("cannot start python3");
      return;
    }
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0 || !got) {
      state.SkipWithError("xlwt (python3-xlwt) failed or is not installed");
      return;
    }
    std::istringstream in(line);
    in >> build >> save >> rssKB;
    state.SetIterationTime(save);
  }
  std::remove(file.c_str());
  state.counters["xlwt_build_s"] = build;
  state.counters["peak_rss_MB"] = rssKB / 1024.0;
  if (gOurSeconds > 0) state.counters["xlwt_over_strovix"] = save / gOurSeconds;
  state.SetItemsProcessed(state.iterations() * int64_t{kRows} * kCols);
}
}  // namespace

BENCHMARK(BM_BIFFWriterSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BIFFWriterToStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_XlwtSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
