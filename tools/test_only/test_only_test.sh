#!/usr/bin/env bash
# The check against code only tests reach, on a small program of its own: a
# library with a function the program calls, one only a test calls, and one
# the program reaches through a table of pointers and one through a virtual
# call.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check="$here/test_only.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/lib" "$tmp/src/exe"
cat >"$tmp/src/lib/lib.h" <<'SRC'
int Used(int x);
int OnlyTested(int x);
int Tabled(int x);
struct IShape { virtual ~IShape(); virtual int Area() const = 0; };
struct CSquare final : IShape { int Area() const override; };
IShape* MakeSquare();
extern int (*const kTable[1])(int);
SRC
cat >"$tmp/src/lib/lib.cpp" <<'SRC'
#include "lib.h"
int Used(int x) { return x + 1; }
int OnlyTested(int x) { return x * 3; }
int Tabled(int x) { return x - 2; }
IShape::~IShape() {}
int CSquare::Area() const { return 4; }
IShape* MakeSquare() { return new CSquare; }
int (*const kTable[1])(int) = {&Tabled};
SRC
cat >"$tmp/src/exe/main.cpp" <<'SRC'
#include "../lib/lib.h"
int main(int argc, char**) {
  IShape* s = MakeSquare();
  const int r = Used(argc) + kTable[0](argc) + s->Area();
  delete s;
  return r == 0;
}
SRC
cat >"$tmp/src/lib/lib_test.cpp" <<'SRC'
#include "lib.h"
int main() { return OnlyTested(1) == 3 ? 0 : 1; }
SRC
cxx=${CXX:-c++}
"$cxx" -O0 -c "$tmp/src/lib/lib.cpp" -o "$tmp/lib.o"
ar rcs "$tmp/liblib.a" "$tmp/lib.o"
"$cxx" -O0 "$tmp/src/exe/main.cpp" "$tmp/liblib.a" -o "$tmp/program"
echo "$tmp/liblib.a" >"$tmp/libs.txt"

got=$(python3 "$check" list "$tmp/program" "$tmp/libs.txt" "$tmp/src")
[[ "$got" == $'lib/lib.cpp\tOnlyTested(int)' ]] || { echo "found:"; echo "$got"; exit 1; }

: >"$tmp/allow.txt"
if python3 "$check" check "$tmp/program" "$tmp/libs.txt" "$tmp/src" "$tmp/allow.txt" >"$tmp/out" 2>&1; then
  echo "the check passed with a function only a test calls"; exit 1
fi
grep -q '^OnlyTested(int) (lib/lib.cpp): only tests or fuzz targets can reach it' "$tmp/out" || { cat "$tmp/out"; exit 1; }

printf '[the test pins it]\nOnlyTested(int)\n' >"$tmp/allow.txt"
python3 "$check" check "$tmp/program" "$tmp/libs.txt" "$tmp/src" "$tmp/allow.txt" >/dev/null 2>&1

# An entry the program reaches now fails: the list only shrinks.
printf '[the test pins it]\nOnlyTested(int)\nUsed(int)\n' >"$tmp/allow.txt"
if python3 "$check" check "$tmp/program" "$tmp/libs.txt" "$tmp/src" "$tmp/allow.txt" >"$tmp/out" 2>&1; then
  echo "the check passed with a stale entry"; exit 1
fi
grep -q "'Used(int)' is reached by the program now" "$tmp/out" || { cat "$tmp/out"; exit 1; }
# So does an entry without a reason.
printf 'OnlyTested(int)\n' >"$tmp/allow.txt"
if python3 "$check" check "$tmp/program" "$tmp/libs.txt" "$tmp/src" "$tmp/allow.txt" >/dev/null 2>&1; then
  echo "the check passed with an entry without a reason"; exit 1
fi
echo "test-only check: ok"
