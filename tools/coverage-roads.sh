#!/usr/bin/env bash
# What the whole-program road tests reach of the program's code: builds
# app_mt_tests in a gcc --coverage tree of its own (build/coverage, -O0,
# without benchmarks or fuzz targets), runs every road suite (the suites on
# app/testing/game_start_run.h) from zeroed counters, and prints per folder
# the functions and lines of the program's code that ran (tests, fuzz
# targets, test support and tools/ left out) and the flow states whose
# class's Enter ran (tools/coverage_report.py reads gcov's JSON output).
# A developer's tool, not a stage of CI: the tree builds from scratch.
#
# usage: coverage-roads.sh [--jobs N] [--no-run] [--unreached FOLDER]... [--function NAME]...
#   --jobs N            build jobs and road processes at once (default 4)
#   --no-run            report the counters of the last run again
#   --unreached FOLDER  also list the functions under FOLDER that never ran
#   --function NAME     also say how often each function named NAME ran
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tree=build/coverage
jobs=4
run=1
queries=()
while [ $# -gt 0 ]; do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --no-run) run=0; shift ;;
    --unreached | --function) queries+=("$1" "$2"); shift 2 ;;
    *) awk '/^# usage:/ { p = 1 } p && !/^#/ { exit } p { sub(/^# ?/, ""); print }' "$0" >&2; exit 2 ;;
  esac
done
for tool in g++ gcov python3; do
  command -v "$tool" >/dev/null || { echo "coverage-roads: needs $tool" >&2; exit 2; }
done
logs=$tree/flow-switch-logs
status=0

if ((run)); then
  start=$SECONDS
  # Its own objects: the compiler cache would hand other trees' objects to
  # this one, whose notes files name other folders.
  bash tools/configure.sh "$tree" -DCMAKE_BUILD_TYPE=Debug -DTALV_CCACHE=OFF \
    -DCMAKE_C_FLAGS="-O0 --coverage -fprofile-update=atomic" \
    -DCMAKE_CXX_FLAGS="-O0 --coverage -fprofile-update=atomic" -DCMAKE_EXE_LINKER_FLAGS=--coverage \
    -DTALV_BENCH=OFF -DTALV_FUZZ_TARGETS=OFF
  ninja -C "$tree" -j "$jobs" app_mt_tests
  echo "== built in $((SECONDS - start)) s"

  # The road suites: the fixtures of the test files on the road harness.
  suites=$(grep -l '^#include "app/testing/game_start_run.h"' app/*_mt_test.cpp |
    xargs sed -n 's/^TEST_F(\([A-Za-z0-9_]*\),.*/\1/p' | sort -u)
  [ -n "$suites" ] || { echo "coverage-roads: no road suites in app/*_mt_test.cpp" >&2; exit 2; }
  filter=$(printf '%s.*:' $suites)
  echo "== roads: $(echo $suites)"
  find "$tree" -name '*.gcda' -delete
  rm -rf "$logs"
  start=$SECONDS
  pids=()
  for ((shard = 0; shard < jobs; shard++)); do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard GTEST_BRIEF=1 TALV_FLOW_SWITCH_LOGS=$root/$logs \
      "$tree/app/app_mt_tests" --gtest_filter="${filter%:}" >"$tree/roads-$shard.log" 2>&1 &
    pids+=($!)
  done
  for ((shard = 0; shard < jobs; shard++)); do
    if ! wait "${pids[shard]}"; then
      echo "== roads: shard $shard failed ($tree/roads-$shard.log); the figures are of the failed run" >&2
      tail -n 20 "$tree/roads-$shard.log" >&2
      status=1
    fi
  done
  echo "== roads ran in $((SECONDS - start)) s"
fi

python3 tools/coverage_report.py --tree "$tree" --root "$root" --jobs "$jobs" --switch-logs "$logs" \
  "${queries[@]}" || status=$?
exit "$status"
