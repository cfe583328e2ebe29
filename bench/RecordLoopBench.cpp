// The record loop over a synthetic reader into a writer that discards: the cost
// of moving cells, without any source or destination behind them.
#include <benchmark/benchmark.h>

#include <charconv>

#include "BenchSource.h"

namespace {
constexpr int kColumns = 10;

class TSynthReader : public BenchSupport::TSynthReaderBase<kColumns> {
public:
  using TSynthReaderBase::TSynthReaderBase;
  std::string GetColumnName(int i) override { return "COL" + std::to_string(i); }
  const std::string& GetValue(int i) override {
    std::string& v = FValues[i];
    v.assign("value-of-a-longer-cell-");
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, FRecordIndex * kColumns + i);
    v.append(buf, r.ptr);
    return v;
  }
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
    BenchSupport::TSynthSourceOptions<TSynthReader> source;
    source.Rows = rows;
    TDiscardDestOptions dest;
    BenchSupport::RunConvertItem(source, dest);
    benchmark::DoNotOptimize(dest.Writer.FBytes);
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(rows) * kColumns * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);
} // namespace
