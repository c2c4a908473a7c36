#!/usr/bin/env bash
# Two packages made from the same sources must be the same bytes. When they are not, says
# where they differ: the archive's members, the file list with its dates and modes, or the
# files' checksums.
#   tests/package/same_bytes.sh FIRST.deb SECOND.deb WHAT_MADE_THE_SECOND
set -euo pipefail

[ $# -eq 3 ] && [ -f "$1" ] && [ -f "$2" ] ||
  { echo "usage: tests/package/same_bytes.sh FIRST.deb SECOND.deb WHAT" >&2; exit 2; }
first=$1
second=$2
what=$3

if cmp -s "$first" "$second"; then
  echo "the same bytes after $what ($(stat -c %s "$first") bytes)"
  exit 0
fi

echo "package check: FAIL: $what made other bytes" >&2
members() { ar tv "$1" | awk '{ $1 = ""; print }'; }
md5sums() { dpkg-deb --ctrl-tarfile "$1" | tar -xO ./md5sums; }
diff <(members "$first") <(members "$second") >&2 || true
diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") >&2 || true
diff <(md5sums "$first") <(md5sums "$second") >&2 || true
exit 1
