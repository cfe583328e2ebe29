// Reading the stand-in's 1,000,000-row table through TDB2Reader, every value
// taken as the record loop takes it, beside psql's own \copy of the same
// table in the same run. Needs the DB2 stand-in (scripts/db2-standin start,
// then source its env file); skipped without it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "UDBObjectFactory.h"
#include "UDBReadSettings.h"

namespace {
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

bool Standin(benchmark::State& state) {
  if (Env("STROVIX_TEST_DB2_PORT") && Env("STROVIX_ODBC_DRIVER")) return true;
  state.SkipWithError("the DB2 stand-in is not running (scripts/db2-standin start; source its env file)");
  return false;
}

using BenchSupport::PeakRssMB;

// Arguments: rows to read, read buffer (rows per fetch).
void BM_DB2ReaderMillion(benchmark::State& state) {
  if (!Standin(state)) return;
  UDBReadSettings::ReadBuffer = static_cast<int>(state.range(1));
  TDBObjectFactory factory("DB2");
  TDBConnection& c = *factory.GetConnection();
  c.Server = Env("STROVIX_TEST_DB2_HOST");
  c.Port = std::atoi(Env("STROVIX_TEST_DB2_PORT"));
  c.Database = Env("STROVIX_TEST_DB2_DATABASE");
  c.UserName = Env("STROVIX_TEST_DB2_USER");
  c.Password = Env("STROVIX_TEST_DB2_PASSWORD");
  c.Open();
  TDBConvertObjectFactory convert;
  convert.SetConnection(&c);
  std::unique_ptr<TDBReader> reader = convert.NewReader();
  reader->Kind = "Table";
  reader->SchemaName = "PERF";
  reader->TableName = "MILLION";
  reader->Sql = "select \"ID\",\"NAME\",\"AMOUNT\",\"CREATED\",\"RATIO\" from \"PERF\".\"MILLION\" where \"ID\" <= " +
                std::to_string(state.range(0));
  std::size_t bytes = 0;
  long rows = 0;
  for (auto _ : state) {
    reader->Open();
    const int columns = reader->GetColumnCount();
    while (reader->HasNext()) {
      for (int i = 0; i < columns; ++i) bytes += reader->GetValue(i).size();
      reader->Next();
      ++rows;
    }
    reader->Close();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(rows);
  state.counters["peak_rss_MB"] = PeakRssMB();
}
// Fewer rows first: the process's peak memory must not grow with the rows.
BENCHMARK(BM_DB2ReaderMillion)->Args({100000, 50})->Args({1000000, 50})->Args({1000000, 1000})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// The same rows as psql writes them with \copy, as the yardstick.
void BM_PsqlCopyMillion(benchmark::State& state) {
  if (!Standin(state)) return;
  const char* psql = Env("STROVIX_TEST_DB2_PSQL");
  const std::string command = std::string("PGPASSWORD='") + Env("STROVIX_TEST_DB2_PASSWORD") + "' '" +
                              (psql ? psql : "psql") + "' -X -q -h " + Env("STROVIX_TEST_DB2_HOST") + " -p " +
                              Env("STROVIX_TEST_DB2_PORT") + " -U " + Env("STROVIX_TEST_DB2_USER") + " -d " +
                              Env("STROVIX_TEST_DB2_DATABASE") +
                              " -c \"\\copy \\\"PERF\\\".\\\"MILLION\\\" to '/dev/null'\"";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("psql \\copy failed");
}
BENCHMARK(BM_PsqlCopyMillion)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
