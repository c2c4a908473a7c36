#!/usr/bin/env bash
# Builds herd and plays the demo script through herd-sim, writing the final screen to demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh play
cmake -S . -B build > /dev/null
cmake --build build -j "$(nproc)" --target herd-sim
build/herd-sim docs/demo.herd --screen demo.png
echo "Final screen written to demo.png"
