#!/usr/bin/env bash
# Installs what building and playing need, builds herd and starts the game in a window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh play
# A player's first build leaves the tests out, and with them every tool only they need; a
# build folder made before keeps its own settings.
options=()
[ -f build/CMakeCache.txt ] || options+=(-DBUILD_TESTING=OFF)
cmake -S . -B build "${options[@]}" > /dev/null
cmake --build build -j "$(nproc)" --target herd
exec build/app/herd
