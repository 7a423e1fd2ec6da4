#!/usr/bin/env bash
# check_flow_states.sh over a small table and road logs: the roads as they
# are pass and list the states none enters; a road that stops entering a
# state fails and names it; a listed state a road enters now, a listed id
# the table lacks or names otherwise fail; no logs is no pass.
set -uo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_flow_states.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

put() { mkdir -p "$(dirname "$1")" && printf '%s\n' "${@:2}" >"$1"; }

put "$work/table.cpp" 'const S_FLOW_STATE_INFO kFlowStates[] = {' \
  '    {1, "CBootState", P, true, NewFlowState<CBootState>},' \
  '    {6, "CTitleState", S, true, NewFlowState<CTitleState>},' \
  '    {17, "CInBattleState", P, false, NewFlowState<CInBattleState>},' \
  '    {31, "CPostBattleState", P, false, NewFlowState<CPostBattleState>},' \
  '    {56, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<56>},' \
  '};'
put "$work/known.txt" '# not entered yet' '31 CPostBattleState' '  56 CMiniGameLaunchState  # a launcher'
# Two roads: each enters a state the other does not.
put "$work/logs/Title.Road.log" 'Title.Road 1 6'
put "$work/logs/Battle.Road.log" 'Battle.Road 1 6 17 6' 'Battle.Road 1'

# case NAME STATUS PATTERN [EDIT...]: the check over a copy whose files the
# EDIT commands (run in the copy) changed must end with STATUS and print a
# line matching PATTERN.
case_() {
  local name=$1 want=$2 pattern=$3 copy="$work/$1" out status
  shift 3
  cp -r "$work/logs" "$copy"
  cp "$work/table.cpp" "$work/known.txt" "$copy/"
  (cd "$copy" && for edit in "$@"; do eval "$edit"; done)
  out=$(bash "$check" "$copy" "$copy/table.cpp" "$copy/known.txt" 2>&1)
  status=$?
  if [[ $status -ne $want ]]; then
    echo "FAIL: $name: status $status, expected $want; output:" >&2
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
  elif ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL: $name: no line matches '$pattern'; output:" >&2
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
  fi
}

case_ roads_as_they_are 0 '^flow states the roads enter: 3 of 5 \(3 runs logged in '
case_ lists_the_unentered 0 '^not entered \(2\):$'
case_ lists_each_unentered_state 0 '^  56 CMiniGameLaunchState$'
case_ road_stops_entering_a_state 1 \
  '^  17 CInBattleState: a road entered it before and none does now \(it is not in .*known\.txt\)$' \
  "echo 'Battle.Road 1 6' >Battle.Road.log"
case_ another_road_still_enters_it 0 '^not entered \(2\):$' "echo 'Battle.Road 1 17' >Battle.Road.log"
case_ listed_state_entered_now 1 \
  '^flow state 31 CPostBattleState: a road enters it now: take its line out of .*known\.txt \(line 2\)$' \
  "echo 'Battle.Road 1 6 17 31 6' >Battle.Road.log"
case_ listed_id_not_in_table 1 'known\.txt:4: 99 names no flow state of the table$' "echo '99 CGone' >>known.txt"
case_ listed_name_differs 1 '^.*known\.txt:2: state 31 is CPostBattleState in the table, not CPostBattle$' \
  "sed -i 's/^31 .*/31 CPostBattle/' known.txt"
case_ no_logs 2 '^check_flow_states: no switch logs in ' 'rm ./*.log'
case_ table_without_rows 2 '^check_flow_states: no rows in ' ': >table.cpp'

if [[ $failures -ne 0 ]]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
