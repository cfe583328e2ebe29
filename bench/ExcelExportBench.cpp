// A table of 1,000,000 rows x 10 columns (5 numbers, 5 texts from a pool of
// 1,000) through the engine into XLSX and XLS workbooks, beside libxlsxwriter
// (constant-memory mode) writing the same values. Each case runs in a child
// process, so its peak resident memory is its own.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "BenchSource.h"
#include "BenchSupport.h"
#include "UDirectExcelWriter.h"
#include "UExcelExportOptions.h"
#include "UTableStruct.h"

namespace {
// Exports the same synthetic table through the engine and through libxlsxwriter and compares time
// and memory. Both paths take their cells from TSynthValues: the engine pulls them through the
// reader of TSynthSourceOptions and hands them to the writer that TExcelBenchDestOptions sets up,
// while the library is called cell by cell. RunInChild forks for each run, and a failed export
// reaches the parent only as the child's exit status.
constexpr int kColumns = 10;
// Columns 0 to 4 hold numbers and 5 to 9 texts. The column names, the field types and both writers
// split at this border, so they have to agree on it.
constexpr int kNumbers = 5;

// The values of one cell, the same for every writer: the export-like data the
// other benchmarks use (DB2-like numbers, 1,000 customer names).
struct TSynthValues {
  static double Number(int row, int col) { return BenchSupport::ExportNumber(row, col); }
  static const std::string& Text(int row, int col) {
    const auto& pool = BenchSupport::CustomerNames();
    // Neighbouring columns lie 131 pool entries apart, so a row does not repeat one name. With
    // 1,000 names, row 1000 and column 5 give 7655 % 1000, entry 655. The largest sum, near 7
    // million, fits an int.
    return pool[static_cast<std::size_t>((row * 7 + col * 131) % static_cast<int>(pool.size()))];
  }
};
const TSynthValues& Values() {
  static const TSynthValues values;
  return values;
}
std::string ColumnName(int i) { return (i < kNumbers ? "NUM" : "TXT") + std::to_string(i); }

class TSynthReader : public BenchSupport::TSynthReaderBase<kColumns> {
public:
  using TSynthReaderBase::TSynthReaderBase;
  std::string GetColumnName(int i) override { return ColumnName(i); }
  // The result is a reference, so a number is kept in FValues[i], where it lasts until the same
  // column is asked for again. Texts refer straight into the shared pool and are not copied.
  const std::string& GetValue(int i) override {
    if (i >= kNumbers) return Values().Text(FRecordIndex, i);
    // Numbers arrive as text, as the database layer hands them over.
    std::string& v = FValues[i];
    char buf[32];
    // to_chars writes the shortest text that reads back as the same double and adds no terminating
    // zero, so the end comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, TSynthValues::Number(FRecordIndex, i));
    v.assign(buf, r.ptr);
    return v;
  }
};

class TSynthSourceOptions : public BenchSupport::TSynthSourceOptions<TSynthReader> {
public:
  void InitTableStruct() override {
    TSourceOptions::InitTableStruct();
    // The types are keyed by name, so these names must be the ones GetColumnName reports.
    for (int i = 0; i < kNumbers; ++i) TableStruct().FieldTypes[ColumnName(i)] = TFieldType::ftFloat;
    for (int i = kNumbers; i < kColumns; ++i) TableStruct().FieldTypes[ColumnName(i)] = TFieldType::ftString;
  }
};
// The workbook destination as the file destination options configure it.
class TExcelBenchDestOptions : public TDestOptions {
public:
  explicit TExcelBenchDestOptions(std::string file) : FFile(std::move(file)) {}
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  void CreateDataWriter() override {}
  // The order matters: the options are filled in first, CreateDataWriter then makes the writer,
  // and only after that can the file name be set on it. FWriter is taken last, so the engine works
  // with the writer Options holds.
  void ConfigDataWriter() override {
    Options.FileName = FFile;
    Options.SheetName = "Data";
    Options.SaveType = "Replace";
    Options.RecordLimit = 0;
    Options.CreateDataWriter();
    Options.ExcelWriter()->SetFileName(FFile);
    Options.ConfigDataWriter();
    FWriter = Options.Writer();
  }
  std::string GetDescription() override { return "excel"; }
  std::string GetItemName() override { return "excel"; }
  TExcelExportOptions Options;

private:
  std::string FFile;
};

void ExportThroughEngine(const std::string& file, int rows) {
  std::remove(file.c_str());
  TSynthSourceOptions source;
  source.Rows = rows;
  TExcelBenchDestOptions dest(file);
  // The child reports failure through its exit status. _Exit skips the exit handlers and static
  // destructors it inherited from the parent.
  if (!BenchSupport::RunConvertItem(source, dest)) std::_Exit(2);
}

void ExportWithLibxlsxwriter(const std::string& file, int rows) {
  std::remove(file.c_str());
  lxw_workbook_options options = {};
  // In this mode the library keeps only the current row in memory, so cells must be written row by
  // row, as the loops below do.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>("/tmp");
  lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
  for (int c = 0; c < kColumns; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), ColumnName(c).c_str(), nullptr);
  // Row 0 holds the column names, so the data takes rows 1 to 1,000,000, still under the 1,048,576
  // rows of an XLSX sheet.
  for (int r = 1; r <= rows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      if (c < kNumbers) worksheet_write_number(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), TSynthValues::Number(r, c), nullptr);
      else worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), Values().Text(r, c).c_str(), nullptr);
    }
  if (workbook_close(book) != LXW_NO_ERROR) std::_Exit(2);
}

// Runs the work in a child process: wall time and the child's peak memory.
void RunInChild(benchmark::State& state, const std::function<void()>& work) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      work();
      // The child must end here; returning would let it carry on with the benchmark loop as a
      // second copy of the parent.
      std::_Exit(0);
    }
    int status = 0;
    // wait4 fills this with the usage of this one child, so a hungry earlier run does not show up
    // in a later one's peak.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    // A child killed by a signal, as when memory runs out, has no exit status and counts as failed
    // too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the export failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // Linux gives ru_maxrss in kilobytes: 204,800 is shown as 200.
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
}

constexpr int kRows = 1000000;

void BM_EngineToXlsx(benchmark::State& state) {
  RunInChild(state, [] { ExportThroughEngine("/tmp/strovix-bench-engine.xlsx", kRows); });
}
void BM_EngineToXls(benchmark::State& state) {
  RunInChild(state, [] { ExportThroughEngine("/tmp/strovix-bench-engine.xls", kRows); });
}
void BM_LibxlsxwriterConstantMemory(benchmark::State& state) {
  RunInChild(state, [] { ExportWithLibxlsxwriter("/tmp/strovix-bench-lxw.xlsx", kRows); });
}
// The work happens in another process, so the parent's own CPU time says nothing about it; manual
// time makes the framework use the value from SetIterationTime.
BENCHMARK(BM_LibxlsxwriterConstantMemory)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineToXlsx)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineToXls)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
