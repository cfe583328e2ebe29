// The main of a benchmark that runs with every library registered, as the
// program runs.
#include <benchmark/benchmark.h>

#include "RegisterAll.h"

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
