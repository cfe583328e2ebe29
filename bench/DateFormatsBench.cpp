// Date and number format services on the paths an export takes per column
// (detection from ten samples) and per value (parsing, notation conversion).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "UDateFormatParser.h"
#include "UNumberFormatParser.h"

namespace {

// Times the date and number parsers on their own: detecting a column's format from sample rows,
// failing to detect one, parsing many timestamps and converting single values. The parsing case
// draws on one vector of texts, built on first use and shared by reference afterwards, so building
// it stays outside the timed loop. The results pass through DoNotOptimize, which keeps the
// compiler from dropping the calls.
const std::vector<std::string>& MillionTimestamps() {
  static const std::vector<std::string> values = [] {
    std::vector<std::string> v;
    v.reserve(1000000);
    char buf[64];
    for (int i = 0; i < 1000000; ++i) {
      // The day stays within 1 to 28, so it exists in every month. For i = 100000 the text is
      // "1995-05-13 16:40:05.100000".
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06d", 1990 + i % 35, 1 + i % 12, 1 + i % 28,
                    i % 24, i % 60, (i / 7) % 60, i % 1000000);
      v.emplace_back(buf);
    }
    return v;
  }();
  return values;
}

void BM_DetectColumnFormatTenSamples(benchmark::State& state) {
  TDateFormatParser parser;
  TSampleRows rows;
  // The modulo keeps the day to one digit behind the literal 0: i = 9 gives "2024-06-01
  // 10:20:39.123456". The date is column 1, the one detection is asked about.
  for (int i = 0; i < 10; ++i) rows.push_back({"id" + std::to_string(i), "2024-06-0" + std::to_string(i % 9 + 1) +
                                                                                " 10:20:3" + std::to_string(i) + ".123456"});
  for (auto _ : state) benchmark::DoNotOptimize(parser.DetectColumnFormat(rows, 1));
  // Ten items per pass make the rate one per sample, not per detection.
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_DetectColumnFormatTenSamples);

// The worst case of detection: a text that no expression takes.
void BM_DetectUndetectableValue(benchmark::State& state) {
  TDateFormatDetector detector;
  for (auto _ : state) benchmark::DoNotOptimize(detector.Detect("not a date at all"));
}
BENCHMARK(BM_DetectUndetectableValue);

void BM_ParseDateTimeMillion(benchmark::State& state) {
  const std::vector<std::string>& values = MillionTimestamps();
  TDateFormatParser parser;
  const std::string format = "yyyy-mm-dd hh24:mi:ss.ffffff";
  for (auto _ : state) {
    double sum = 0;
    // Adding up the results makes every parsed value count towards the one that is kept.
    for (const std::string& v : values) sum += parser.ParseDateTime(v, format);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ParseDateTimeMillion)->Unit(benchmark::kMillisecond);

void BM_PrepareExcelSerial(benchmark::State& state) {
  TDateFormatParser parser;
  const std::string format = "Excel DateTime";
  for (auto _ : state) benchmark::DoNotOptimize(parser.PrepareValue("45000.5", format));
}
BENCHMARK(BM_PrepareExcelSerial);

void BM_NumberNotationDetectAndConvert(benchmark::State& state) {
  TNumberFormatParser parser('.');
  const std::string values[] = {"1.234,56", "12,50-", "TRUE", "FF", "US$1,200", "NumberLong(9876543210)", "42.5"};
  for (auto _ : state)
    for (const std::string& v : values) benchmark::DoNotOptimize(parser.ToNumberText(v, parser.DetectFormat(v), "DB"));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(values)));
}
BENCHMARK(BM_NumberNotationDetectAndConvert);

} // namespace
