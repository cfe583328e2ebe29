// The XLSX read of workbooks whose parts hold many items of one kind (the
// append tests' packages), each at two sizes, the larger twice the smaller:
// a read linear in the items takes about twice as long at the larger size, a
// step quadratic in them four times as long. The package's bytes are in
// memory before timing.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "ManyItemsBooks.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSReadXLSX.h"
#include "XlsxPackage.h"

namespace {

void ReadPackage(benchmark::State& state, const std::function<std::string(int)>& make) {
  const std::string bytes = make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TWbModel owner;
    owner.Manager.CreateObjects();
    ReadXlsxPackage(owner.Manager, bytes, [](TXLSReadXLSX& reader, TStream& in) { reader.Read(in); });
  }
  state.counters["items"] = double(state.range(0));
}

using namespace ManyItemsBooks;
// One row of n cells given twice; right to left.
void BM_CellsGivenTwice(benchmark::State& s) { ReadPackage(s, [](int n) { return CellsTwice(1, n); }); }
void BM_CellsRightToLeft(benchmark::State& s) { ReadPackage(s, [](int n) { return CellsRightToLeft(1, n); }); }
void BM_DefinedNames(benchmark::State& s) { ReadPackage(s, DefinedNames); }
void BM_NamedCellStyles(benchmark::State& s) { ReadPackage(s, NamedStyles); }
void BM_RunFonts(benchmark::State& s) { ReadPackage(s, RunFonts); }

}  // namespace

BENCHMARK(BM_CellsGivenTwice)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellsRightToLeft)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefinedNames)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamedCellStyles)->Arg(22500)->Arg(45000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunFonts)->Arg(15000)->Arg(30000)->Unit(benchmark::kMillisecond);
