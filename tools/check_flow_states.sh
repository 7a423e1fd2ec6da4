#!/usr/bin/env bash
# The flow states the whole-program roads enter, from their switch logs
# (app/testing/game_start_run.h writes one a test: a line a run, the test's
# name and then the ids of the states the run created), against the rows of
# the flow-state table. Prints the states no road enters and fails when a
# state a road entered before is entered no more: every state no road
# enters is listed in KNOWN ("ID CLASSNAME" a line, # comments), which only
# shrinks (a listed state a road enters now fails too, until its line goes).
#
# usage: check_flow_states.sh LOG_FOLDER TABLE KNOWN
# exit: 0 passed, 1 a state lost or the list out of date, 2 unreadable input
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: check_flow_states.sh LOG_FOLDER TABLE KNOWN" >&2
  exit 2
fi
logs=$1 table=$2 known=$3
shopt -s nullglob
files=("$logs"/*.log)
if [ ${#files[@]} -eq 0 ]; then
  echo "check_flow_states: no switch logs in $logs (did the road tests run?)" >&2
  exit 2
fi
[ -r "$table" ] || { echo "check_flow_states: cannot read the table $table" >&2; exit 2; }
[ -r "$known" ] || { echo "check_flow_states: cannot read the list $known" >&2; exit 2; }

awk -v table="$table" -v known="$known" -v logs="$logs" '
BEGIN {
  # Rows of the table: {ID, "CLASSNAME", ...
  while ((getline line < table) > 0) {
    if (match(line, /^[ \t]*\{[0-9]+, *"[A-Za-z_0-9]+"/)) {
      row = substr(line, RSTART, RLENGTH)
      sub(/^[ \t]*\{/, "", row)
      split(row, part, /, */)
      gsub(/"/, "", part[2])
      id[++rows] = part[1] + 0
      name[part[1] + 0] = part[2]
    }
  }
  close(table)
  if (!rows) { print "check_flow_states: no rows in " table > "/dev/stderr"; exit 2 }
  bad = 0
  n = 0
  while ((getline line < known) > 0) {
    n++
    sub(/#.*/, "", line)
    if (split(line, word) == 0) continue
    k = word[1] + 0
    if (!(k in name)) {
      printf "%s:%d: %s names no flow state of the table\n", known, n, word[1]
      bad = 1
    } else if (word[2] != name[k]) {
      printf "%s:%d: state %d is %s in the table, not %s\n", known, n, k, name[k], word[2]
      bad = 1
    }
    listed[k] = n
  }
  close(known)
}
# A log line: the test, then the ids its run created.
{
  runs++
  for (i = 2; i <= NF; i++) entered[$i + 0] = 1
}
END {
  if (rows == 0) exit 2
  count = 0
  for (r = 1; r <= rows; r++) count += (id[r] in entered)
  printf "flow states the roads enter: %d of %d (%d runs logged in %s)\n", count, rows, runs, logs
  printf "not entered (%d):\n", rows - count
  for (r = 1; r <= rows; r++) {
    k = id[r]
    if (k in entered) {
      if (k in listed) {
        printf "flow state %d %s: a road enters it now: take its line out of %s (line %d)\n", k, name[k], known, listed[k]
        bad = 1
      }
    } else if (k in listed) {
      printf "  %d %s\n", k, name[k]
    } else {
      printf "  %d %s: a road entered it before and none does now (it is not in %s)\n", k, name[k], known
      bad = 1
    }
  }
  exit bad
}' "${files[@]}"
