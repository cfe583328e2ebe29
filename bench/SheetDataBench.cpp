// The sheet-data bindings on a part of 1,000,000 rows x 10 cells, beside the
// XML runtime alone on the same bytes: writing through the row and cell events
// against writing the same elements straight through the XML writer, and
// reading through the binding document against the bare streaming reader.
// Reported in bytes per second; the bindings should cost little on top.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "XLSReadXML.h"
#include "XLSWriteXML.h"
#include "XLSXmlStream.h"
#include "XLSXmlValues.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

namespace {

constexpr int Rows = 1000000;
constexpr int CellsPerRow = 10;
constexpr std::string_view MainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The cells of the part: A1-style reference, style on every other column,
// shared-string indexes in the third column and numbers elsewhere.
struct TCellSource {
  char Columns[CellsPerRow][4];
  char Ref[24];
  char Value[40];
  TCellSource() {
    for (int c = 0; c < CellsPerRow; ++c) {
      Columns[c][0] = static_cast<char>('A' + c);
      Columns[c][1] = 0;
    }
  }
  std::string_view RefOf(int row, int col) {
    Ref[0] = Columns[col][0];
    return {Ref, static_cast<std::size_t>(std::to_chars(Ref + 1, Ref + sizeof Ref, row + 1).ptr - Ref)};
  }
  static int StyleOf(int col) { return col % 2 ? 3 : 0; }
  static bool IsShared(int col) { return col == 2; }
  std::string_view ValueOf(int row, int col) {
    if (IsShared(col)) return {Value, static_cast<std::size_t>(std::to_chars(Value, Value + 20, row % 5000).ptr - Value)};
    return {Value, XmlFloatToBuf(row * 1.25 + col / 8.0, Value)};
  }
};

void WriteThroughBinding(TXPGDocXLSX& doc, TXbOutputStream& out) {
  TCellSource src;
  int row = 0;
  int col = 0;
  TCT_Worksheet& ws = *doc.GetWorksheet();
  ws.sheetData->OnWriteRow = [&](TCT_Row& r, bool& more) {
    if (row == Rows) return;
    r.Clear();
    r.r = row + 1;
    col = 0;
    more = true;
    ++row;
  };
  ws.sheetData->row->OnWriteCell = [&](TCT_Cell& c, bool& more) {
    if (col == CellsPerRow) return;
    const int r = row - 1;
    c.r = src.RefOf(r, col);
    c.s = TCellSource::StyleOf(col);
    if (TCellSource::IsShared(col)) c.t = 4; // s
    c.v = src.ValueOf(r, col);
    ++col;
    more = true;
  };
  doc.Root().Namespaces.Clear();
  doc.Root().Namespaces.AddNameValue("xmlns", MainNamespace);
  doc.SaveToStream(out, TCT_Worksheet::ClassNameOf);
  ws.Clear();
}

// The same bytes straight through the XML writer.
void WriteRaw(TXbWriteXML& w, TXbOutputStream& out) {
  TCellSource src;
  w.BeginWrite(out);
  std::string ns = "xmlns=\"" + std::string(MainNamespace) + "\" \r\n";
  w.AddRawAttributes(ns);
  w.BeginTag("worksheet");
  w.BeginTag("sheetData");
  char num[24];
  for (int row = 0; row < Rows; ++row) {
    w.AddAttribute("r", std::string_view(num, static_cast<std::size_t>(std::to_chars(num, num + 20, row + 1).ptr - num)));
    w.BeginTag("row");
    for (int col = 0; col < CellsPerRow; ++col) {
      w.AddAttribute("r", src.RefOf(row, col));
      if (TCellSource::StyleOf(col)) w.AddAttribute("s", "3");
      if (TCellSource::IsShared(col)) w.AddAttribute("t", "s");
      w.BeginTag("c");
      w.TextElement("v", src.ValueOf(row, col));
      w.EndTag();
    }
    w.EndTag();
  }
  w.EndTag();
  w.EndTag();
  w.Flush();
}

const std::string& Part() {
  static const std::string part = [] {
    std::string data;
    TSinkStream out;
    out.Keep = &data;
    TXPGDocXLSX doc;
    WriteThroughBinding(doc, out);
    std::string raw;
    TSinkStream rawOut;
    rawOut.Keep = &raw;
    {
      TXbWriteXML w;
      WriteRaw(w, rawOut);
    }
    if (raw != data) {
      std::fprintf(stderr, "the binding and the bare writer wrote different bytes\n");
      std::abort();
    }
    return data;
  }();
  return part;
}

void BM_SheetDataWriteBinding(benchmark::State& state) {
  const std::size_t bytes = Part().size();
  for (auto _ : state) {
    TXPGDocXLSX doc;
    TSinkStream out;
    WriteThroughBinding(doc, out);
    benchmark::DoNotOptimize(out.Bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SheetDataWriteBinding)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SheetDataWriteRaw(benchmark::State& state) {
  const std::size_t bytes = Part().size();
  for (auto _ : state) {
    TXbWriteXML w;
    TSinkStream out;
    WriteRaw(w, out);
    benchmark::DoNotOptimize(out.Bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SheetDataWriteRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SheetDataParseBinding(benchmark::State& state) {
  const std::string& part = Part();
  for (auto _ : state) {
    TXPGDocXLSX doc;
    long cells = 0;
    double sum = 0;
    TCT_Worksheet& ws = *doc.GetWorksheet();
    ws.sheetData->row->OnReadCell = [&](TCT_Cell& c) {
      ++cells;
      sum += static_cast<double>(c.v.size() + c.r.size() + c.s);
    };
    ws.sheetData->OnReadRow = [&](TCT_Row& r) { sum += r.r; };
    TXbBufferStream in(part);
    doc.LoadFromStream(in);
    if (cells != static_cast<long>(Rows) * CellsPerRow) state.SkipWithError("cells lost");
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * part.size()));
}
BENCHMARK(BM_SheetDataParseBinding)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bare reader: the runtime decodes every start tag's name and attributes
// before the event; the handler takes the element texts, as any reader of
// the values must.
class TBareReader : public TXbReadXML {
public:
  std::size_t Sink = 0;
  void BeginTag() override {
    Sink += static_cast<std::size_t>(Attributes().Count());
    if (HasText()) Sink += GetText().size();
  }
};

void BM_SheetDataParseRaw(benchmark::State& state) {
  const std::string& part = Part();
  for (auto _ : state) {
    TBareReader r;
    TXbBufferStream in(part);
    r.Parse(in);
    benchmark::DoNotOptimize(r.Sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * part.size()));
}
BENCHMARK(BM_SheetDataParseRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
