#!/usr/bin/env bash
# Builds herd and runs every test. Under CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
jobs=$(nproc)

# The tests are on even in a build folder that scripts/play.sh made first.
cmake -S . -B build -DBUILD_TESTING=ON -DHERD_WERROR="$werror" > /dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
