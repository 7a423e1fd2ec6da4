#!/usr/bin/env bash
# Keeps the program's folders in one direction: fails when the #include lines
# of its code form a cycle between folders, when code outside app/
# includes app/ (only the composition root knows every subsystem), or when
# code outside app/ includes game/session/ (the game's top layer, which only
# the shell starts).
#
# Folders are those of TALV_FOLDERS in the top CMakeLists.txt; a file belongs
# to the deepest listed folder containing it. Every source and header is
# read but tests (*_test.cpp, *_mt_test.cpp), fuzz targets (*_fuzz.cpp) and
# test support (see is_test).
#
# usage: check_includes.sh [--edges] [ROOT]
# (--edges lists the folder graph: includes per edge, and one of them)
set -euo pipefail
edges=0
if [ "${1:-}" = "--edges" ]; then
  edges=1
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

[ -f CMakeLists.txt ] || { echo "check_includes: no CMakeLists.txt in $root" >&2; exit 2; }
awk -v show_edges="$edges" '
function dirname(p) { return sub(/\/[^\/]*$/, "", p) ? p : "" }
function normalize(p,   parts, n, i, out, k, stack) {
  n = split(p, parts, "/")
  k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == "..") { if (k > 0) k--; continue }
    stack[++k] = parts[i]
  }
  out = ""
  for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") stack[i]
  return out
}
function folder_of(p,   i, best) {
  best = ""
  for (i = 1; i <= nfolders; i++)
    if (index(p, folder[i] "/") == 1 && length(folder[i]) > length(best)) best = folder[i]
  return best
}
# Tests, fuzz targets and test support, told by the name
# (x_test_support.h, x_fakes.h, x_fixture.h, x_testing.h, testing.h, a
# file with "_test_" or "fake" in its name, test_x.h, x_fuzz_support.h)
# or its folder (testing/, tools/fixtures/).
function is_test(p,   name) {
  if (p ~ /(^|\/)testing\// || p ~ /^tools\/fixtures\//) return 1
  name = p; sub(/.*\//, "", name)
  return name ~ /_(test|mt_test|fuzz)\.cpp$/ || name ~ /_test_|_fuzz_support\.|_fixture|fake|^test_|(^|_)testing\./
}
# The folder list: set(TALV_FOLDERS ...) up to its closing parenthesis.
/^set\(TALV_FOLDERS/ { listing = 1; sub(/^set\(TALV_FOLDERS/, "") }
listing {
  sub(/#.*/, "")
  if (sub(/\).*/, "")) listing = 0
  n = split($0, words, " ")
  for (i = 1; i <= n; i++) folder[++nfolders] = words[i]
}
END {
  if (!nfolders) { print "check_includes: no TALV_FOLDERS in CMakeLists.txt" > "/dev/stderr"; exit 2 }
  tops = ""
  for (i = 1; i <= nfolders; i++) {
    top = folder[i]; sub(/\/.*/, "", top)
    if (!(top in seen)) { seen[top] = 1; tops = tops " " top }
  }
  finder = "find" tops " -type f \\( -name \"*.h\" -o -name \"*.hpp\" -o -name \"*.inl\" -o -name \"*.c\"" \
           " -o -name \"*.cpp\" \\) 2>/dev/null | LC_ALL=C sort"
  while ((finder | getline path) > 0) { exists[path] = 1; file[++nfile] = path }
  close(finder)
  # Includes of files in the tree: from the top, else beside the includer.
  for (i = 1; i <= nfile; i++) {
    f = file[i]
    if (is_test(f)) continue
    ln = 0
    while ((getline text < f) > 0) {
      ln++
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/ || !match(text, /["<][^">]+[">]/)) continue
      t = substr(text, RSTART + 1, RLENGTH - 2)
      if (t in exists) r = t
      else {
        r = normalize(dirname(f) "/" t)
        if (!(r in exists)) continue
      }
      n = ++ninc[f]
      inc[f, n] = r
      incline[f, n] = ln
    }
    close(f)
  }
  bad = 0
  for (i = 1; i <= nfile; i++) {
    f = file[i]
    from = folder_of(f)
    if (from == "") continue
    for (j = 1; j <= ninc[f]; j++) {
      to = folder_of(inc[f, j])
      if (to == "" || to == from) continue
      if (to == "app") {
        printf "%s:%s: includes %s: only app/ includes app/\n", f, incline[f, j], inc[f, j]
        bad = 1
      }
      # The session is the top of the game: only the shell above it starts it.
      if (to == "game/session" && from != "app") {
        printf "%s:%s: includes %s: only app/ includes game/session/\n", f, incline[f, j], inc[f, j]
        bad = 1
      }
      if (!((from, to) in edge)) example[from, to] = f ":" incline[f, j] " -> " inc[f, j]
      edge[from, to]++
      isnode[from] = isnode[to] = 1
      reach[from, to] = 1
    }
  }
  # Folders in their listed order, so reports read top-down.
  nnode = 0
  for (i = 1; i <= nfolders; i++)
    if (folder[i] in isnode) node[++nnode] = folder[i]
  for (k = 1; k <= nnode; k++)
    for (a = 1; a <= nnode; a++)
      if ((node[a], node[k]) in reach)
        for (b = 1; b <= nnode; b++)
          if ((node[k], node[b]) in reach) reach[node[a], node[b]] = 1
  if (show_edges)
    for (a = 1; a <= nnode; a++)
      for (b = 1; b <= nnode; b++)
        if ((node[a], node[b]) in edge)
          printf "%s -> %s (%d, e.g. %s)\n", node[a], node[b], edge[node[a], node[b]], example[node[a], node[b]]
  for (a = 1; a <= nnode; a++) {
    if (node[a] in grouped || !((node[a], node[a]) in reach)) continue
    set = ""
    for (b = 1; b <= nnode; b++)
      if (b == a || (((node[a], node[b]) in reach) && ((node[b], node[a]) in reach))) {
        grouped[node[b]] = 1
        set = set " " node[b]
        member[node[b]] = a
      }
    printf "include cycle between folders:%s\n", set
    for (b = 1; b <= nnode; b++)
      for (c = 1; c <= nnode; c++)
        if (member[node[b]] == a && member[node[c]] == a && ((node[b], node[c]) in edge))
          printf "  %s -> %s (%d, e.g. %s)\n", node[b], node[c], edge[node[b], node[c]], example[node[b], node[c]]
    bad = 1
  }
  exit bad
}' CMakeLists.txt
