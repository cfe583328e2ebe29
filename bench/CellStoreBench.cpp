// Filling a sheet's cell store as an export does: 1,000,000 rows of 10 cells
// written left to right, 5 numbers and 5 texts drawn from 1,000 distinct
// values through the shared-string table. Reports cells per second and the
// heap bytes per cell (row records, block table and the strings included).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "XLSCellMMU.h"

namespace {
constexpr int kRows = 1000000;
constexpr int kCols = 10;
constexpr int64_t kCells = int64_t{kRows} * kCols;

using BenchSupport::ExportNumber;
using BenchSupport::HeapInUse;


// arg 0: the numbers first, then the texts; arg 1: number and text columns
// alternate; arg 2: as 1, the texts' indexes known (the store without the
// text lookup).
void BM_CellStoreFill(benchmark::State& state) {
  const bool alternate = state.range(0) >= 1;
  const bool byIndex = state.range(0) == 2;
  const auto& pool = Pool();
  double bytesPerCell = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto styles = std::make_unique<TWbDataStyleSheet>();
    const int amountXF = styles->XFs().Add()->Index;
    const size_t before = HeapInUse();
    state.ResumeTiming();
    auto sst = std::make_unique<TWbDataSST>(styles.get());
    auto store = std::make_unique<TXLSCellMMU>(0, styles.get(), sst.get());
    std::vector<int> indexes;
    for (const auto& t : pool) indexes.push_back(sst->AddString(t));
    size_t s = 0;
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kCols; ++col) {
        const bool text = alternate ? col % 2 == 1 : col >= 5;
        if (text) {
          if (byIndex) store->StoreSSTIndex(col, row, indexes[s], 0);
          else store->StoreString(col, row, pool[s], 0);
          if (++s == pool.size()) s = 0;
        } else {
          const int k = alternate ? col / 2 : col;
          store->StoreFloat(col, row, ExportNumber(row, k), k == 2 ? amountXF : 0);
        }
      }
    }
    state.PauseTiming();
    // The blocks of a store filled row after row live mostly in its arena.
    bytesPerCell = static_cast<double>(HeapInUse() - before + store->ArenaBytes()) / static_cast<double>(kCells);
    benchmark::DoNotOptimize(store->GetLastRow());
    store.reset();
    sst.reset();
    styles.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCells);
  state.counters["heap_bytes_per_cell"] = bytesPerCell;
}

// Column by column: every store appends to a row that is not the last of
// its block. 100,000 rows x 10 numbers.
void BM_CellStoreFillByColumn(benchmark::State& state) {
  constexpr int rows = 100000;
  for (auto _ : state) {
    auto styles = std::make_unique<TWbDataStyleSheet>();
    auto sst = std::make_unique<TWbDataSST>(styles.get());
    auto store = std::make_unique<TXLSCellMMU>(0, styles.get(), sst.get());
    for (int col = 0; col < kCols; ++col)
      for (int row = 0; row < rows; ++row) store->StoreFloat(col, row, ExportNumber(row, col % 5), 0);
    benchmark::DoNotOptimize(store->GetLastRow());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{rows} * kCols);
}

// Reading everything back in order, as the writers do.
void BM_CellStoreIterate(benchmark::State& state) {
  auto styles = std::make_unique<TWbDataStyleSheet>();
  auto sst = std::make_unique<TWbDataSST>(styles.get());
  auto store = std::make_unique<TXLSCellMMU>(0, styles.get(), sst.get());
  const auto& pool = Pool();
  size_t s = 0;
  for (int row = 0; row < kRows; ++row)
    for (int k = 0; k < 5; ++k) {
      store->StoreFloat(2 * k, row, ExportNumber(row, k), 0);
      store->StoreString(2 * k + 1, row, pool[s], 0);
      if (++s == pool.size()) s = 0;
    }
  for (auto _ : state) {
    double sum = 0;
    int64_t strings = 0;
    store->BeginIterate(0);
    while (store->NextCell()) {
      const TXLSCellItem& item = store->IterItem();
      if (TXLSCellMMU::CellTypeOf(item) == xctFloat) sum += TXLSCellMMU::GetFloat(item);
      else strings += TXLSCellMMU::GetSSTIndex(item);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(strings);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
}  // namespace

BENCHMARK(BM_CellStoreFill)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CellStoreFillByColumn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CellStoreIterate)->Unit(benchmark::kMillisecond)->Iterations(3);
