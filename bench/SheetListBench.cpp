// Naming an existing large workbook on the Excel destination page (offscreen):
// the time the window's thread is busy with it (at most 100 ms is the aim),
// beside what listing the sheets costs on the listing's thread and what
// reading the whole workbook, as the page once did on the window's thread,
// costs. The workbooks are made here: 100,000 rows into XLSX (about 5.6 MB)
// and 65,535 rows into XLS, with an empty sheet before the data.
//
//   bench_sheetlist [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

#include "RegisterAll.h"
#include "UExcelExportController.h"
#include "UExcelSheetList.h"
#include "UNativeExcelObject.h"
#include "USaveExcelDlg.h"
#include "XLSBook.h"

namespace {
using TClock = std::chrono::steady_clock;

// The processor time of the calling thread, in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string BenchDir() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/strovix-bench-sheetlist";
  std::filesystem::create_directories(dir);
  return dir;
}

// Sheets "Empty" and "Data": rows of an id, a name, an amount, a category, a
// date, a count and a remark.
const std::string& Workbook(bool xls) {
  static std::string files[2];
  std::string& file = files[xls ? 1 : 0];
  if (!file.empty()) return file;
  file = BenchDir() + (xls ? "/rows.xls" : "/rows.xlsx");
  TXLSBook book;
  if (xls) book.SetVersion(xvExcel97);
  book.Insert(1, 1);
  book.GetItems(0)->SetName("Empty");
  TXLSWorksheet& sheet = *book.GetItems(1);
  sheet.SetName("Data");
  const int rows = xls ? 65535 : 100000;
  for (int r = 0; r < rows; ++r) {
    sheet.SetAsFloat(0, r, r + 1);
    sheet.SetAsString(1, r, "Item " + std::to_string(r * 7919 % 100003));
    sheet.SetAsFloat(2, r, (r % 10007) * 1.25);
    sheet.SetAsString(3, r, "Category " + std::to_string(r % 50));
    sheet.SetAsFloat(4, r, 40000 + r % 3650);
    sheet.SetAsFloat(5, r, r % 7);
    sheet.SetAsString(6, r, "Remark " + std::to_string(r * 104729LL % 1000003));
  }
  book.WriteToFile(file);
  return file;
}

// A new modification time, so that the page lists the file again.
void Touch(const std::string& file, int n) {
  struct utimbuf times{1000000 + n, 1000000 + n};
  ::utime(file.c_str(), &times);
}

// The page's view over its form, as the wizard binds it.
struct TPage {
  TSaveExcelDlg Form;
  TExcelExportUIPackage Package;
  std::unique_ptr<TExcelExportView> View;
  TPage() {
    Package.Bind(Form);
    View = std::make_unique<TExcelExportView>(Package);
  }
};

// Iteration time: the longest stretch the window's thread was busy with naming
// the file or with showing its sheets, in the thread's processor time (wall
// time on a shared machine adds the waits for a processor). The thread waits
// for the listing in its event loop as it does in the program.
// "window_cpu_ms": all of the window thread's processor time for one naming;
// "set_name_wall_ms": the wall time of naming the file; "listed_ms": until the
// sheets were shown.
void BM_PageNamesWorkbook(benchmark::State& state) {
  const bool xls = state.range(0) != 0;
  const std::string& file = Workbook(xls);
  TPage page;
  int n = 0;
  double listed = 0, cpu = 0, setName = 0;
  for (auto _ : state) {
    Touch(file, ++n);
    const double cpuStart = ThreadSeconds();
    const TClock::time_point start = TClock::now();
    page.View->SetFileName(file);
    setName += std::chrono::duration<double>(TClock::now() - start).count();
    double longest = ThreadSeconds() - cpuStart;
    while (page.View->ListingSheets()) {
      const double at = ThreadSeconds();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      longest = std::max(longest, ThreadSeconds() - at);
    }
    listed += std::chrono::duration<double>(TClock::now() - start).count();
    cpu += ThreadSeconds() - cpuStart;
    state.SetIterationTime(longest);
  }
  state.counters["window_cpu_ms"] = benchmark::Counter(cpu * 1000 / static_cast<double>(n));
  state.counters["set_name_wall_ms"] = benchmark::Counter(setName * 1000 / static_cast<double>(n));
  state.counters["listed_ms"] = benchmark::Counter(listed * 1000 / static_cast<double>(n));
  state.SetLabel(std::to_string(std::filesystem::file_size(file) / 1024) + " KB");
}
BENCHMARK(BM_PageNamesWorkbook)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the listing's thread spends.
void BM_ListNonEmptySheets(benchmark::State& state) {
  const std::string& file = Workbook(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(UExcelSheetList::NonEmptySheets(file));
}
BENCHMARK(BM_ListNonEmptySheets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole read the page once made on the window's thread.
void BM_ReadWholeWorkbook(benchmark::State& state) {
  const std::string& file = Workbook(state.range(0) != 0);
  for (auto _ : state) {
    TNativeExcelObject summary;
    summary.Open(file);
    benchmark::DoNotOptimize(summary.SheetNames.Count());
  }
}
BENCHMARK(BM_ReadWholeWorkbook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  RegisterAll();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
