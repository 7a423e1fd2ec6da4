// Entry point of every benchmark binary: the platform layer runs headless.
// It comes from a static library, so a bench defining its own main keeps it.
#include <benchmark/benchmark.h>

#include "platform/platform.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  plat::Config config;
  config.backend = plat::Backend::Headless;
  plat::Init(config);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  plat::Shutdown();
  return 0;
}
