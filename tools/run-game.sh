#!/usr/bin/env bash
# Sets up, builds and runs the game. Usage: run-game.sh [game folder]
# [program options] (the options go to the program, e.g. --online-loopback=...)
# With TALV_PROGRAM set, runs that build of the program instead (no set-up,
# no build).
set -euo pipefail
# The program itself says when the folder is missing or is not a folder.
game_dir=$(realpath -m "${1:-.}")
cd "$(dirname "$0")/.."
program=${TALV_PROGRAM:-}
if [[ -z $program ]]; then
  bash tools/setup-deps.sh
  bash tools/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DTALV_WERROR=ON
  cmake --build build/release --target talvaren
  program=$PWD/build/release/app/talvaren
fi
exec "$program" "$game_dir" "${@:2}"
