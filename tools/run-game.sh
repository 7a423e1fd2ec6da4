#!/usr/bin/env bash
# Sets up, builds and runs the game. Usage: run-game.sh [game folder]
set -euo pipefail
game_dir=$(realpath "${1:-.}")
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
bash tools/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DTALV_WERROR=ON
cmake --build build/release --target talvaren
cd "$game_dir"
exec "$OLDPWD/build/release/app/talvaren"
