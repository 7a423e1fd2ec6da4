#!/usr/bin/env bash
# fuzz-sessions.sh <sanitizer build dir> [budget]: a libFuzzer session for
# every fuzz target, from its seeds and the corpus the sessions before it
# kept, as many at once as there are cores, all forked from one start of
# the fuzz binary. Every target is fuzzed in every
# run; what varies with the machine is the sessions' length, chosen so the
# stage takes about its wall-clock budget (seconds; $TALV_FUZZ_SECONDS, by
# default 150): budget x cores / targets, less what a session costs besides
# fuzzing, between 1 and 5 s. Each input may take at most a few seconds, so
# no run depends on how many inputs the machine gets through.
# A failing input is kept under <build dir>/fuzz-artifacts and the run fails.
#
# The corpus lives outside the clone ($TALV_FUZZ_CORPUS, by default
# ~/.cache/talvaren/fuzz-corpus/<target>), so each run goes on from where the
# last one stopped; a fresh machine starts from the seeds alone. Each
# target's corpus is trimmed to what one session can replay in a fifth of
# its length, newest inputs kept. A session's length is a number of runs,
# from the rate the target's last session reached, start included (runs
# over the session's measured time: libFuzzer's own rate and time limit
# count whole seconds, so a 1-s session ends after 2 and reports a rate
# of 0 or up to twice its own), and its time limit where no rate is known
# yet.
set -euo pipefail
dir=$1
budget=${2:-${TALV_FUZZ_SECONDS:-150}}
artifacts=$dir/fuzz-artifacts
corpora=${TALV_FUZZ_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/talvaren/fuzz-corpus}
rm -rf "$artifacts"
rates=$corpora/.rates
mkdir -p "$artifacts" "$corpora" "$rates"

now() { date +%s%N; }
# Seconds, to a tenth, from time $1 to time $2 (both from now).
elapsed() { printf '%d.%d' $((($2 - $1) / 1000000000)) $((($2 - $1) / 100000000 % 10)); }

# After a session: its line, or the end of its log when it failed; the
# corpus trimmed to what replays in a fifth of the session's length.
report() {
  local name=$1 result=$2 how=$3 taken=$4 log=$work/$1/log corpus=$corpora/$1 rate runs tenths keep done_line
  if [[ $result != ok ]]; then
    echo "fuzzing $name FAILED ($how):"
    tail -n 40 "$log"
    ls -l "$artifacts" | grep -F "$name-" || true
    return 1
  fi
  # libFuzzer separates the run count from the rest by a tab.
  done_line=$(grep -Eo '#[0-9]+[[:space:]]+DONE.*' "$log" | tail -n 1 || true)
  echo "fuzzing $name: $taken s, $(tr -s '[:space:]' ' ' <<<"$done_line")"
  # Replaying the corpus comes before any new input and is not bounded by
  # the session's length: keep what replays in a fifth of it. Without a
  # rate (no summary line) the corpus stays as it is.
  runs=$(grep -Eo '^#[0-9]+' <<<"$done_line" | tr -d '#' || true)
  if [[ -n $runs ]]; then
    tenths=$((10#${taken%.*} * 10 + 10#${taken#*.}))
    rate=$((runs * 10 / (tenths > 0 ? tenths : 1)))
    echo "$rate" >"$rates/$name"
    keep=$(((rate * seconds / 5) < 1000 ? rate * seconds / 5 : 1000))
    ls -t "$corpus" | tail -n +$((keep + 1)) | sed "s|^|$corpus/|" | xargs -r rm -f
  fi
}

# Every target is in one binary, named by its first argument. The sessions'
# length allows for starting it (loading a large instrumented image), as
# when each session started it, and for libFuzzer's whole-second clock.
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
# One start of the binary for every session: each runs in a child forked
# from it, as many at once as there are cores, with its own log, seeds
# (written by the child) and corpus, where new inputs go (the first folder).
# A session is killed only far past its length (a hang guard: replaying a
# kept corpus is not bounded by the session's length, and takes long on a
# loaded machine).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r name; do
  mkdir -p "$work/$name/seeds" "$corpora/$name"
  rate=$(cat "$rates/$name" 2>/dev/null || true)
  if [[ $rate =~ ^[0-9]+$ ]] && ((rate > 0)); then echo "-runs=$((rate * seconds))" >"$work/$name/args"; fi
done <<<"$targets"
begin=$(now)
rc=0
# libFuzzer checks each input for leaks itself; the leak checker's pass at
# exit scans the whole image again, a third of a short session's fixed cost.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}leak_check_at_exit=0"
# shellcheck disable=SC2086 # one target a word
"$binary" --sessions "$cores" $((seconds * 4 + 60)) "$work" $targets -- "$corpora/{}" -max_total_time="$seconds" \
  -timeout=5 -seed=1 -print_final_stats=0 -artifact_prefix="$artifacts/{}-" >"$work/sessions" || rc=$?
while read -r name; do
  # "session NAME ok SECONDS" or "session NAME failed HOW... SECONDS"
  line=$(grep -E "^session $name " "$work/sessions" || true)
  if [[ -z $line ]]; then
    echo "fuzzing $name FAILED (no result: the sessions' parent ended early, status $rc)"
    rc=1
    continue
  fi
  read -r _ _ result how <<<"$line"
  report "$name" "$result" "${how% *}" "${how##* }" || rc=1
done <<<"$targets"
echo "fuzzing took $(elapsed "$begin" "$(now)") s"
exit "$rc"
