// Writing 100,000 rows into the DB2 stand-in through the database writer:
// the one-by-one executor (a prepared INSERT per row, committed every 1000
// rows) beside the batch executor (the same INSERT with parameter arrays of
// 1000 rows), in the same run. Needs the DB2 stand-in (scripts/db2-standin
// start, then source its env file); skipped without it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "UCoreRegistration.h"
#include "UDBQuery.h"
#include "UDBRegistration.h"
#include "UUniDBWriter.h"

namespace {
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// A writer that uses the executor the benchmark names.
class TBenchWriter : public TUniDBWriter {
public:
  std::string Mode;
  void ChooseWriteMode() override { FExecutorName = Mode; }
};

void Exec(TDBConnection& c, const std::string& sql) {
  TDBQuery q(&c);
  q.SQL = sql;
  q.ExecSQL();
}

// Argument: 0 one by one, 1 parameter arrays.
void BM_DBWriter(benchmark::State& state) {
  if (!Env("STROVIX_TEST_DB2_PORT") || !Env("STROVIX_ODBC_DRIVER")) {
    state.SkipWithError("the DB2 stand-in is not running (scripts/db2-standin start; source its env file)");
    return;
  }
  static std::once_flag registered;
  std::call_once(registered, [] {
    RegisterCoreClasses();
    RegisterDBClasses();
  });
  constexpr int kRows = 100000;
  TDBConnection c;
  c.ProviderName = "DB2";
  c.Server = Env("STROVIX_TEST_DB2_HOST");
  c.Port = std::atoi(Env("STROVIX_TEST_DB2_PORT"));
  c.Database = Env("STROVIX_TEST_DB2_DATABASE");
  c.UserName = Env("STROVIX_TEST_DB2_USER");
  c.Password = Env("STROVIX_TEST_DB2_PASSWORD");
  c.Open();
  Exec(c, "drop table if exists \"BENCH_WRITE\"");
  Exec(c, "create table \"BENCH_WRITE\" (\"ID\" integer, \"NAME\" varchar(40), \"AMOUNT\" decimal(18,2), "
          "\"CREATED\" timestamp, \"RATIO\" double precision)");
  TTableStruct s;
  s.SetDBType("DB2");
  s.TableName = "BENCH_WRITE";
  const std::pair<const char*, TFieldType> fields[] = {{"ID", TFieldType::ftInteger},
                                                        {"NAME", TFieldType::ftString},
                                                        {"AMOUNT", TFieldType::ftBCD},
                                                        {"CREATED", TFieldType::ftDateTime},
                                                        {"RATIO", TFieldType::ftFloat}};
  for (const auto& [name, type] : fields) {
    s.FieldNames.Add(name);
    s.FieldTypes[name] = type;
  }
  std::vector<std::vector<std::string>> rows;
  rows.reserve(kRows);
  for (int r = 0; r < kRows; ++r)
    rows.push_back({std::to_string(r), "name " + std::to_string(r), std::to_string(r % 1000) + ".25",
                    "2024-01-" + std::to_string(10 + r % 18) + " 12:34:56", std::to_string(r) + ".5e-3"});
  TBenchWriter w;
  w.Mode = state.range(0) ? "batch_operate" : "one_by_one";
  w.SetConnection(&c);
  w.SetTableStruct(&s);
  for (auto _ : state) {
    w.BeforeWork(); // "Replace": the table is emptied first
    for (const auto& row : rows) {
      for (int i = 0; i < 5; ++i) w.SetValue(i, row[static_cast<std::size_t>(i)]);
      w.Write();
    }
    w.AfterWork();
  }
  TDBQuery q(&c);
  q.SQL = "select count(*) from \"BENCH_WRITE\"";
  q.Open();
  if (q.FieldText(0) != std::to_string(kRows)) state.SkipWithError("not every row arrived");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
  state.SetLabel(w.Mode);
  Exec(c, "drop table \"BENCH_WRITE\"");
}
BENCHMARK(BM_DBWriter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
