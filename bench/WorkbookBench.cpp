// The workbook model's hot paths: deflating a large part through the ZIP
// writer (beside zlib alone on the same bytes), filling the shared-string
// table and purging a style sheet of the items no cell uses.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchStreams.h"
#include "BenchSupport.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "XLSZip.h"

namespace {
constexpr size_t kXmlBytes = 100 * 1024 * 1024;

// Worksheet-like XML: rows of numeric, shared-string and inline cells.
const std::string& XmlData() {
  static const std::string data = [] {
    std::string s;
    s.reserve(kXmlBytes + 512);
    uint32_t x = 12345;
    for (int row = 1; s.size() < kXmlBytes; ++row) {
      s += "<row r=\"" + std::to_string(row) + "\" spans=\"1:6\">";
      for (int col = 0; col < 6; ++col) {
        x = x * 1103515245u + 12345u;
        const std::string ref = std::string(1, static_cast<char>('A' + col)) + std::to_string(row);
        if (col % 3 == 1)
          s += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string((x >> 8) % 50000) + "</v></c>";
        else
          s += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string((x >> 4) % 10000000) + "." +
               std::to_string(x % 100) + "</v></c>";
      }
      s += "</row>\r";
    }
    s.resize(kXmlBytes);
    return s;
  }();
  return data;
}

using BenchSupport::HeapInUse;
using BenchSupport::TSinkStream;

void BM_ZlibDeflateLevel1(benchmark::State& state) {
  const std::string& xml = XmlData();
  std::vector<unsigned char> out(256 * 1024);
  size_t compressed = 0;
  for (auto _ : state) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    z.avail_in = static_cast<uInt>(xml.size());
    compressed = 0;
    int ret;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      ret = deflate(&z, Z_FINISH);
      compressed += out.size() - z.avail_out;
    } while (ret != Z_STREAM_END);
    deflateEnd(&z);
    benchmark::DoNotOptimize(compressed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
  state.counters["compressed_MB"] = static_cast<double>(compressed) / 1e6;
}

// The XLSX writer streams parts into the archive; chunk is the size of its writes.
void BM_ZipWriterStreamedEntry(benchmark::State& state) {
  const std::string& xml = XmlData();
  const size_t chunk = static_cast<size_t>(state.range(0));
  uint64_t compressed = 0;
  for (auto _ : state) {
    TSinkStream sink;
    TXLSZipArchive zip;
    zip.OpenWrite(sink);
    TCompressionStream* s = zip.BeginEntry("xl/worksheets/sheet1.xml");
    for (size_t at = 0; at < xml.size(); at += chunk)
      s->Write(xml.data() + at, static_cast<int64_t>(std::min(chunk, xml.size() - at)));
    compressed = s->TotalOut();
    zip.EndEntry(s);
    zip.Close();
    benchmark::DoNotOptimize(compressed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
  state.counters["compressed_MB"] = static_cast<double>(compressed) / 1e6;
}

// 1,000,000 cell texts, each distinct text twice, as a text column with
// repeats fills the table.
void BM_SSTAddStrings(benchmark::State& state) {
  constexpr int kStrings = 1000000;
  std::vector<std::string> texts;
  texts.reserve(kStrings);
  for (int64_t i = 0; i < kStrings / 2; ++i)
    texts.push_back("Customer " + std::to_string(i * 7919 % 1000003) + " GmbH");
  for (int i = 0; i < kStrings / 2; ++i) texts.push_back(texts[static_cast<size_t>(i)]);
  double bytesPerString = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    auto sst = std::make_unique<TWbDataSST>(nullptr);
    for (const auto& t : texts) sst->AddRef(sst->AddString(t));
    const size_t after = HeapInUse();
    bytesPerString = static_cast<double>(after - before) / kStrings;
    benchmark::DoNotOptimize(sst->Count());
    state.PauseTiming();
    sst.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kStrings);
  state.counters["heap_bytes_per_added_string"] = bytesPerString;
  state.counters["heap_bytes_per_distinct_string"] = bytesPerString * 2;
}

// The purge at every save of a workbook read with range(0) cell formats,
// fonts or borders no cell uses (what offices' copied sheets carry along):
// its time grows with the items, as reading them does.
enum TPurgedList { plCellFormats, plFonts, plBorders };

template <TPurgedList List>
void BM_StyleSheetPurge(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto ss = std::make_unique<TWbDataStyleSheet>();
    for (int i = 0; i < count; ++i) {
      if (List == plCellFormats) ss->SetXFDefaults(*ss->XFs().Add());
      if (List == plFonts) ss->Fonts().Add()->SetSize(10 + i % 7);
      if (List == plBorders) ss->Borders().Add()->Left().Style = cbsThin;
    }
    state.ResumeTiming();
    ss->Compact();
    benchmark::DoNotOptimize(ss->XFs().Count() + ss->Fonts().Count() + ss->Borders().Count());
    state.PauseTiming();
    ss.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(count);
  state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

BENCHMARK(BM_ZlibDeflateLevel1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZipWriterStreamedEntry)->Arg(64 * 1024)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SSTAddStrings)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StyleSheetPurge<plCellFormats>)
    ->Arg(200000)
    ->Arg(400000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_StyleSheetPurge<plFonts>)
    ->Arg(200000)
    ->Arg(400000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_StyleSheetPurge<plBorders>)
    ->Arg(200000)
    ->Arg(400000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
