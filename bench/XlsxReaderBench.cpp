// The XLSX reader on a workbook of 1,000,000 rows x 10 cells (5 numbers, 5
// texts from a pool of 1,000) written by libxlsxwriter, beside openpyxl's
// read-only mode (Debian's /usr/bin/python3) walking every value of the same
// file in the same run. The reader takes the file's bytes from memory (read
// once before timing); openpyxl opens the file itself.
// Peak memory: peak_rss_MB is the process's peak after the reader ran, the
// file's bytes included (the file is written in libxlsxwriter's
// constant-memory mode, so the reader's model dominates); openpyxl's is the
// python process's own peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "UFileIO.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSCellMMU.h"
#include "XLSReadXLSX.h"
#include "XlsxPackage.h"

namespace {

constexpr int Rows = 1000000;
constexpr int Cols = 10;
constexpr int PoolSize = 1000;

const std::string& FileName() {
  static const std::string name = [] {
    const std::string n = "/tmp/strovix-readbench-" + std::to_string(::getpid()) + ".xlsx";
    std::vector<std::string> pool;
    for (int i = 0; i < PoolSize; ++i) pool.push_back("Text value number " + std::to_string(i) + " of the pool");
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(n.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) {
        if (c % 2 == 0) worksheet_write_number(ws, r, static_cast<lxw_col_t>(c), r * 0.25 + c * 1000.5, nullptr);
        else worksheet_write_string(ws, r, static_cast<lxw_col_t>(c), pool[static_cast<size_t>((r * 7 + c) % PoolSize)].c_str(), nullptr);
      }
    workbook_close(wb);
    return n;
  }();
  return name;
}

void BM_StrovixReadXLSX(benchmark::State& state) {
  std::string bytes;
  if (UFileIO::ReadFileBytes(FileName(), bytes) != 0) return state.SkipWithError("cannot read the file");
  for (auto _ : state) {
    TWbModel owner;
    TWbManager& model = owner.Manager;
    model.CreateObjects();
    ReadXlsxPackage(model, bytes, [](TXLSReadXLSX& reader, TStream& in) { reader.Read(in); });
    if (model.Worksheets().GetItems(0)->Cells().GetLastRow() != Rows - 1) state.SkipWithError("rows missing");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["cells"] = benchmark::Counter(double(Rows) * Cols, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024;
  state.counters["file_MB"] = double(bytes.size()) / (1 << 20);
}

void BM_OpenpyxlReadOnly(benchmark::State& state) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, resource, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
      "n = 0\n"
      "for row in wb.active.iter_rows(values_only=True):\n"
      "    n += sum(1 for v in row if v is not None)\n"
      "print(n, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\" '" + FileName() + "'";
  double peakMB = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FILE* p = popen(command.c_str(), "r");
    if (!p) return state.SkipWithError("cannot start python3");
    char line[64] = {};
    const bool got = fgets(line, sizeof line, p) != nullptr;
    if (pclose(p) != 0 || !got || std::stol(line) != long(Rows) * Cols) return state.SkipWithError("openpyxl failed");
    // Its own peak, measured inside it: a forked child's count starts at ours.
    peakMB = std::stod(std::strchr(line, ' ') + 1) / 1024;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["cells"] = benchmark::Counter(double(Rows) * Cols, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MB"] = peakMB;
  std::remove(FileName().c_str());
}

} // namespace

BENCHMARK(BM_StrovixReadXLSX)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenpyxlReadOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
