#!/usr/bin/env bash
# Builds herd for speed (Release) and prints the benchmarks' figures: a tick with the sheep in
# each state, putImage, and a whole ten-minute game through the runner; then the window's CPU
# use, when its script is there. Extra arguments go to the benchmark program, such as
# --benchmark_filter=tick. Figures only: nothing here passes or fails on speed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-bench -j "$(nproc)" --target herd_bench

echo "Cores: $(nproc)"
build-bench/bench/herd_bench --benchmark_counters_tabular=true "$@"

if [ -x bench/window_cpu.sh ] || [ -f bench/window_cpu.sh ]; then
  echo
  bash bench/window_cpu.sh build-bench
fi
