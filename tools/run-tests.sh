#!/usr/bin/env bash
# Sets up, builds and passes every test: the release build (the program,
# tools and benchmarks) and the program's own start-up test; one clang tree under AddressSanitizer +
# UndefinedBehaviorSanitizer that runs the whole suite, every fuzz target's
# regression and a short libFuzzer session per target; the threading suites
# under ThreadSanitizer.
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
# Processor seconds (user + system) of the finished child processes.
# (Read from the shell's own record: a command substitution is a subshell.)
cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d", ($14 + $15) / tick }' /proc/$$/stat
}
last_cpu=$(cpu_seconds)
# Ends the running stage: its time and processor time (a stage's share of a
# busy machine shows in the ratio), and the total so far.
done_stage() {
  local cpu
  cpu=$(cpu_seconds)
  summary+=("$(printf '%-46s %5d s %6d cpu s' "$1" $((SECONDS - last)) $((cpu - last_cpu)))")
  echo "== $1: $((SECONDS - last)) s, $((cpu - last_cpu)) cpu s (total $((SECONDS - start)) s)"
  last=$SECONDS
  last_cpu=$cpu
}

# A failed sanitizer stage: its reports (the last lines of the log are what
# a reader of the run sees; files of passing runs hold only leak
# suppression counts), then the failure.
failed_with_reports() {
  local report
  for report in "$1".*; do
    grep -qE '(ERROR|WARNING): [A-Za-z]+Sanitizer|runtime error' "$report" 2>/dev/null || continue
    echo "== $report"
    head -n 80 "$report"
  done
  exit 1
}

# Optimised code is needed only by what ships: the program, the tools and
# the benchmarks are built with g++ and the program runs its start-up test;
# the suite is built and run once, in the sanitizer tree (the threading
# suites in the ThreadSanitizer tree; both sanitizer trees are clang's,
# which builds them in two thirds of g++'s time). A tree of its own, so
# build/release stays a developer's full tree.
bash tools/configure.sh build/ci-release -DCMAKE_BUILD_TYPE=Release -DTALV_WERROR=ON -DTALV_FUZZ_TARGETS=OFF \
  -DTALV_PROGRAM_TESTS_ONLY=ON
cmake --build build/ci-release
done_stage "release build"
# The ThreadSanitizer tree builds beside everything up to its tests, at the
# lowest priority: a build's tail and the test stages leave a core idle now
# and then, which it takes, and it takes nothing the others want. (Half the
# jobs: two clang builds at once must fit in memory.) Once the sanitizer
# tests end it is stopped and finished at full width.
(
  CC=clang CXX=clang++ bash tools/configure.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DTALV_WERROR=ON \
    -DTALV_SANITIZE=thread -DTALV_ONLY_MT=ON -DTALV_BENCH=OFF -DTALV_FUZZ_TARGETS=OFF
  exec nice -n 19 ninja -C build/tsan talv_tests -j "$(((jobs + 1) / 2))"
) >build/tsan-build.log 2>&1 &
tsan_build=$!
# The release tests mostly wait (the program left running for a minute on
# the boot folder): they run beside the sanitizer build.
ctest --test-dir build/ci-release -j"$jobs" --timeout 300 >build/ci-release/tests.log 2>&1 &
release_tests=$!

CC=clang CXX=clang++ bash tools/configure.sh build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTALV_WERROR=ON \
  -DTALV_SANITIZE=address -DTALV_FUZZ=ON -DTALV_BENCH=OFF -DTALV_FUZZ_REGRESS_GROUP=8
cmake --build build/sanitize --target talv_tests
release_rc=0
wait "$release_tests" || release_rc=$?
cat build/ci-release/tests.log
((release_rc == 0)) || exit 1
done_stage "sanitizer build, release tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
# Reports go to files: the tests capture stderr, so a report from inside a
# captured run would be lost with the run's output.
rm -f build/sanitize/sanitizer-report.*
san_env=(ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$PWD/build/sanitize/sanitizer-report"
  UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$PWD/build/sanitize/sanitizer-report")
# The program's start-up test leaves the program running for a minute and
# mostly waits (a few processor seconds in all): it runs beside the suite
# instead of holding one of the test slots, or a minute of its own after
# it.
env "${san_env[@]}" ctest --test-dir build/sanitize -R '^game_start$' --timeout 300 >build/sanitize/game_start.log 2>&1 &
sanitizer_start=$!
env "${san_env[@]}" TALV_FUZZ_MUTATIONS=300 ctest --test-dir build/sanitize -j"$jobs" --timeout 600 -E '^game_start$' ||
  failed_with_reports build/sanitize/sanitizer-report
done_stage "sanitizer tests"

# Ninja ends its running commands and removes what they had half written;
# the build then goes on from there at full width. (A failure of the
# background build shows again in the foreground one.)
kill -TERM "$tsan_build" 2>/dev/null || true
wait "$tsan_build" || true
if ! ninja -C build/tsan talv_tests -j "$jobs" >>build/tsan-build.log 2>&1; then
  tail -n 60 build/tsan-build.log
  exit 1
fi
start_rc=0
wait "$sanitizer_start" || start_rc=$?
cat build/sanitize/game_start.log
((start_rc == 0)) || failed_with_reports build/sanitize/sanitizer-report
done_stage "thread sanitizer build's rest, sanitizer start-up test"
rm -f build/tsan/sanitizer-report.*
# A test more than there are cores: the threading suites wait on their own
# threads (and a second member's process) a seventh of their time, which
# the extra test takes.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp:log_path=$PWD/build/tsan/sanitizer-report \
  ctest --test-dir build/tsan -j"$((jobs + 1))" -L mt --timeout 600 || failed_with_reports build/tsan/sanitizer-report
done_stage "thread sanitizer tests"

# A wall-clock budget for the stage ($TALV_FUZZ_SECONDS): every target, sessions sized to fit.
bash tools/fuzz-sessions.sh build/sanitize
done_stage "fuzzing"

printf '%s\n' "${summary[@]}"
printf '%-46s %5d s %6d cpu s\n' total $((SECONDS - start)) "$(cpu_seconds)"
echo "== all tests passed in $((SECONDS - start)) s"
