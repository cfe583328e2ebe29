// The Excel writer's road into a sheet: SetAsFloat and SetAsString through the
// sheet facade (each new cell looks up its column's and row's format), beside
// the same cells stored straight into the cell store. Two columns carry a
// column format, as a date and an amount column of an export do.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WbDataStyleSheet.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSWorkbook.h"

namespace {
constexpr int kRows = 200000;
constexpr int kCols = 10;

class TBenchBook : public TXLSWorkbook {
public:
  TBenchBook() : Model(TWbSystemSources{[] { return 0.0; }, [] { return std::string("9"); }}) {
    InitNewWorkbook(&Manager);
    TWbDataStyleSheet& ss = Manager.StyleSheet();
    for (int col : {1, 3}) {
      TWbXF* xf = ss.XFs().Add();
      ss.SetXFDefaults(*xf);
      xf->SetNumberFormat(ss.NumberFormats().GetItems(col == 1 ? 14 : 4));
      TXLSColumn* column = GetItems(0)->Columns().GetItems(col);
      column->SetXF(xf);
      column->Apply();
    }
  }

  TWbModel Model;
  TXLSErrorManager& Errors = Model.Errors;
  TWbManager& Manager = Model.Manager;
};

template <class Fill>
void Run(benchmark::State& state, Fill fill) {
  for (auto _ : state) {
    state.PauseTiming();
    auto book = std::make_unique<TBenchBook>();
    state.ResumeTiming();
    fill(*book->GetItems(0));
    state.PauseTiming();
    book.reset();
    state.ResumeTiming();
  }
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(kRows) * kCols * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

void BM_SheetFacadeFill(benchmark::State& state) {
  const auto& pool = Pool();
  Run(state, [&](TXLSWorksheet& sheet) {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        if (c % 2 == 0) sheet.SetAsString(c, r, pool[static_cast<size_t>((r * 31 + c) % 1000)]);
        else sheet.SetAsFloat(c, r, r * 0.25 + c);
      }
  });
}

// The peer: the same cells stored straight into the store with the formats
// already known.
void BM_CellStoreDirectFill(benchmark::State& state) {
  const auto& pool = Pool();
  Run(state, [&](TXLSWorksheet& sheet) {
    TXLSCellMMU& cells = sheet.Cells();
    const int formats[kCols] = {0, sheet.GetDefaultXF(1, 0), 0, sheet.GetDefaultXF(3, 0), 0, 0, 0, 0, 0, 0};
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        if (c % 2 == 0) cells.StoreString(c, r, pool[static_cast<size_t>((r * 31 + c) % 1000)], formats[c]);
        else cells.StoreFloat(c, r, r * 0.25 + c, formats[c]);
      }
  });
}
} // namespace

BENCHMARK(BM_SheetFacadeFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellStoreDirectFill)->Unit(benchmark::kMillisecond);
