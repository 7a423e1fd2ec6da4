#!/usr/bin/env bash
# configure.sh <build dir> [cmake args...]: configures once, then leaves it to ninja.
set -euo pipefail
dir=$1; shift
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
fi
