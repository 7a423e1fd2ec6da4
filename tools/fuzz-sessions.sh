#!/usr/bin/env bash
# fuzz-sessions.sh <sanitizer build dir> [seconds]: a libFuzzer session of the
# given length for every fuzz target, from its seeds and the corpus the
# sessions before it kept, as many at once as there are cores. Each input may
# take at most a few seconds and each session is killed a few seconds past
# its length, so no run depends on how many inputs the machine gets through.
# A failing input is kept under <build dir>/fuzz-artifacts and the run fails.
#
# The corpus lives outside the clone ($TALV_FUZZ_CORPUS, by default
# ~/.cache/talvaren/fuzz-corpus/<target>), so each run goes on from where the
# last one stopped; a fresh machine starts from the seeds alone. Each
# target's corpus is trimmed to what one session can replay in a fraction of
# its length, newest inputs kept.
set -euo pipefail
dir=$1
seconds=${2:-5}
artifacts=$dir/fuzz-artifacts
corpora=${TALV_FUZZ_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/talvaren/fuzz-corpus}
rm -rf "$artifacts"
mkdir -p "$artifacts" "$corpora"

session() {
  local name=$1 seconds=$2 artifacts=$3 corpora=$4 binary=$5
  local work corpus rc=0 rate keep
  work=$(mktemp -d)
  corpus=$corpora/$name
  mkdir -p "$work/seeds" "$corpus"
  "$binary" "$name" --write-seeds "$work/seeds"
  # New inputs go to the first folder, the kept corpus.
  timeout -k 2 $((seconds + 10)) "$binary" "$name" "$corpus" "$work/seeds" -max_total_time="$seconds" -timeout=5 \
    -seed=1 -print_final_stats=0 -artifact_prefix="$artifacts/$name-" >"$work/log" 2>&1 || rc=$?
  if ((rc != 0)); then
    echo "fuzzing $name FAILED (status $rc):"
    tail -n 40 "$work/log"
    ls -l "$artifacts" | grep -F "$name-" || true
  else
    echo "fuzzing $name: $(grep -Eo '#[0-9]+ +DONE.*' "$work/log" | tail -n 1)"
    # Replaying the corpus comes before any new input and is not bounded by
    # the session's length: keep what replays in a fifth of it.
    rate=$(grep -Eo '#[0-9]+ +DONE.*exec/s: [0-9]+' "$work/log" | tail -n 1 | grep -Eo '[0-9]+$' || true)
    keep=$(((${rate:-0} * seconds / 5) < 1000 ? ${rate:-0} * seconds / 5 : 1000))
    ls -t "$corpus" | tail -n +$((keep + 1)) | sed "s|^|$corpus/|" | xargs -r rm -f
  fi
  rm -rf "$work"
  return "$rc"
}
export -f session

# Every target is in one binary, named by its first argument.
binary=$dir/talv_fuzz
"$binary" --list |
  xargs -r -P "$(nproc)" -I{} bash -c 'session "$@"' _ {} "$seconds" "$artifacts" "$corpora" "$binary"
