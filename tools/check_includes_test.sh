#!/usr/bin/env bash
# check_includes.sh over a small tree: the clean tree passes; a scratch
# include of app/ from game code, of game/session/ from another game
# folder or from the engine, a back-edge (from the top, beside the
# includer, or between a folder and its listed sub-folder) each fail and are
# named, also from a header nothing includes yet; tests and test support
# (told by their names) are not read.
set -uo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

put() { mkdir -p "$(dirname "$1")" && printf '%s\n' "${@:2}" >"$1"; }

# The clean tree: base <- game/low <- game/low/sub <- game/high <- app, and
# game/session and game/battle beside each other below app (game/battle
# including game/session would close no cycle: only the session's own
# rule refuses it).
tree="$work/tree"
put "$tree/CMakeLists.txt" 'set(TALV_FOLDERS' '  base  # the bottom' '  game/low game/low/sub game/high' \
  '  game/session game/battle' '  app)'
put "$tree/base/core.h" '#pragma once'
put "$tree/base/core.cpp" '#include "base/core.h"' '#include <vector>'
put "$tree/game/low/low.h" '#pragma once' '#include "base/core.h"'
put "$tree/game/low/low.cpp" '#include "game/low/low.h"'
put "$tree/game/low/sub/sub.h" '#pragma once' '#include "game/low/low.h"'
put "$tree/game/low/sub/sub.cpp" '#include "sub.h"'
put "$tree/game/high/high.h" '#pragma once' '#include "game/low/sub/sub.h"'
put "$tree/game/high/high.cpp" '#include "high.h"'
put "$tree/game/battle/battle.h" '#pragma once' '#include "game/low/low.h"'
put "$tree/game/session/session.h" '#pragma once' '#include "game/high/high.h"'
put "$tree/game/session/states/state.cpp" '#include "game/session/session.h"'
put "$tree/app/root.h" '#pragma once' '#include "game/high/high.h"' '#include "game/session/session.h"'
put "$tree/app/root.cpp" '#include "app/root.h"'
# Test code may reach anything.
put "$tree/game/low/low_test_support.h" '#pragma once' '#include "app/root.h"'
put "$tree/game/low/low_test.cpp" '#include "game/low/low_test_support.h"' '#include "game/high/high.h"'
put "$tree/game/low/low_mt_test.cpp" '#include "app/root.h"'
put "$tree/game/low/low_fuzz.cpp" '#include "app/root.h"'
put "$tree/game/low/testing/helper.cpp" '#include "app/root.h"'

# case NAME FILE LINE STATUS PATTERN: appends LINE to FILE in a copy of the
# tree; the check must end with STATUS and print a line matching PATTERN.
case_() {
  local name=$1 file=$2 line=$3 want=$4 pattern=$5 copy="$work/$1" out status
  cp -r "$tree" "$copy"
  [[ -n $file ]] && printf '%s\n' "$line" >>"$copy/$file"
  out=$(bash "$check" "$copy" 2>&1)
  status=$?
  if [[ $status -ne $want ]]; then
    echo "FAIL: $name: status $status, expected $want; output:" >&2
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
  elif [[ -n $pattern ]] && ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL: $name: no line matches '$pattern'; output:" >&2
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
  elif [[ -z $pattern && -n $out ]]; then
    echo "FAIL: $name: expected no output, got:" >&2
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
  fi
}

case_ clean "" "" 0 ""
case_ app_from_game game/low/low.cpp '#include "app/root.h"' 1 \
  '^game/low/low\.cpp:2: includes app/root\.h: only app/ includes app/$'
case_ app_from_header game/high/high.h '#include "app/root.h"' 1 \
  '^game/high/high\.h:3: includes app/root\.h'
case_ back_edge game/low/low.h '#include "game/high/high.h"' 1 \
  '^include cycle between folders: game/low game/low/sub game/high$'
case_ back_edge_named game/low/low.cpp '#include "game/high/high.h"' 1 \
  '^  game/low -> game/high \(1, e\.g\. game/low/low\.cpp:2 -> game/high/high\.h\)$'
case_ back_edge_beside_includer game/low/sub/sub.cpp '#include "../../high/high.h"' 1 \
  '^include cycle between folders: game/low/sub game/high$'
case_ back_edge_to_parent_folder game/low/low.cpp '#include "game/low/sub/sub.h"' 1 \
  '^  game/low -> game/low/sub '
case_ session_from_battle game/battle/battle.h '#include "game/session/session.h"' 1 \
  '^game/battle/battle\.h:3: includes game/session/session\.h: only app/ includes game/session/$'
case_ session_from_engine base/core.cpp '#include "game/session/session.h"' 1 \
  '^base/core\.cpp:3: includes game/session/session\.h: only app/ includes game/session/$'
case_ session_test_from_battle game/battle/battle_test.cpp '#include "game/session/session.h"' 0 ""
case_ down_edge_only base/core.cpp '#include "base/core.h"' 0 ""
case_ unknown_include_ignored game/low/low.cpp '#include "nowhere/app.h"' 0 ""
case_ test_support_by_name game/low/low_test_support.h '#include "game/high/high.h"' 0 ""
case_ fakes_by_name game/low/low_fakes.h '#include "app/root.h"' 0 ""
case_ header_nothing_includes_yet game/low/unused.h '#include "app/root.h"' 1 '^game/low/unused\.h:1: includes app/root\.h'

if [[ $failures -ne 0 ]]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "all cases passed"
