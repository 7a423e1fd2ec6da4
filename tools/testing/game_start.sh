#!/usr/bin/env bash
# The real program on written game folders: the whole start-up folder runs
# into the boot state, whose first load stops at the UI's common sheets the
# folder lacks; the whole boot folder runs the boot and keeps running (it
# waits for the player: headless, nothing answers the start-up messages, so
# app/game_start_mt_test.cpp drives the rest of the road to the title in
# process); a boot folder without a game-data table stops at the tables;
# a folder without a file start-up reads fails at the step that reads it and
# says so, naming the file; the run script with a folder that is not one
# gets the program's message for it; arguments it cannot take stop it at
# once. (Every such file, with the heaps
# checked, is app/game_start_test.cpp's table; here the program's own
# message is what is checked.) Usage: game_start.sh TALV_GAME_FOLDER TALVAREN
set -uo pipefail
writer=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME OMIT_ID LOOSE_FILE [--boot]: writes the folder and runs the game
# in it; sets status and err.
run() {
  local folder="$work/$1"
  status=-1 err=""
  "$writer" ${4:+"$4"} "$folder" ${2:+"$2"} || { fail "$1: the folder could not be written"; return; }
  [[ -n $3 ]] && rm "$folder/$3"
  err=$(cd "$folder" && "$game" 2>&1 >/dev/null)
  status=$?
}

run whole "" ""
[[ $status -eq 2 ]] || fail "whole folder: status $status, expected 2: $err"
grep -q "boot: the UI system's resources failed" <<<"$err" || fail "whole folder: the boot step not named: $err"
grep -q "flow state 1 failed to load" <<<"$err" || fail "whole folder: no quit reason: $err"
grep -q "start-up failed" <<<"$err" && fail "whole folder: start-up failed: $err"
grep -q "not available in this build" <<<"$err" && fail "whole folder: a step is missing: $err"

# The whole boot folder: still running after 60 s, nothing on stderr but
# the stand-ins a debug build names as the run reaches them.
folder="$work/boot"
if "$writer" --boot "$folder"; then
  err=$(cd "$folder" && timeout --signal=KILL 60 "$game" 2>&1 >/dev/null)
  status=$?
  [[ $status -eq 137 ]] || fail "boot folder: ended with status $status within 60 s: $err"
  err=$(grep -v '^talvaren: not built: ' <<<"$err" || true)
  [[ -z $err ]] || fail "boot folder: stderr not clean: $err"
else
  fail "boot: the folder could not be written"
fi

run boot-without-7479 7479 "" --boot
[[ $status -eq 2 ]] || fail "boot folder without 7479: status $status, expected 2: $err"
grep -q "boot: the game-data tables failed" <<<"$err" || fail "boot folder without 7479: the tables not named: $err"

# omitted archive file or loose file | the step that fails | the file named
while IFS='|' read -r omit loose step named; do
  run "without-${omit:-$(basename "$loose")}" "$omit" "$loose"
  [[ $status -eq 1 ]] || fail "without $omit$loose: status $status, expected 1: $err"
  grep -q "start-up failed at the step \"$step\"" <<<"$err" || fail "without $omit$loose: not the step \"$step\": $err"
  grep -q "$named" <<<"$err" || fail "without $omit$loose: $named not named: $err"
done <<'TABLE'
7406||UI system|7406
|Data/Sound/Voice/VOICE.BIN|game sound|VOICE.BIN
TABLE

# A folder that does not exist, and a file where the folder should be: the
# program's own message through the run script, status 4.
here=$(dirname "$0")
touch "$work/a-file"
for missing in "$work/no/such/folder" "$work/a-file"; do
  err=$(TALV_PROGRAM="$game" bash "$here/../run-game.sh" "$missing" 2>&1 >/dev/null)
  status=$?
  [[ $status -eq 4 ]] || fail "run-game.sh $missing: status $status, expected 4: $err"
  grep -qF "the game's data was not found in $missing; missing there:" <<<"$err" ||
    fail "run-game.sh $missing: the folder not named: $err"
  grep -qx "  Data/" <<<"$err" || fail "run-game.sh $missing: Data/ not named: $err"
done

# Arguments the program cannot take: status 1 and what was wrong, before
# anything starts.
while IFS='|' read -r argument said; do
  err=$(cd "$work" && "$game" "$argument" 2>&1 >/dev/null)
  status=$?
  [[ $status -eq 1 ]] || fail "argument $argument: status $status, expected 1: $err"
  grep -qF "$said" <<<"$err" || fail "argument $argument: not \"$said\": $err"
done <<'TABLE'
--bogus|unknown option --bogus
--online-loopback=sideways:room|takes host:SOCKET or guest:SOCKET
--online-loopback=guest|takes host:SOCKET or guest:SOCKET
--online-loopback=host:/no/such/folder/room|the local socket /no/such/folder/room cannot be used
TABLE

[[ $failures -eq 0 ]] && echo "game start: all runs as expected"
exit $((failures != 0))
