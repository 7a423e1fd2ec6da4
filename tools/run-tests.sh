#!/usr/bin/env bash
# Sets up, builds and passes every test: the release build and its suite;
# one clang tree under AddressSanitizer + UndefinedBehaviorSanitizer that runs
# the whole suite again, every fuzz target's regression and a short libFuzzer
# session per target; the threading suites under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

# No include cycle between folders, nothing outside app/ includes app/.
bash tools/check_includes.sh

bash tools/setup-deps.sh
jobs=$(nproc)
# Paths in the compiler cache are taken relative to the clone, so clones in
# other folders share it.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CTEST_OUTPUT_ON_FAILURE=1
start=$SECONDS
last=$SECONDS
summary=()
# Ends the running stage: its time, and the total so far.
done_stage() {
  summary+=("$(printf '%-22s %5d s' "$1" $((SECONDS - last)))")
  echo "== $1: $((SECONDS - last)) s (total $((SECONDS - start)) s)"
  last=$SECONDS
}

bash tools/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DTALV_WERROR=ON -DTALV_FUZZ_TARGETS=OFF
cmake --build build/release
done_stage "release build"
ctest --test-dir build/release -j"$jobs" --timeout 300
done_stage "release tests"

CC=clang CXX=clang++ bash tools/configure.sh build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTALV_WERROR=ON \
  -DTALV_SANITIZE=address -DTALV_FUZZ=ON -DTALV_BENCH=OFF
cmake --build build/sanitize --target talv_tests
done_stage "sanitizer build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
TALV_FUZZ_MUTATIONS=300 ctest --test-dir build/sanitize -j"$jobs" --timeout 600
done_stage "sanitizer tests"

bash tools/configure.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DTALV_WERROR=ON -DTALV_SANITIZE=thread -DTALV_ONLY_MT=ON \
  -DTALV_BENCH=OFF -DTALV_FUZZ_TARGETS=OFF
cmake --build build/tsan --target talv_tests
done_stage "thread sanitizer build"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp \
  ctest --test-dir build/tsan -j"$jobs" -L mt --timeout 600
done_stage "thread sanitizer tests"

bash tools/fuzz-sessions.sh build/sanitize "${TALV_FUZZ_SECONDS:-5}"
done_stage "fuzzing"

printf '%s\n' "${summary[@]}"
echo "== all tests passed in $((SECONDS - start)) s"
