#!/usr/bin/env bash
# The package's programs were compiled with the distribution's optimisation level, not one of
# CMake's build types laid over it, and kept the game's exact arithmetic. Read from the compiler's
# own record in each unit's debug information (GCC writes its options there), so the binaries
# are the ones from the build folder, before CPack strips them.
#   tests/package/build_flags.sh BINARY...
set -euo pipefail

fail() {
  echo "package check: FAIL: $*" >&2
  exit 1
}
[ $# -ge 1 ] || { echo "usage: tests/package/build_flags.sh BINARY..." >&2; exit 2; }

# The last -O option wins, in dpkg's flags as on a compiler's command line.
last_level() { grep -oE '(^| )-O[^ ]*' | tail -1 | tr -d ' '; }
wanted=$(dpkg-buildflags --get CXXFLAGS | last_level)
[ -n "$wanted" ] || fail "dpkg-buildflags gives no optimisation level"

for binary in "$@"; do
  [ -f "$binary" ] || fail "no $binary"
  producers=$(readelf --string-dump=.debug_str "$binary" 2> /dev/null |
    sed -n 's/^ *\[ *[0-9a-f]*\]  \(GNU C++.*\)$/\1/p' | sort -u)
  [ -n "$producers" ] || fail "$binary holds no compiler record (built without -g?)"
  while IFS= read -r producer; do
    level=$(last_level <<< "$producer")
    [ "$level" = "$wanted" ] || fail "$binary: a unit built with $level, not $wanted: $producer"
    grep -q -- '-ffp-contract=off' <<< "$producer" ||
      fail "$binary: a unit built without -ffp-contract=off: $producer"
  done <<< "$producers"
  echo "$binary: $(wc -l <<< "$producers") compiler record(s), all $wanted"
done
