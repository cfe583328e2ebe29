// The XLSX writer on a workbook of 1,000,000 rows x 10 cells (5 numbers, 5
// texts from a pool of 1,000), model to file, beside libxlsxwriter in its
// constant-memory mode writing the same cells to a file in the same run.
// Peak memory of each side: run it alone with --benchmark_filter under
// /usr/bin/time -v. The writer runs with one deflate thread (/1) and with
// every core (/0).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "WbDataStyleSheet.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSCellMMU.h"
#include "XLSWorkbook.h"
#include "XLSWriteXLSX.h"
#include "XLSZip.h"

namespace {

constexpr int Rows = 1000000;
constexpr int Cols = 10;
constexpr int PoolSize = 1000;

const std::vector<std::string>& Pool() {
  static const std::vector<std::string> pool = [] {
    std::vector<std::string> p;
    for (int i = 0; i < PoolSize; ++i) p.push_back("Text value number " + std::to_string(i) + " of the pool");
    return p;
  }();
  return pool;
}

double Number(int row, int col) { return row * 0.25 + col * 1000.5; }

class TBenchBook : public TXLSWorkbook {
public:
  TBenchBook() {
    Manager.CreateObjects();
    SetManager(&Manager);
    CreateObjects();
    Manager.Clear();
    Clear();
    Add();
  }

  TWbModel Model;
  TXLSErrorManager& Errors = Model.Errors;
  TWbManager& Manager = Model.Manager;
};

std::unique_ptr<TBenchBook> BuildModel() {
  auto book = std::make_unique<TBenchBook>();
  TXLSCellMMU& cells = book->GetItems(0)->Cells();
  const auto& pool = Pool();
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) {
      if (c % 2 == 0) cells.StoreFloat(c, r, Number(r, c), 0);
      else cells.StoreString(c, r, pool[static_cast<size_t>((r * 7 + c) % PoolSize)], 0);
    }
  book->BeforeWrite();
  book->Manager.BeforeWrite();
  return book;
}

std::string OutName(const char* what) {
  return "/tmp/strovix-bench-" + std::to_string(::getpid()) + "-" + what + ".xlsx";
}

void BM_StrovixModelToFile(benchmark::State& state) {
  const auto book = BuildModel();
  const std::string name = OutName("strovix");
  // The argument: deflate threads (0 every core, 1 a single stream).
  XLSZip::SetDeflateThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TXLSWriteXLSX writer(&book->Manager, nullptr);
    writer.WriteFile(name);
  }
  state.counters["cells"] = benchmark::Counter(double(Rows) * Cols, benchmark::Counter::kIsIterationInvariantRate);
  XLSZip::SetDeflateThreads(0);
  std::remove(name.c_str());
}

void BM_LibxlsxwriterConstantMemory(benchmark::State& state) {
  const auto& pool = Pool();
  const std::string name = OutName("libxlsxwriter");
  for (auto _ : state) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(name.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) {
        if (c % 2 == 0) worksheet_write_number(ws, r, static_cast<lxw_col_t>(c), Number(r, c), nullptr);
        else
          worksheet_write_string(ws, r, static_cast<lxw_col_t>(c), pool[static_cast<size_t>((r * 7 + c) % PoolSize)].c_str(),
                                 nullptr);
      }
    if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
  }
  state.counters["cells"] = benchmark::Counter(double(Rows) * Cols, benchmark::Counter::kIsIterationInvariantRate);
  std::remove(name.c_str());
}

} // namespace

BENCHMARK(BM_StrovixModelToFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibxlsxwriterConstantMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
