#!/usr/bin/env bash
# Sets up, builds and passes every test: the plain build, the whole suite
# again under AddressSanitizer + UndefinedBehaviorSanitizer, the threading
# suites under ThreadSanitizer, and a short libFuzzer session per target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
start=$SECONDS
step() { echo "== $* ($((SECONDS - start)) s)"; }

step "release build"
bash tools/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DTALV_WERROR=ON
cmake --build build/release
ctest --test-dir build/release -j"$jobs" --timeout 300

step "address + undefined sanitizers"
bash tools/configure.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DTALV_WERROR=ON -DTALV_SANITIZE=address -DTALV_BENCH=OFF
cmake --build build/asan --target talv_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 TALV_FUZZ_MUTATIONS=300 \
  ctest --test-dir build/asan -j"$jobs" --timeout 600

step "thread sanitizer (threading suites)"
bash tools/configure.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DTALV_WERROR=ON -DTALV_SANITIZE=thread -DTALV_ONLY_MT=ON -DTALV_BENCH=OFF
cmake --build build/tsan --target talv_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp ctest --test-dir build/tsan -j"$jobs" -L mt --timeout 600

step "fuzzing"
CC=clang CXX=clang++ bash tools/configure.sh build/fuzz -DCMAKE_BUILD_TYPE=Debug -DTALV_FUZZ=ON -DTALV_TESTS=OFF -DTALV_BENCH=OFF
cmake --build build/fuzz --target talv_fuzzers
for seeds in $(find build/fuzz -name '*_fuzz_seeds' -type f -executable | sort); do
  target=${seeds%_seeds}
  corpus=$(mktemp -d)
  "$seeds" --write-seeds "$corpus"
  echo "fuzzing $(basename "$target")"
  "$target" "$corpus" -max_total_time="${TALV_FUZZ_SECONDS:-5}" -seed=1 -print_final_stats=0 2>&1 | tail -n 2
  rm -rf "$corpus"
done
step "all tests passed"
