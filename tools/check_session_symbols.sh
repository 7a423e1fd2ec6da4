#!/usr/bin/env bash
# Keeps the session below the shell at link level as the include check keeps
# it at the source's: fails when the game_session library refers to a symbol
# that only the app library defines (a declaration that reached above it).
#
# usage: check_session_symbols.sh LIBGAME_SESSION LIBAPP
set -euo pipefail
session=${1:?usage: check_session_symbols.sh LIBGAME_SESSION LIBAPP}
app=${2:?usage: check_session_symbols.sh LIBGAME_SESSION LIBAPP}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Strong definitions only: a weak one (an inline function, a template) may
# be the session's own copy too.
nm --defined-only "$app" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | LC_ALL=C sort -u >"$tmp/app"
nm --defined-only "$session" | awk 'NF == 3 { print $3 }' | LC_ALL=C sort -u >"$tmp/own"
nm -u "$session" | awk '$1 == "U" { print $2 }' | LC_ALL=C sort -u >"$tmp/wanted"
LC_ALL=C comm -23 "$tmp/wanted" "$tmp/own" | LC_ALL=C comm -12 - "$tmp/app" >"$tmp/above"
if [ -s "$tmp/above" ]; then
  echo "check_session_symbols: game_session refers to what app defines:" >&2
  c++filt <"$tmp/above" | sed 's/^/  /' >&2
  exit 1
fi
echo "check_session_symbols: game_session refers to nothing app defines"
