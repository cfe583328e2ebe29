// Reading the writer benchmark's workbook (1,000,000 rows of 10 cells over 16
// sheets, bench/ExportRowsBook.h) into the model, beside xlrd reading the same
// file in the same run. The file is written once per run by our writer.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BIFF_Container.h"
#include "BIFF_Reader.h"
#include "BenchSupport.h"
#include "ExportRowsBook.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSUtils.h"

namespace {

constexpr int kRows = TExportRowsBook::kRows;
constexpr int kCells = kRows * TExportRowsBook::kCols;
double StrovixSeconds = 0;

// Written on first use and removed at exit.
const std::string& BenchFile() {
  static const std::string file = [] {
    const std::string path = "/tmp/strovix_bench_" + std::to_string(getpid()) + "_read.xls";
    auto book = std::make_unique<TExportRowsBook>();
    book->Container->SetFilename(path);
    book->Container->SaveToFile();
    return path;
  }();
  // Registered after the name, so that it runs before the name is gone.
  static const bool removeAtExit = (std::atexit([] { std::remove(file.c_str()); }), true);
  (void)removeAtExit;
  return file;
}

double ChildrenPeakRssMB() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_ReadXls_Strovix(benchmark::State& state) {
  const std::string& file = BenchFile();
  // The memory the run needs beyond what writing the file left behind.
  const double heapBefore = static_cast<double>(BenchSupport::HeapInUse());
  double peakHeap = 0;
  double total = 0;
  for (auto _ : state) {
    TWbModel model;
    TWbManager& manager = model.Manager;
    manager.CreateObjects();
    manager.Clear();
    TBIFFContainer container(&manager);
    container.SetFilename(file);
    const auto start = std::chrono::steady_clock::now();
    container.LoadFromFile();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    peakHeap = std::max(peakHeap, static_cast<double>(BenchSupport::HeapInUse()) - heapBefore);
    benchmark::DoNotOptimize(manager.Worksheets().Count());
  }
  StrovixSeconds = total / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * int64_t{kCells});
  state.counters["model_heap_MB"] = peakHeap / 1e6;
  state.counters["peak_rss_MB"] = BenchSupport::PeakRssMB();
}

// xlrd in a child process: its time includes starting Python (a fraction of a second).
void BM_ReadXls_Xlrd(benchmark::State& state) {
  const std::string& file = BenchFile();
  if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0) {
    state.SkipWithError("xlrd is not installed (scripts/setup installs it)");
    return;
  }
  const std::string command = "/usr/bin/python3 -c \"import xlrd; xlrd.open_workbook('" + file + "')\"";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("xlrd failed");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kCells});
  state.counters["peak_rss_MB"] = ChildrenPeakRssMB();
  if (StrovixSeconds > 0) state.counters["xlrd_time_per_strovix_time"] = seconds / StrovixSeconds;
}

} // namespace

BENCHMARK(BM_ReadXls_Strovix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadXls_Xlrd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
