#!/usr/bin/env bash
# What herd costs in a window: a 20-second game under Xvfb in a 1280 x 960 window, the dog
# driven around with xdotool so that sheep flee and walk. Prints herd's CPU use (user+system
# over wall time, % of one core), its peak resident memory and the time from launch to the
# first frame shown; beside them, measured at the same time on the same server, two floors:
# what a bare wait at the clock's pace costs, and what the least X client that is played and
# shows a change at each clock step costs (the bare wait, reading the same key presses as herd,
# and one small put and a flush each step). No program that wakes and draws at each step can
# go under the second; in a virtual machine it can be a good share of the target, or above it.
# Prints figures only; it fails only when it cannot measure.
#
#   bench/window_cpu.sh [BUILD_DIR [HERD_OPTION...]]     (default: build)
#
# Options after the build folder go to herd: `bench/window_cpu.sh build --record FILE` measures
# a game that is recorded.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
seconds=20

cmake -S . -B "$build" > /dev/null
cmake --build "$build" -j "$(nproc)" --target herd herd-x11-probe > /dev/null
herd=$build/app/herd
probe=$build/tests/e2e/herd-x11-probe

now() { awk '{print $1}' /proc/uptime; }
# True while the clock is more than MARGIN seconds before END.
before() { awk -v end="$1" -v margin="$2" -v t="$(now)" 'BEGIN {exit !(t < end - margin)}'; }

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# 1600 x 1200 makes the window open at scale 2: 1280 x 960.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -br -noreset > /dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

launched=$(now)
"$probe" launch "$work/first.ppm" 15 -- "$herd" "$@" > "$work/probe" 2> "$work/stderr" &
game_pid=$!
for _ in $(seq 300); do grep -q first_frame_ms "$work/probe" 2> /dev/null && break; sleep 0.05; done
line=$(cat "$work/probe")
[ -n "$line" ] || { echo "herd showed no window: $(cat "$work/stderr")" >&2; exit 1; }
eval "$(echo "$line" | tr ' ' '\n' | sed 's/^/probe_/')"
pid=$probe_pid
cpu_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{ns += $1} END {print ns}'; }
# Each voluntary switch of the main thread is a wait that slept: about one a clock step.
wakes() { awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$pid"/task/"$pid"/status; }
startup_ns=$(cpu_ns)
startup_wakes=$(wakes)
started=$(now)
pace_seconds=$(awk -v a="$launched" -v s="$seconds" -v t="$started" 'BEGIN {print a + s - t - 0.5}')
"$probe" pace "$pace_seconds" 18.2 > "$work/pace" &
pace_pid=$!
"$probe" pace-draw "$pace_seconds" 18.2 "$probe_window" > "$work/pace-draw" &
pace_draw_pid=$!

xdotool windowfocus --sync "$probe_window"
# Round and round a square, two pixels a tick on each side, stopping at each corner.
legs=(L K J I)
leg=0
end=$(awk -v a="$launched" -v s="$seconds" 'BEGIN {print a + s}')
while before "$end" 2.6; do
  k=${legs[leg % 4]}
  xdotool key --delay 30 space "$k" "$k" "$k" "$k"
  leg=$((leg + 1))
  sleep 2.5
done
while before "$end" 0; do sleep 0.05; done

# CPU time of all of herd's threads, to the nanosecond.
end_ns=$(cpu_ns)
end_wakes=$(wakes)
ended=$(now)
cpu=$(awk -v ns="$end_ns" 'BEGIN {printf "%.4f", ns / 1e9}')
wall=$(awk -v a="$launched" -v b="$ended" 'BEGIN {printf "%.3f", b - a}')
play=$(awk -v a="$started" -v b="$ended" -v s="$startup_ns" -v e="$end_ns" \
  'BEGIN {printf "%.2f", (e - s) / 1e7 / (b - a)}')
startup_ms=$(awk -v s="$startup_ns" 'BEGIN {printf "%.0f", s / 1e6}')
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
wake_rate=$(awk -v a="$started" -v b="$ended" -v s="$startup_wakes" -v e="$end_wakes" \
  'BEGIN {printf "%.1f", (e - s) / (b - a)}')

xdotool key Escape
wait "$game_pid" || true
game_pid=""
wait "$pace_pid" "$pace_draw_pid" || true
pace=$(sed -n 's/^pace_cpu_percent=//p' "$work/pace")
pace_draw=$(sed -n 's/^pace_draw_cpu_percent=//p' "$work/pace-draw")

awk -v w="$probe_width" -v h="$probe_height" -v wall="$wall" -v cpu="$cpu" -v hwm="$hwm" \
  -v first="$probe_first_frame_ms" -v startup="$startup_ms" -v play="$play" \
  -v wake_rate="$wake_rate" -v pace="${pace:-?}" -v pace_draw="${pace_draw:-?}" 'BEGIN {
    printf "window          %dx%d (scale %d), %.1f s of play\n", w, h, w / 640, wall
    printf "CPU             %.2f%% of one core (%.3f s user+system)\n", 100 * cpu / wall, cpu
    printf "                of which start-up %d ms; after the first frame %.2f%%   target <= 0.3%%\n", \
      startup, play
    printf "wake-ups        %.1f a second (the clock steps 18.2 a second)\n", wake_rate
    printf "bare wait       %s%% of one core for waking 18.2 times a second alone, here and now\n", \
      pace
    printf "least X client  %s%% of one core for reading the same keys and putting a block each step\n", \
      pace_draw
    printf "peak RSS        %.1f MB                                   target < 20 MB\n", hwm / 1024
    printf "first frame     %.0f ms after launch                       target < 150 ms\n", first
  }'
