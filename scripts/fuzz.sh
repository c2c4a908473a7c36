#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for SECONDS (default 60; 0 runs until stopped
# with Ctrl-C), on FUZZ_JOBS processes (default: one per core). New inputs collect in
# build-fuzz/corpus; an input that breaks the game is written to build-fuzz/artifacts and stops
# the run: copy it to tests/stress/inputs/ so that ctest replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUILD_TESTING=OFF -DHERD_WERROR="$werror" > /dev/null
cmake --build build-fuzz -j "$(nproc)" --target herd_play_fuzzer

mkdir -p build-fuzz/corpus build-fuzz/artifacts
options=(-max_len=4096 -len_control=0 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
  -artifact_prefix=build-fuzz/artifacts/)
[ "$seconds" -gt 0 ] && options+=(-max_total_time="$seconds")
jobs="${FUZZ_JOBS:-$(nproc)}"
[ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
# The saved inputs seed the corpus and are replayed first.
exec build-fuzz/fuzz/herd_play_fuzzer "${options[@]}" build-fuzz/corpus tests/stress/inputs
