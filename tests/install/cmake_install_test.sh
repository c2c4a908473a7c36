#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the files the install rules promise, in the GNU
# directories, and no others; the desktop entry and metainfo pass their validators; the
# icons are PNGs of their sizes; the desktop entry starts what was installed.
#   cmake_install_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
app_id=$2
sizes="16 32 48 64 128 256"

fail() {
  echo "FAIL: $*"
  exit 1
}

. "$(dirname "$0")/../temp_folder.sh"
prefix=$(mktemp -d)
cmake --install "$build" --prefix "$prefix" > /dev/null || fail "cmake --install"

expected=$(
  {
    echo bin/herd
    echo bin/herd-sim
    echo "share/applications/$app_id.desktop"
    echo "share/metainfo/$app_id.metainfo.xml"
    for s in $sizes; do echo "share/icons/hicolor/${s}x$s/apps/$app_id.png"; done
    echo share/man/man6/herd.6
    echo share/man/man1/herd-sim.1
    echo share/doc/herd/README.md
    echo share/doc/herd/LICENSE
    # The board server, where its libraries were found.
    if [ -x "$build/herd-board" ]; then
      echo bin/herd-board
      echo share/man/man1/herd-board.1
      echo lib/systemd/system/herd-board.service
    fi
  } | sort
)
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
diff <(echo "$expected") <(echo "$actual") || fail "installed files differ (< promised, > installed)"

desktop=$prefix/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" > /dev/null ||
  fail "appstreamcli validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml")"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"
grep -qx "Exec=herd" "$desktop" || fail "the desktop entry does not start herd"
[ -x "$prefix/bin/herd" ] || fail "herd is not executable"
if [ -x "$build/herd-board" ]; then
  # The unit runs the program installed beside it, and the page names the unit installed.
  unit=$prefix/lib/systemd/system/herd-board.service
  grep -q "^ExecStart=$prefix/bin/herd-board serve " "$unit" ||
    fail "the installed unit runs $(grep '^ExecStart=' "$unit")"
  sed 's/\\-/-/g' "$prefix/share/man/man1/herd-board.1" | grep -qx "\.B $unit" ||
    fail "herd-board(1) does not name $unit"
fi
for s in $sizes; do
  file "$prefix/share/icons/hicolor/${s}x$s/apps/$app_id.png" | grep -q "PNG image data, $s x $s" ||
    fail "the ${s}x$s icon is not a $s px PNG"
done
echo ok
