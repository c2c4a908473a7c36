#!/usr/bin/env bash
# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors,
# in build-asan, and runs the whole test suite there. Any sanitizer report fails the run: it
# stops the process it comes from, and AddressSanitizer's and LeakSanitizer's reports, also
# from a program that a test runs, are written to build-asan/reports, which must stay empty.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build-asan -DHERD_SANITIZE=ON -DHERD_WERROR=ON > /dev/null
cmake --build build-asan -j "$jobs"

reports=$PWD/build-asan/reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

status=0
# The Windows build's tests (label windows) try Windows programs, which no sanitizer watches.
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE windows || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  for report in "$reports"/*; do
    echo "== $report"
    cat "$report"
  done
  echo "sanitize: sanitizer reports above" >&2
  status=1
fi
exit "$status"
