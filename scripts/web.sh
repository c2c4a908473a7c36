#!/usr/bin/env bash
# Builds the web version into build-web/ (the site in build-web/site/, herd-sim for Node in
# build-web/herd-sim.js) and serves the site on http://127.0.0.1:8000/ (another port with
# PORT=) as a real host would, with gzip and cache headers (scripts/serve_site.py), together
# with the board: herd-board (built in build/) on SQLite (build/herd-board.db, or BOARD_DB=),
# on a loopback port of its own (BOARD_PORT=, 8081 by default), which the site's server
# passes the page's requests under /api/ on to. With --build it only builds the site. Under CI
# (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
case "${1:-}" in
  --build) build_only=true ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build]" >&2; exit 2 ;;
esac

scripts/install-deps.sh web

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
# Debian's emscripten runs its JavaScript optimizer under node, which must find Debian's acorn
# even when another node stands first on PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DHERD_WERROR="$werror" > /dev/null
cmake --build build-web -j "$(nproc)"
$build_only && exit 0

# The board: its libraries, then herd-board in the native build.
scripts/install-deps.sh board
cmake -S . -B build -DHERD_WERROR="$werror" > /dev/null
cmake --build build -j "$(nproc)" --target herd-board

port=${PORT:-8000}
board_port=${BOARD_PORT:-8081}
build/herd-board serve --listen "127.0.0.1:$board_port" --database "${BOARD_DB:-build/herd-board.db}" &
board_pid=$!
trap 'kill "$board_pid" 2>/dev/null; wait "$board_pid" 2>/dev/null' EXIT
trap 'exit 130' INT TERM
echo "herd: http://127.0.0.1:$port/ (the board: herd-board on 127.0.0.1:$board_port under /api/)"
/usr/bin/python3 scripts/serve_site.py build-web/site "$port" --board "http://127.0.0.1:$board_port"
