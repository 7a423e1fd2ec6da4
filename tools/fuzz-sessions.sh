#!/usr/bin/env bash
# fuzz-sessions.sh <sanitizer build dir> [budget]: a libFuzzer session for
# every fuzz target, from its seeds and the corpus the sessions before it
# kept, as many at once as there are cores. Every target is fuzzed in every
# run; what varies with the machine is the sessions' length, chosen so the
# stage takes about its wall-clock budget (seconds; $TALV_FUZZ_SECONDS, by
# default 150): budget x cores / targets, less what a session costs besides
# fuzzing, between 1 and 5 s. Each input may take at most a few seconds, so
# no run depends on how many inputs the machine gets through; a session is
# killed only far past its length (a hang guard: replaying a kept corpus is
# not bounded by the session's length, and takes long on a loaded machine).
# A failing input is kept under <build dir>/fuzz-artifacts and the run fails.
#
# The corpus lives outside the clone ($TALV_FUZZ_CORPUS, by default
# ~/.cache/talvaren/fuzz-corpus/<target>), so each run goes on from where the
# last one stopped; a fresh machine starts from the seeds alone. Each
# target's corpus is trimmed to what one session can replay in a fifth of
# its length, newest inputs kept.
set -euo pipefail
dir=$1
budget=${2:-${TALV_FUZZ_SECONDS:-150}}
artifacts=$dir/fuzz-artifacts
corpora=${TALV_FUZZ_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/talvaren/fuzz-corpus}
rm -rf "$artifacts"
mkdir -p "$artifacts" "$corpora"

now() { date +%s%N; }
# Seconds, to a tenth, from time $1 to time $2 (both from now).
elapsed() { printf '%d.%d' $((($2 - $1) / 1000000000)) $((($2 - $1) / 100000000 % 10)); }

session() {
  local name=$1 seconds=$2 artifacts=$3 corpora=$4 binary=$5
  local work corpus rc=0 rate keep begin done_line
  work=$(mktemp -d)
  corpus=$corpora/$name
  mkdir -p "$work/seeds" "$corpus"
  begin=$(now)
  # One start of the binary: it writes the target's seeds, then fuzzes from
  # the kept corpus (where new inputs go: the first folder) and the seeds.
  timeout -k 2 $((seconds * 4 + 60)) "$binary" "$name" --with-seeds "$work/seeds" "$corpus" -max_total_time="$seconds" \
    -timeout=5 -seed=1 -print_final_stats=0 -artifact_prefix="$artifacts/$name-" >"$work/log" 2>&1 || rc=$?
  if ((rc != 0)); then
    echo "fuzzing $name FAILED (status $rc):"
    tail -n 40 "$work/log"
    ls -l "$artifacts" | grep -F "$name-" || true
  else
    # libFuzzer separates the run count from the rest by a tab.
    done_line=$(grep -Eo '#[0-9]+[[:space:]]+DONE.*' "$work/log" | tail -n 1 || true)
    echo "fuzzing $name: $(elapsed "$begin" "$(now)") s, $(tr -s '[:space:]' ' ' <<<"$done_line")"
    # Replaying the corpus comes before any new input and is not bounded by
    # the session's length: keep what replays in a fifth of it. Without a
    # rate (no summary line) the corpus stays as it is.
    rate=$(grep -Eo 'exec/s: [0-9]+' <<<"$done_line" | grep -Eo '[0-9]+$' || true)
    if [[ -n $rate ]]; then
      keep=$(((rate * seconds / 5) < 1000 ? rate * seconds / 5 : 1000))
      ls -t "$corpus" | tail -n +$((keep + 1)) | sed "s|^|$corpus/|" | xargs -r rm -f
    fi
  fi
  rm -rf "$work"
  return "$rc"
}
export -f session now elapsed

# Every target is in one binary, named by its first argument. Starting it
# (loading, relocating and instrumenting a large image) is the fixed cost of
# each session, with libFuzzer's whole-second clock.
binary=$dir/talv_fuzz
begin=$(now)
targets=$("$binary" --list)
start=$(elapsed "$begin" "$(now)")
count=$(wc -l <<<"$targets")
cores=$(nproc)
fixed=$(((${start%.*} + 2)))
seconds=$((budget * cores / count - fixed))
seconds=$((seconds < 1 ? 1 : seconds > 5 ? 5 : seconds))
echo "fuzzing $count targets on $cores cores: $seconds s each (budget $budget s; the binary starts in $start s)"
begin=$(now)
rc=0
xargs -r -P "$cores" -I{} bash -c 'session "$@"' _ {} "$seconds" "$artifacts" "$corpora" "$binary" <<<"$targets" || rc=$?
echo "fuzzing took $(elapsed "$begin" "$(now)") s"
exit "$rc"
