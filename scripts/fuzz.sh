#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them for SECONDS in all (default 60, shared out
# among them, one after the other; 0 runs them all at once until stopped with Ctrl-C), on
# FUZZ_JOBS processes (default: one per core). Its last line says what ran and names the failing
# inputs the run found, if any.
#  - herd_play_fuzzer plays whole sessions under the invariants checker. New inputs collect in
#    build-fuzz/corpus; an input that breaks the game is written to build-fuzz/artifacts and
#    stops the run: copy it to tests/stress/inputs/ so that ctest replays it from then on.
#  - herd_replay_fuzzer reads any bytes as a script or replay, and plays, records and plays again
#    every good one: for half its time with the game cut at a minute, for the other half as long
#    as the script says (HERD_FUZZ_LONG_GAMES: days, its polls bounded instead). Its corpus is
#    build-fuzz/replay-corpus, seeded with the reference games and the replays of
#    tests/data/replays/; its failures land in build-fuzz/artifacts/replay-* (replay-long-* for
#    the long games: run the fuzzer on one with HERD_FUZZ_LONG_GAMES=1 to see it again).
#  - herd_board_fuzzer (where the board server's libraries are found) sends any bytes as a request
#    to the board's handler on an SQLite store: every answer must be one, and every fault one line
#    of JSON. Corpus build-fuzz/board-corpus; failures in build-fuzz/artifacts/board-*.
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
board=false
# (The whole list is read: grep -q would stop early and break the pipe, and the pipeline with it.)
if cmake --build build-fuzz --target help | grep herd_board_fuzzer > /dev/null; then
  cmake --build build-fuzz -j "$(nproc)" --target herd_board_fuzzer
  board=true
  mkdir -p build-fuzz/board-corpus build-fuzz/board-seeds
  # One request of each kind: method byte, path, query, body.
  printf '\001/api/runs\n\n{"board":"open","name":"Ann","player":"abcdefghijklmnopq","replay":"start 1\\npoll 0.1\\nat 1 ~\\n"}' \
    > build-fuzz/board-seeds/post
  printf '\000/api/boards/open\nlimit=5&after=10-3\n' > build-fuzz/board-seeds/board
  printf '\000/api/boards/daily-2026-12-24/around/1\ncount=2\n' > build-fuzz/board-seeds/around
  printf '\000/api/runs/1/replay\n\n' > build-fuzz/board-seeds/replay
  printf '\000/api/daily\n\n' > build-fuzz/board-seeds/daily
fi

mkdir -p build-fuzz/corpus build-fuzz/replay-corpus build-fuzz/replay-seeds build-fuzz/artifacts
cp tests/data/golden/*.herd tests/data/replays/* build-fuzz/replay-seeds/
jobs="${FUZZ_JOBS:-$(nproc)}"
if [ "$seconds" -eq 0 ] && [ "$jobs" -gt 1 ]; then
  jobs=$(((jobs + 3) / 4))  # all of them run at once
fi

# The closing line, however the run ends (a fuzzer's failure, Ctrl-C or the time up): what ran,
# and what this run found, by the artifacts written since it began: failing inputs (crash-,
# leak-, timeout-, oom-), and apart from them inputs slower than libFuzzer's 10 s report
# (slow-unit-), which fail nothing but may show a fuzzer's unbounded work, or a busy machine.
ran=()
started=$(mktemp)
finish() {
  local status=$? found failing slow what="nothing"
  found=$(find build-fuzz/artifacts -type f -newer "$started" | sort)
  rm -f "$started"
  failing=$(grep -v -- 'slow-unit-' <<< "$found" || true)
  slow=$(grep -- 'slow-unit-' <<< "$found" || true)
  [ ${#ran[@]} -gt 0 ] && what=$(IFS=,; echo "${ran[*]}" | sed 's/,/, /g')
  local line="fuzz.sh: ran $what; found"
  if [ -n "$failing" ]; then
    line+=" $(wc -l <<< "$failing") failing input(s): $(echo $failing)"
  else
    line+=" no failing input"
  fi
  [ -n "$slow" ] && line+="; $(wc -l <<< "$slow") slow input(s): $(echo $slow)"
  echo "$line (exit $status)" >&2
}
trap finish EXIT

# fuzz NAME SECONDS MAX_LEN PREFIX CORPUS... : one fuzzer's run.
fuzz() {
  local name="$1" time="$2" max_len="$3" prefix="$4"
  shift 4
  # (In the background, at once, the list is the caller's to keep.)
  [ "$time" -gt 0 ] && ran+=("$name${HERD_FUZZ_LONG_GAMES:+ (long games)} ${time} s")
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
request=(herd_board_fuzzer 8192 board- build-fuzz/board-corpus build-fuzz/board-seeds)
if [ "$seconds" -eq 0 ]; then
  fuzz "${play[0]}" 0 "${play[@]:1}" &
  fuzz "${replay[0]}" 0 "${replay[@]:1}" &
  HERD_FUZZ_LONG_GAMES=1 fuzz "${long[0]}" 0 "${long[@]:1}" &
  running=3
  ran=("${play[0]}" "${replay[0]}" "${long[0]} (long games)")
  if $board; then
    fuzz "${request[0]}" 0 "${request[@]:1}" &
    running=4
    ran+=("${request[0]}")
  fi
  ran[-1]+=" at once until stopped"
  status=0
  for _ in $(seq "$running"); do wait -n || status=$?; done
  exit "$status"
fi
# The time is shared: a half each for the game's two, or a third each with the board's.
parts=2
$board && parts=3
first=$((seconds / parts))
[ "$first" -eq 0 ] && first=1
fuzz "${play[0]}" "$first" "${play[@]:1}"
# The replay fuzzer's share goes half to games cut at a minute, half to long ones.
share=$first
$board || share=$((seconds - first > 0 ? seconds - first : 1))
fuzz "${replay[0]}" "$(((share + 1) / 2))" "${replay[@]:1}"
HERD_FUZZ_LONG_GAMES=1 fuzz "${long[0]}" "$((share / 2 > 0 ? share / 2 : 1))" "${long[@]:1}"
if $board; then
  fuzz "${request[0]}" "$((seconds - 2 * first > 0 ? seconds - 2 * first : 1))" "${request[@]:1}"
fi
