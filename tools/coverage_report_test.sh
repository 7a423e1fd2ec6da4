#!/usr/bin/env bash
# coverage_report.py over a tiny g++ --coverage program against a hand
# check: of base/, Ran ran (3 times: its 2 lines) and NeverRan did not (its
# 3 lines); a test binary's object, test support and tools/ count nowhere;
# the flow state whose class's Enter ran is entered, one whose Enter did
# not is not, and of two ids behind one class the switch log names the one
# that ran it; a class whose CRTP base derives from another CRTP template
# over it is entered by its nearest base's Enter; a header function the
# program calls counts as run when the linker kept a test object's copy of it.
set -uo pipefail
report="$(cd "$(dirname "$0")" && pwd)/coverage_report.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

put() { mkdir -p "$(dirname "$1")" && printf '%s\n' "${@:2}" >"$1"; }

src=$work/src
put "$src/CMakeLists.txt" 'set(TALV_FOLDERS' '  base  # the bottom' '  game/session app tools)'
put "$src/base/maths.h" '#pragma once' 'int Ran(int x);' 'int NeverRan(int x);' \
  'inline int Half(int x) { return x / 2; }'
put "$src/base/maths.cpp" '#include "base/maths.h"' '' \
  'int Ran(int x) {' '  return x + 1;' '}' '' \
  'int NeverRan(int x) {' '  const int y = x * 2;' '  return y - 1;' '}'
# Test code that runs (test support, a tool) and a test binary that reaches
# a header function nothing else does.
put "$src/base/testing/helper.cpp" 'int HelperRan() { return 1; }'
put "$src/tools/tool.cpp" 'int ToolRan() { return 2; }'
put "$src/base/maths_test.cpp" '#include "base/maths.h"' 'int main() { return Half(Ran(1)) == 1 ? 0 : 1; }'
# The program's TwiceOf calls the header's Twice; the road binary's test
# object, linked first, compiles Twice too and never calls it itself.
put "$src/base/twice.h" '#pragma once' 'inline int Twice(int x) { return 2 * x; }'
put "$src/base/twice.cpp" '#include "base/twice.h"' 'int TwiceOf(int x) { return Twice(x); }'
put "$src/base/twice_test.cpp" '#include "base/twice.h"' 'int TwiceOf(int x);' \
  'int main(int argc, char**) { return argc > 5 ? Twice(argc) : TwiceOf(2) - 4; }'
put "$src/game/session/states.h" '#pragma once' \
  'class CFlowState {' ' public:' '  virtual ~CFlowState() = default;' \
  '  virtual bool Enter(unsigned, unsigned, unsigned, unsigned) { return true; }' '};' \
  'class CFirstState : public CFlowState {' ' public:' \
  '  bool Enter(unsigned, unsigned, unsigned, unsigned) override;' '};' \
  'class CSecondState : public CFlowState {' ' public:' \
  '  bool Enter(unsigned, unsigned, unsigned, unsigned) override;' '};' \
  'class CLauncherState final : public CFlowState {' ' public:' \
  '  explicit CLauncherState(unsigned id) : m_id(id) {}' \
  '  bool Enter(unsigned, unsigned, unsigned, unsigned) override;' '  unsigned m_id;' '};' \
  'template <unsigned Id>' 'CFlowState* NewLauncherState() {' '  return new CLauncherState(Id);' '}' \
  'template <class T>' 'class TStepped : public CFlowState {' ' public:' \
  '  bool Enter(unsigned, unsigned, unsigned, unsigned) override { return false; }' '};' \
  'template <class T>' 'class TPaused : public TStepped<T> {' ' public:' \
  '  bool Enter(unsigned, unsigned, unsigned, unsigned) override { return true; }' '};' \
  'class CPausedState final : public TPaused<CPausedState> {};'
put "$src/game/session/states.cpp" '#include "game/session/states.h"' \
  'bool CFirstState::Enter(unsigned, unsigned, unsigned, unsigned) { return true; }' \
  'bool CSecondState::Enter(unsigned, unsigned, unsigned, unsigned) { return false; }' \
  'bool CLauncherState::Enter(unsigned, unsigned, unsigned, unsigned) { return m_id != 0; }'
put "$src/game/session/flow_state_table.cpp" 'const S_FLOW_STATE_INFO kFlowStates[] = {' \
  '    {1, "CFirstState", P, true, NewFlowState<CFirstState>},' \
  '    {2, "CSecondState", P, true, NewFlowState<CSecondState>},' \
  '    {3, "CLauncherState", P, true, NewLauncherState<3>},' \
  '    {4, "CLauncherState", P, true, NewLauncherState<4>},' \
  '    {5, "CPausedState", P, true, NewFlowState<CPausedState>},' '};'
