#!/usr/bin/env bash
# Builds the web version into build-web/ (the site in build-web/site/, herd-sim for Node in
# build-web/herd-sim.js) and serves the site on http://127.0.0.1:8000/ (another port with
# PORT=) as a real host would, with gzip and cache headers (scripts/serve_site.py). With --build
# it only builds. Under CI (CI=true) warnings are errors.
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

port=${PORT:-8000}
echo "herd: http://127.0.0.1:$port/"
exec /usr/bin/python3 scripts/serve_site.py build-web/site "$port"
