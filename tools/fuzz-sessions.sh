#!/usr/bin/env bash
# fuzz-sessions.sh <sanitizer build dir> [seconds]: a libFuzzer session of the
# given length for every fuzz target, from its seeds, as many at once as
# there are cores. Each input may take at most a few seconds and each session
# is killed a few seconds past its length, so no run depends on how many
# inputs the machine gets through. A failing input is kept under
# <build dir>/fuzz-artifacts and the run fails.
set -euo pipefail
dir=$1
seconds=${2:-5}
artifacts=$dir/fuzz-artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"

session() {
  local target=$1 seconds=$2 artifacts=$3
  local name work rc=0
  name=$(basename "$target")
  work=$(mktemp -d)
  mkdir "$work/corpus"
  "$target" --write-seeds "$work/corpus"
  timeout -k 2 $((seconds + 10)) "$target" "$work/corpus" -max_total_time="$seconds" -timeout=5 -seed=1 \
    -print_final_stats=0 -artifact_prefix="$artifacts/$name-" >"$work/log" 2>&1 || rc=$?
  if ((rc != 0)); then
    echo "fuzzing $name FAILED (status $rc):"
    tail -n 40 "$work/log"
    ls -l "$artifacts" | grep -F "$name-" || true
  else
    echo "fuzzing $name: $(grep -Eo '#[0-9]+ +DONE.*' "$work/log" | tail -n 1)"
  fi
  rm -rf "$work"
  return "$rc"
}
export -f session

find "$dir" -name '*_fuzz' -type f -executable | sort |
  xargs -r -P "$(nproc)" -I{} bash -c 'session "$@"' _ {} "$seconds" "$artifacts"
