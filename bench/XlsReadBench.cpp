// Reading a 1,000,000-row XLS workbook into the model, beside xlrd reading
// the same file in the same run. The file is made once by xlwt
// (make_xls_rows.py) and kept in the temporary folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BIFF_Container.h"
#include "BIFF_Reader.h"
#include "WbManager.h"
#include "XLSUtils.h"

namespace {

constexpr int kRows = 1000000;
double StrovixSeconds = 0;

const std::string& BenchFile() {
  static const std::string file = [] {
    const std::string dir = (std::filesystem::temp_directory_path() / "strovix_bench").string();
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/rows_" + std::to_string(kRows) + ".xls";
    if (!std::filesystem::exists(path)) {
      const std::string command = "/usr/bin/python3 '" STROVIX_BENCH_DIR "/make_xls_rows.py' '" + path + "' " +
                                  std::to_string(kRows);
      if (std::system(command.c_str()) != 0) return std::string();
    }
    return path;
  }();
  return file;
}

double PeakRssMB(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_ReadXls_Strovix(benchmark::State& state) {
  const std::string& file = BenchFile();
  if (file.empty()) {
    state.SkipWithError("xlwt could not make the workbook");
    return;
  }
  RegisterBIFFReader();
  double seconds = 0;
  for (auto _ : state) {
    TXLSErrorManager errors;
    TXLSBaseClassFactory factory;
    TWbManager manager(&factory, &errors);
    manager.CreateObjects();
    manager.Clear();
    TBIFFContainer container(&manager);
    container.SetFilename(file);
    const auto start = std::chrono::steady_clock::now();
    container.LoadFromFile();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    benchmark::DoNotOptimize(manager.Worksheets().Count());
  }
  StrovixSeconds = seconds;
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MB"] = PeakRssMB(RUSAGE_SELF);
}

// xlrd in a child process: its time includes starting Python (a fraction of a second).
void BM_ReadXls_Xlrd(benchmark::State& state) {
  const std::string& file = BenchFile();
  if (file.empty() || std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0) {
    state.SkipWithError("xlrd or the workbook is missing");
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
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MB"] = PeakRssMB(RUSAGE_CHILDREN);
  if (StrovixSeconds > 0) state.counters["xlrd_time_per_strovix_time"] = seconds / StrovixSeconds;
}

} // namespace

BENCHMARK(BM_ReadXls_Strovix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadXls_Xlrd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
