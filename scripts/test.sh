#!/usr/bin/env bash
# Builds herd and its web version and runs every test. Under CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
jobs=$(nproc)

# The tests are on even in a build folder that scripts/play.sh made first.
cmake -S . -B build -DBUILD_TESTING=ON -DHERD_WERROR="$werror" > /dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE "web|windows"

# The web version: its build, then herd-sim on Node and the page in headless Chromium.
scripts/web.sh --build
ctest --test-dir build --output-on-failure -L web

# The Windows version: its cross build (SDL2 and libpng built once, kept in build-windows/deps),
# then herd-sim.exe, herd.exe and the installer under wine.
scripts/windows.sh
ctest --test-dir build --output-on-failure -j "$jobs" -L windows
