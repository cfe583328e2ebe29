// The BIFF8 formula encoder and decoder over 100,000 formulas of the kinds
// workbooks are full of: sums and averages over areas, lookups into another
// sheet, IF chains, text joins, later functions through add-in names. Each
// run reports the time per formula.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BIFF_FormulaDecoder.h"
#include "BIFF_FormulaEncoder.h"
#include "FormulaTestContext.h"

namespace {

// Times the turning of formula texts into BIFF8 blocks and of those blocks back into text. Both
// benchmarks build the same list of texts and the same workbook context, so their figures can be
// compared formula by formula. The decoder's blocks come from the encoder, before timing starts.
// PerFormula turns the iteration count into the reported time.
constexpr int FormulaCount = 100000;

std::vector<std::string> Formulas() {
  std::vector<std::string> out;
  out.reserve(FormulaCount);
  for (int i = 0; i < FormulaCount; ++i) {
    // The rows run from 2 to 60001 and from 12 to 60011, inside the 65,536 rows of a BIFF8 sheet.
    // The twelve kinds take turns: i = 12 gives "SUM(A14:A24)".
    const std::string r = std::to_string(2 + i % 60000), r2 = std::to_string(12 + i % 60000);
    switch (i % 12) {
      case 0: out.push_back("SUM(A" + r + ":A" + r2 + ")"); break;
      case 1: out.push_back("IF(B" + r + ">0,C" + r + "/B" + r + ",0)"); break;
      case 2: out.push_back("VLOOKUP(A" + r + ",Sheet2!$A$1:$D$500,3,FALSE)"); break;
      case 3: out.push_back("ROUND(D" + r + "*1.19,2)"); break;
      case 4: out.push_back("A" + r + "&\" \"&B" + r); break;
      case 5: out.push_back("IFERROR(INDEX(Sheet2!B:B,MATCH(A" + r + ",Sheet2!A:A,0)),\"\")"); break;
      case 6: out.push_back("SUMIFS(C:C,A:A,A" + r + ",B:B,\">0\")"); break;
      case 7: out.push_back("CHOOSE(MOD(E" + r + ",3)+1,\"low\",\"mid\",\"high\")"); break;
      case 8: out.push_back("AVERAGE(B" + r + ":F" + r + ")-MIN(B" + r + ":F" + r + ")"); break;
      case 9: out.push_back("DATE(YEAR(A" + r + "),MONTH(A" + r + ")+1,1)-1"); break;
      case 10: out.push_back("IF(AND(C" + r + ">=10,C" + r + "<100),\"ok\",IF(C" + r + "<10,\"small\",\"big\"))"); break;
      default: out.push_back("'My Sheet'!$B$2*(1+Rate)^YEARFRAC(A" + r + ",TODAY())"); break;
    }
  }
  return out;
}

TFormulaTestContext Workbook() {
  TFormulaTestContext c;
  // The formulas refer to Sheet2, 'My Sheet' and the name Rate, so a new kind that uses another
  // sheet or name needs it added here.
  c.Sheets = {"Sheet1", "Sheet2", "My Sheet"};
  c.Names = {{"Rate", -1}};
  return c;
}

void PerFormula(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * FormulaCount);
  // kIsRate divides the count by the time and kInvert turns the result over, giving seconds per
  // formula: 1,000,000 formulas in 0.5 s show as 0.5 microseconds.
  state.counters["per_formula"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * FormulaCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EncodeFormulas(benchmark::State& state) {
  const std::vector<std::string> formulas = Formulas();
  TFormulaTestContext context = Workbook();
  std::string error;
  for (auto _ : state) {
    for (const std::string& f : formulas) {
      std::string block = EncodeBIFFFormula(f, context, 0, 5, 1, error);
      // An empty block is taken as a failed encoding, and the encoder's message becomes the reason
      // for the skip.
      if (block.empty()) state.SkipWithError(error.c_str());
      benchmark::DoNotOptimize(block);
    }
  }
  PerFormula(state);
}
BENCHMARK(BM_EncodeFormulas)->Unit(benchmark::kMillisecond);

void BM_DecodeFormulas(benchmark::State& state) {
  const std::vector<std::string> formulas = Formulas();
  TFormulaTestContext context = Workbook();
  std::vector<std::string> blocks;
  blocks.reserve(formulas.size());
  std::string error;
  for (const std::string& f : formulas) blocks.push_back(EncodeBIFFFormula(f, context, 0, 5, 1, error));
  for (auto _ : state) {
    for (const std::string& b : blocks) {
      // A block is binary and may hold zero bytes, so its length goes along with the pointer.
      std::string text =
          DecodeBIFFFormula(reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()), context, 0);
      benchmark::DoNotOptimize(text);
    }
  }
  PerFormula(state);
}
BENCHMARK(BM_DecodeFormulas)->Unit(benchmark::kMillisecond);

} // namespace
