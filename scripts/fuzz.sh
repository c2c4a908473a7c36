#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them for SECONDS in all (default 60, half each,
# one after the other; 0 runs both at once until stopped with Ctrl-C), on FUZZ_JOBS processes
# (default: one per core).
#  - herd_play_fuzzer plays whole sessions under the invariants checker. New inputs collect in
#    build-fuzz/corpus; an input that breaks the game is written to build-fuzz/artifacts and
#    stops the run: copy it to tests/stress/inputs/ so that ctest replays it from then on.
#  - herd_replay_fuzzer reads any bytes as a script or replay, and plays, records and plays again
#    every good one: for half its time with the game cut at a minute, for the other half as long
#    as the script says (HERD_FUZZ_LONG_GAMES: days, its polls bounded instead). Its corpus is
#    build-fuzz/replay-corpus, seeded with the reference games and the replays of
#    tests/data/replays/; its failures land in build-fuzz/artifacts/replay-* (replay-long-* for
#    the long games: run the fuzzer on one with HERD_FUZZ_LONG_GAMES=1 to see it again).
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
cmake --build build-fuzz -j "$(nproc)" --target herd_play_fuzzer herd_replay_fuzzer

mkdir -p build-fuzz/corpus build-fuzz/replay-corpus build-fuzz/replay-seeds build-fuzz/artifacts
cp tests/data/golden/*.herd tests/data/replays/* build-fuzz/replay-seeds/
jobs="${FUZZ_JOBS:-$(nproc)}"
if [ "$seconds" -eq 0 ] && [ "$jobs" -gt 1 ]; then
  jobs=$(((jobs + 2) / 3))  # all three run at once
fi

# fuzz NAME SECONDS MAX_LEN PREFIX CORPUS... : one fuzzer's run.
fuzz() {
  local name="$1" time="$2" max_len="$3" prefix="$4"
  shift 4
  local options=(-max_len="$max_len" -len_control=0 -timeout=20 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$prefix")
  [ "$time" -gt 0 ] && options+=(-max_total_time="$time")
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  echo "== $name" >&2
  "build-fuzz/fuzz/$name" "${options[@]}" "$@"
}

# The saved inputs seed the play fuzzer's corpus and are replayed first.
play=(herd_play_fuzzer 4096 "" build-fuzz/corpus tests/stress/inputs)
replay=(herd_replay_fuzzer 32768 replay- build-fuzz/replay-corpus build-fuzz/replay-seeds)
long=(herd_replay_fuzzer 32768 replay-long- build-fuzz/replay-corpus build-fuzz/replay-seeds)
if [ "$seconds" -eq 0 ]; then
  fuzz "${play[0]}" 0 "${play[@]:1}" &
  fuzz "${replay[0]}" 0 "${replay[@]:1}" &
  HERD_FUZZ_LONG_GAMES=1 fuzz "${long[0]}" 0 "${long[@]:1}" &
  status=0
  wait -n || status=$?
  wait -n || status=$?
  wait -n || status=$?
  exit "$status"
fi
first=$((seconds / 2))
[ "$first" -eq 0 ] && first=1
rest=$((seconds - first > 0 ? seconds - first : 1))
fuzz "${play[0]}" "$first" "${play[@]:1}"
fuzz "${replay[0]}" "$(((rest + 1) / 2))" "${replay[@]:1}"
HERD_FUZZ_LONG_GAMES=1 fuzz "${long[0]}" "$((rest / 2 > 0 ? rest / 2 : 1))" "${long[@]:1}"