put "$src/app/main.cpp" '#include "game/session/states.h"' '#include "base/maths.h"' \
  'int HelperRan();' 'int ToolRan();' '' \
  'int main(int argc, char**) {' '  int sum = 0;' '  for (int i = 0; i < 3; ++i) sum += Ran(i);' \
  '  if (argc > 5) sum += NeverRan(sum);' '  CFirstState first;' '  CFlowState* launcher = NewLauncherState<3>();' \
  '  CPausedState paused;' '  CFlowState* state = &paused;' \
  '  const bool entered = first.Enter(0, 0, 0, 0) && launcher->Enter(0, 0, 0, 0) && state->Enter(0, 0, 0, 0);' \
  '  delete launcher;' \
  '  return entered && sum + HelperRan() + ToolRan() == 9 ? 0 : 1;' '}'
put "$work/logs/Road.One.log" 'Road.One 1 3 5'

build=$work/build
compile() { mkdir -p "$build/$1" && g++ -O0 --coverage -I"$src" -c "$src/$2" -o "$build/$1/$(basename "$2").o"; }
objects=(base/maths.cpp base/testing/helper.cpp tools/tool.cpp game/session/states.cpp app/main.cpp)
for source in "${objects[@]}"; do
  compile CMakeFiles/prog.dir "$source" || exit 1
done
compile CMakeFiles/base_tests.dir base/maths_test.cpp || exit 1
g++ --coverage "$build"/CMakeFiles/prog.dir/*.o -o "$build/prog" || exit 1
g++ --coverage "$build/CMakeFiles/base_tests.dir/maths_test.cpp.o" "$build/CMakeFiles/prog.dir/maths.cpp.o" \
  -o "$build/base_tests" || exit 1
compile CMakeFiles/lib.dir base/twice.cpp || exit 1
compile CMakeFiles/road_tests.dir base/twice_test.cpp || exit 1
g++ --coverage "$build/CMakeFiles/road_tests.dir/twice_test.cpp.o" "$build/CMakeFiles/lib.dir/twice.cpp.o" \
  -o "$build/road_tests" || exit 1
# The program runs and so does the road binary; the test binary does not
# (its header function stays at 0).
"$build/prog" || { echo "FAIL: the fixture program failed" >&2; exit 1; }
"$build/road_tests" || { echo "FAIL: the fixture road binary failed" >&2; exit 1; }

# check NAME STATUS OUTPUT PATTERN...: the run ended with STATUS and every
# pattern matches a line of OUTPUT (a pattern starting with ! matches none).
check() {
  local name=$1 want=$2 status=$3 out=$4 pattern
  shift 4
  if [[ $status -ne $want ]]; then
    echo "FAIL: $name: status $status, expected $want; output:" >&2
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
    return
  fi
  for pattern in "$@"; do
    if [[ $pattern == !* ]]; then
      ! grep -qE -- "${pattern:1}" <<<"$out" && continue
      echo "FAIL: $name: a line matches '${pattern:1}'; output:" >&2
    else
      grep -qE -- "$pattern" <<<"$out" && continue
      echo "FAIL: $name: no line matches '$pattern'; output:" >&2
    fi
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
    return
  done
}

run() { python3 "$report" --tree "$build" --root "$src" "$@" 2>&1; }

out=$(run --switch-logs "$work/logs" --unreached base --function Ran --function NeverRan --function Twice)
check hand_check 0 $? "$out" \
  '^base +3 / 4 +75\.0% +4 / 7 +57\.1%$' \
  '!^tools ' \
  '^Functions under base/ that never ran: 1 of 4$' \
  '^  base/maths\.cpp:7: NeverRan\(int\)$' \
  '^Ran: ran 3 times$' \
  '^ +3  Ran\(int\) \(base/maths\.cpp:3\)$' \
  '^NeverRan: ran 0 times$' \
  '^Twice: ran 1 times$' \
  '^Flow states whose class.s Enter ran: 3 of 5$' \
  '^  entered: 1 CFirstState, 3 CLauncherState, 5 CPausedState$' \
  '^  not entered \(2\): 2 CSecondState, 4 CLauncherState$'

out=$(run)
check shared_class_without_logs 0 $? "$out" \
  '^Flow states whose class.s Enter ran: 2 of 5$' \
  '^  note: 3 CLauncherState: CLauncherState::Enter ran for one of \[3, 4\]; no switch logs say which$'

out=$(run --function Missing)
check unknown_function 1 $? "$out" '^No function of the program.s code is named Missing$'

out=$(python3 "$report" --tree "$src" --root "$src" 2>&1)
check not_a_coverage_tree 2 $? "$out" '^coverage: no \.gcno files in '

if [[ $failures -ne 0 ]]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
