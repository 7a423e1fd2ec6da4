// Entry point of talv_bench, every benchmark source in one binary:
//   talv_bench NAME [--benchmark_...]  runs bench/NAME.cpp's benchmarks;
//   talv_bench [--benchmark_...]       runs every source's, each in a process of its own;
//   talv_bench --list                  names the sources.
// The platform layer runs headless.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/testing/bench_units.h"

namespace talv::bench {
namespace {

struct SClaim {
  const char* unit;
  std::unique_ptr<benchmark::internal::Benchmark> benchmark;
};

// Filled during static initialisation, from any translation unit.
std::vector<SClaim>& Claims() {
  static std::vector<SClaim> claims;
  return claims;
}

int RunUnit(const char* unit, int argc, char** argv) {
  if (!RegisterUnit(unit)) {
    std::fprintf(stderr, "talv_bench: no benchmark source \"%s\" (--list names them)\n", unit);
    return 2;
  }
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

// Runs `talv_bench UNIT args...` as a child and waits for it; true when it exits 0.
bool RunUnitProcess(const std::string& unit, int argc, char** argv) {
  std::vector<char*> args{argv[0], const_cast<char*>(unit.c_str())};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("talv_bench: fork");
    return false;
  }
  if (child == 0) {
    execv("/proc/self/exe", args.data());
    std::perror("talv_bench: exec");
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("talv_bench: waitpid");
      return false;
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

benchmark::internal::Benchmark* Claim(const char* unit, benchmark::internal::Benchmark* benchmark) {
  assert(unit && benchmark);
  Claims().push_back({unit, std::unique_ptr<benchmark::internal::Benchmark>(benchmark)});
  return benchmark;
}

std::vector<std::string> Units() {
  std::vector<std::string> units;
  for (const SClaim& claim : Claims())
    if (units.empty() || units.back() != claim.unit) units.emplace_back(claim.unit);
  return units;
}

bool RegisterUnit(const char* unit) {
  bool any = false;
  for (SClaim& claim : Claims()) {
    if (std::strcmp(claim.unit, unit) != 0) continue;
    benchmark::internal::RegisterBenchmarkInternal(claim.benchmark.release());
    any = true;
  }
  Claims().clear();
  return any;
}

}  // namespace talv::bench

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--list") == 0) {
    for (const std::string& unit : talv::bench::Units()) std::printf("%s\n", unit.c_str());
    return 0;
  }
  if (argc > 1 && argv[1][0] != '-') {
    // The unit's name is not a flag of the library's.
    const char* unit = argv[1];
    argv[1] = argv[0];
    return talv::bench::RunUnit(unit, argc - 1, argv + 1);
  }
  int failed = 0;
  for (const std::string& unit : talv::bench::Units()) {
    if (talv::bench::RunUnitProcess(unit, argc, argv)) continue;
    std::fprintf(stderr, "talv_bench: %s failed\n", unit.c_str());
    ++failed;
  }
  return failed == 0 ? 0 : 1;
}
