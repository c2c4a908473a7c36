#!/usr/bin/env bash
# Installs what is missing, builds herd and starts the game in a window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build > /dev/null
cmake --build build -j "$(nproc)" --target herd
exec build/app/herd
