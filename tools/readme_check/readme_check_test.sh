#!/usr/bin/env bash
# readme_check.py over a small tree: its READMEs as written pass; a missing
# file, a missing identifier, a "not built" line naming a class or a state
# that has a creator, and a mention of the numbered sections each fail and
# name their line.
set -uo pipefail
check="$(cd "$(dirname "$0")" && pwd)/readme_check.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

put() { mkdir -p "$(dirname "$1")" && printf '%s\n' "${@:2}" >"$1"; }

put "$work/tree/game/session/flow_state_table.cpp" 'const S_FLOW_STATE_INFO kFlowStates[] = {' \
  '    {6, "CTitleState", S, true, NewFlowState<CTitleState>},' \
  '    {22, "CCharaMenuState", P, false, NewMenuScreenState<22>},' \
  '    {40, "CUnassigned40", P, false, nullptr},' \
  '};'
put "$work/tree/game/menu/chara_menu.h" '#pragma once' \
  '// The character menu: one page a member.' \
  'class CCharaMenu final : public IMenu {' \
  ' public:' \
  '  void Open(u32 member);' \
  '};' \
  'struct SMenuServices { void (*m_pfnOpen)(u32); };' \
  'extern SMenuServices g_MenuServices;'
put "$work/tree/game/menu/chara_menu_fuzz.cpp" '// fuzzes the page reader'
put "$work/tree/game/menu/README.md" '# game/menu' \
  '' \
  'Start at `chara_menu.h` (`CCharaMenu::Open()`, `g_MenuServices.m_pfnOpen`),' \
  'then `game/session/flow_state_table.cpp` and `game/menu/` itself; the' \
  'fuzz target `chara_menu_fuzz` reads pages named `"MENU_PAGE_%02u"` in data.' \
  'Names with alternatives: `CCharaMenu/Page`; a prefix: `g_`.' \
  'The menu of state 40 is not built (its row has no creator).' \
  '' \
  '```' \
  'not_a_file.txt `NotAName` and state 22 not built: code blocks are not read' \
  '```'

# case NAME STATUS PATTERN [EDIT...]: the check over a copy of the tree the
# EDIT commands (run in the copy) changed ends with STATUS and prints a
# line matching PATTERN.
case_() {
  local name=$1 want=$2 pattern=$3 copy="$work/$1" out status
  shift 3
  cp -r "$work/tree" "$copy"
  (cd "$copy" && for edit in "$@"; do eval "$edit"; done)
  out=$(python3 "$check" "$copy" 2>&1)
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

append() { printf '%s\n' "$1" >>game/menu/README.md; }

case_ as_written 0 '^readme_check: 1 READMEs, 0 failures$'
case_ missing_file 1 '^game/menu/README.md:12: no file `chara_page.h`$' \
  "append 'The pages sit in \`chara_page.h\`.'"
case_ missing_path_from_root 1 "^game/menu/README.md:12: no file \`game/menu/gone/\`$" \
  "append 'Not here: \`game/menu/gone/\`.'"
case_ missing_identifier 1 '^game/menu/README.md:12: `CCharaMenu::Close\(\)`: Close in no source$' \
  "append 'Closing: \`CCharaMenu::Close()\`.'"
case_ data_name_unmarked 1 '^game/menu/README.md:12: `MENU_PAGE_01`: MENU_PAGE_01 in no source$' \
  "append 'The first page, \`MENU_PAGE_01\`.'"
case_ not_built_class 1 '^game/menu/README.md:12: says not built but `CCharaMenu` is a class of the sources$' \
  "append 'The character menu (\`CCharaMenu\`) is not built yet.'"
case_ not_built_state 1 '^game/menu/README.md:12: says not built but state 22 has a creator \(CCharaMenuState\)$' \
  "append 'States 40 and 22 are not built.'"
# A row whose id is an enumerator reads its number from the enum.
case_ not_built_state_by_name 1 '^game/menu/README.md:12: says not built but state 26 has a creator \(CShopState\)$' \
  "sed -i 's/^};\$/    {EFlowState::kShop, \"CShopState\", P, false, NewFlowState<CShopState>},\\n};/' game/session/flow_state_table.cpp" \
  "printf 'enum class EFlowState : u32 {\\n  kTitle = 6,\\n  kShop = 26,\\n};\\n' >game/session/flow_state.h" \
  "append 'The shop (state 26) is not built.'"
# The section word the check refuses, kept in a variable so that this
# script's own lines hold no such reference.
S=Part
case_ section_number_in_readme 1 "^game/menu/README.md:12: names a section of the issues' documents \('$S 16.131'\)$" \
  "append 'As $S 16.131 gives it.'"
case_ section_word_in_readme 1 "^game/menu/README.md:12: names a section of the issues' documents \('$S'\)$" \
  "append 'Left empty: no $S gives it.'"
case_ section_in_comment 1 "^game/menu/chara_menu.h:2: names a section of the issues' documents \('${S}s'\)$" \
  "sed -i '2s/.*/\/\/ The character menu, as the ${S}s give it./' game/menu/chara_menu.h"
case_ part_in_code_is_code 0 '0 failures$' \
  "printf 'struct Part { int the; };\nvoid F(const Part& p);\n' >>game/menu/chara_menu.h"
if python3 "$check" "$work/no_tree" >/dev/null 2>&1; [[ $? -ne 2 ]]; then
  echo "FAIL: no_tree: a missing folder is not status 2" >&2
  failures=$((failures + 1))
fi

if [[ $failures -ne 0 ]]; then
  echo "readme_check_test: $failures failed" >&2
  exit 1
fi
echo "readme_check_test: passed"
