// Every benchmark source (bench/<name>.cpp) is a unit of one binary,
// talv_bench. Sources compile a batch per translation unit, so each one's
// BENCHMARK lines are claimed under its name (TALV_BENCH_UNIT, set by the
// generated batch), and a process registers the benchmarks of one unit only:
// many sources keep shared systems (2-D layer, sound world, readers) in
// function-local statics that another source's benchmarks must not meet.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace talv::bench {

// Keeps `benchmark` for `unit`; it is registered only if that unit runs.
benchmark::internal::Benchmark* Claim(const char* unit, benchmark::internal::Benchmark* benchmark);

// The units with claimed benchmarks, in the order they were compiled.
[[nodiscard]] std::vector<std::string> Units();

// Registers the benchmarks of `unit` with the library and drops every other
// unit's; false when no benchmark was claimed under `unit`. Called once.
[[nodiscard]] bool RegisterUnit(const char* unit);

}  // namespace talv::bench

// A source's own BENCHMARK(...) lines claim under the unit being compiled.
#undef BENCHMARK
#define BENCHMARK(...)                                                                        \
  BENCHMARK_PRIVATE_DECLARE(_benchmark_) = ::talv::bench::Claim(                              \
      TALV_BENCH_UNIT, new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, &__VA_ARGS__))
