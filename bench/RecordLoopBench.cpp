// The record loop over a synthetic reader into a writer that discards: the cost
// of moving cells, without any source or destination behind them.
#include <benchmark/benchmark.h>

#include <charconv>

#include "UConvertItem.h"
#include "UConvertMiscOptions.h"
#include "UConvertRowsSelectOptions.h"
#include "UDestOptions.h"
#include "UGridDataConverter.h"
#include "USourceOptions.h"

namespace {
constexpr int kColumns = 10;

class TSynthReader : public TDataReader {
public:
  explicit TSynthReader(int rows) : FRows(rows) {
    for (auto& v : FValues) v.reserve(32);
  }
  void Open() override { FRecordIndex = 1; }
  void Close() override {}
  void GotoIndex(int index) override { FRecordIndex = index; }
  bool HasNext() override { return FRecordIndex <= FRows; }
  void Next() override { ++FRecordIndex; }
  std::string GetColumnName(int i) override { return "COL" + std::to_string(i); }
  // Formats each value into the column's own buffer, as a database reader would.
  const std::string& GetValue(int i) override {
    std::string& v = FValues[i];
    v.assign("value-of-a-longer-cell-");
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, FRecordIndex * kColumns + i);
    v.append(buf, r.ptr);
    return v;
  }
  int GetRecordCount() override { return FRows; }
  int GetColumnCount() override { return kColumns; }
  std::string GetDescription() override { return "synthetic"; }
  std::string GetBadFileName() override { return "/tmp/strovix-bench-bad.csv"; }

private:
  int FRows;
  std::string FValues[kColumns];
};

class TDiscardWriter : public TDataWriter {
public:
  TDiscardWriter() {
    for (int i = 0; i < kColumns; ++i) FNames.push_back("COL" + std::to_string(i));
  }
  const std::vector<std::string>& GetFieldNames() override { return FNames; }
  void SetValue(int, const std::string& text) override { FBytes += text.size(); }
  std::size_t FBytes = 0;

private:
  std::vector<std::string> FNames;
};

class TSynthSourceOptions : public TSourceOptions {
public:
  int Rows = 0;
  std::unique_ptr<TDataReader> CreateOriginReader() override { return std::make_unique<TSynthReader>(Rows); }
  void ConfigDataReader() override {}
  std::string GetSourceName() override { return "synthetic"; }
  std::string GetShortName() override { return "synthetic"; }
  void SetSourceItem(const std::string&) override {}
  void SetOption(const std::string&, const std::string&) override {}
  std::string GetOption(const std::string&) override { return {}; }
};

class TDiscardDestOptions : public TDestOptions {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  void CreateDataWriter() override {}
  void ConfigDataWriter() override { FWriter = &Writer; }
  std::string GetDescription() override { return "discard"; }
  std::string GetItemName() override { return "discard"; }
  TDiscardWriter Writer;
};

void BM_RecordLoop(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TSynthSourceOptions source;
    source.Rows = rows;
    TDiscardDestOptions dest;
    TConvertRowsSelectOptions rowsSelect;
    TConvertMiscOptions misc;
    TConvertItem item;
    item.SourceOptions = &source;
    item.DestOptions = &dest;
    item.RowsSelectOptions = &rowsSelect;
    item.MiscOptions = &misc;
    TGridDataConverter converter;
    converter.SetConvertItem(&item);
    converter.Execute();
    benchmark::DoNotOptimize(dest.Writer.FBytes);
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(rows) * kColumns * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);
} // namespace
