#!/usr/bin/env bash
# The Windows build stops where its arithmetic would not be the Linux build's: the configure
# step on a flag that changes it, and the compiler on a type or evaluation that differs.
#   exact_flags_test.sh SOURCE_DIR
set -euo pipefail
src=$1
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" > /dev/null || { echo "skipped: no $cxx (scripts/install-deps.sh windows)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# The compiler: the checks in platform/windows/exact_arithmetic.cpp.
check_compile() {
  local want=$1
  shift
  if "$cxx" -std=c++20 -fsyntax-only -ffp-contract=off "$@" "$src/platform/windows/exact_arithmetic.cpp" \
    > "$work/out" 2>&1; then got=builds; else got=stops; fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: the compiler $got with ${*:-no flags}: $(head -3 "$work/out")"
    status=1
  fi
}
check_compile builds
check_compile builds -O2
for flags in -ffast-math -mlong-double-64 -mlong-double-128 -mfpmath=387 "-mfma -ffp-contract=fast"; do
  # shellcheck disable=SC2086
  check_compile stops $flags
done

# The configure step: the flags the build would use.
for flags in -ffast-math -Ofast -ffp-contract=fast -funsafe-math-optimizations; do
  if cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/windows/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$flags" > "$work/out" 2>&1 ||
    ! tr -s " \n" "  " < "$work/out" | grep -q "would not be the Linux one"; then
    echo "FAIL: configuring with $flags did not stop on it: $(grep -m3 -i error "$work/out" || true)"
    status=1
  fi
  rm -rf "$work/build"
done
[ "$status" -eq 0 ] && echo "ok: 2 builds, 5 flag sets stopped by the compiler, 4 by configure"
exit "$status"
