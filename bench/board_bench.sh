#!/usr/bin/env bash
# The board server's benchmark, by hand (never in CI): builds for speed, prints the
# verifications a second per core for a penned replay of about a minute, then the HTTP figures
# on SQLite and PostgreSQL (bench/board_bench.py). SOAK=SECONDS shortens the memory soak
# (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test board-bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON > /dev/null
cmake --build build-bench -j "$(nproc)" --target herd_board_verify_bench herd-board herd-sim \
  herd-autopilot-script
replay=$(mktemp --suffix=.herd)
trap 'rm -f "$replay"' EXIT
build-bench/bench/herd_board_verify_bench "$replay"
/usr/bin/python3 bench/board_bench.py build-bench "$replay" --soak "${SOAK:-600}"
