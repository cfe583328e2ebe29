// The XML runtime on worksheet-sized parts: reading a 100 MB worksheet-like
// document through the streaming reader with a handler shaped like the sheet
// binding's, and writing one through the writer. Reported in bytes per second.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "BenchSupport.h"
#include "XLSReadXML.h"
#include "XLSWriteXML.h"
#include "XLSXmlStream.h"
#include "XLSXmlValues.h"

namespace {

constexpr std::size_t TargetBytes = 100u * 1024 * 1024;
constexpr int CellsPerRow = 10;

// A1-style reference into buf; returns its length.
std::size_t CellRef(int col, int row, char* buf) {
  char letters[4];
  int n = 0;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  std::size_t len = 0;
  while (n) buf[len++] = letters[--n];
  return static_cast<std::size_t>(std::to_chars(buf + len, buf + len + 12, row + 1).ptr - buf);
}

// Writes rows until the output reaches `target` bytes (the writer hands over
// blocks, so the count trails by at most one): numbers, shared-string indexes
// and inline texts, as a sheet export produces them.
void WriteSheet(TXbWriteXML& w, TSinkStream& out, std::size_t target) {
  w.BeginWrite(out);
  w.AddRawAttributes("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ");
  w.BeginTag("worksheet");
  w.BeginTag("sheetData");
  char ref[24], num[40], idx[24];
  const std::string text = "Customer name & address <main>";
  for (int row = 0; out.Bytes < target; ++row) {
    w.AddAttribute("r", std::string_view(num, static_cast<std::size_t>(std::to_chars(num, num + 20, row + 1).ptr - num)));
    w.BeginTag("row");
    for (int col = 0; col < CellsPerRow; ++col) {
      w.AddAttribute("r", std::string_view(ref, CellRef(col, row, ref)));
      switch (col % 3) {
      case 0:
        w.BeginTag("c");
        w.TextElement("v", std::string_view(num, XmlFloatToBuf(row * 1.25 + col / 7.0, num)));
        break;
      case 1:
        w.AddAttribute("t", "s");
        w.BeginTag("c");
        w.TextElement("v", std::string_view(idx, static_cast<std::size_t>(std::to_chars(idx, idx + 20, row % 5000).ptr - idx)));
        break;
      default:
        w.AddAttribute("t", "inlineStr");
        w.BeginTag("c");
        w.BeginTag("is");
        w.TextElement("t", text);
        w.EndTag();
      }
      w.EndTag();
    }
    w.EndTag();
  }
  w.EndTag();
  w.EndTag();
  w.Flush();
}

const std::string& Sheet() {
  static const std::string sheet = [] {
    std::string data;
    data.reserve(TargetBytes + (1 << 20));
    TSinkStream out;
    out.Keep = &data;
    TXbWriteXML w;
    WriteSheet(w, out, TargetBytes);
    return data;
  }();
  return sheet;
}

// Handler shaped like the sheet binding: dispatch on the element hash, read
// the attributes of rows and cells, take the text of values.
class TSheetReader : public TXbReadXML {
public:
  int64_t Rows = 0, Cells = 0, Numbers = 0, Strings = 0;
  double Sum = 0;
  bool InlineCell = false;

  void BeginTag() override {
    switch (ElementHash()) {
    case 114 + 111 + 119: // row
      ++Rows;
      break;
    case 99: { // c
      ++Cells;
      InlineCell = false;
      const TXbXMLAttributeList& a = Attributes();
      for (int i = 0; i < a.Count(); ++i)
        if (a.GetHashA(i) == 't') InlineCell = a.GetValues(i).size() > 1;
      break;
    }
    case 118: { // v
      double d;
      if (TryXmlStrToFloat(GetText(), d)) {
        ++Numbers;
        Sum += d;
      }
      break;
    }
    case 116: // t
      Strings += static_cast<int64_t>(GetText().size());
      break;
    default:
      break;
    }
  }
};

void BM_ReadWorksheet(benchmark::State& state) {
  const std::string& sheet = Sheet();
  for (auto _ : state) {
    TSheetReader r;
    TXbBufferStream s(sheet);
    r.Parse(s);
    benchmark::DoNotOptimize(r.Sum);
    state.counters["cells"] = static_cast<double>(r.Cells);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sheet.size()));
}
BENCHMARK(BM_ReadWorksheet)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteWorksheet(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    TSinkStream out;
    TXbWriteXML w;
    WriteSheet(w, out, TargetBytes);
    bytes += out.Bytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteWorksheet)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
