#!/usr/bin/env bash
# The board on several hosts, by hand (never in CI), as root: builds for speed and runs
# bench/cluster_bench.py on the cluster tests' topology with 20 ms between the servers and the
# databases. SECONDS_EACH=S sets each figure's time (default 10), SOAK=SECONDS the memory
# flood's (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test cluster-bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON > /dev/null
cmake --build build-bench -j "$(nproc)" --target herd-board herd-sim herd-autopilot-script
/usr/bin/python3 bench/cluster_bench.py build-bench --seconds "${SECONDS_EACH:-10}" \
  --soak "${SOAK:-600}"
