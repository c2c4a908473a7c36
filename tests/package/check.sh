#!/usr/bin/env bash
# The checks CI runs on the Debian package: its control fields, lintian, the file list the
# install rules promise, then an install on this machine: the desktop's validators on the
# installed files, herd-sim from PATH replaying the reference games, the manual pages, and
# herd started from its desktop entry under Xvfb, ended with Esc. The package is removed
# again whatever happens.
#   tests/package/check.sh build-package/herd_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/../.."

[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: tests/package/check.sh PACKAGE.deb" >&2; exit 2; }
deb=$(realpath "$1")

fail() {
  echo "package check: FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

# What the project says, read from its own files.
version=$(sed -n 's/^project(herd VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
app_id=$(sed -n 's/^set(HERD_APP_ID \([^)]*\))$/\1/p' CMakeLists.txt)
sizes="16 32 48 64 128 256"
[ -n "$version" ] && [ -n "$app_id" ] || fail "no version or application id in CMakeLists.txt"

step "control fields"
[ "$(basename "$deb")" = "herd_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = herd ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section $(dpkg-deb -f "$deb" Section)"
summary() { dpkg-deb -f "$1" Description | sed -n 1p; }
game_summary=$(sed -n 's/^project(herd .* DESCRIPTION "\([^"]*\)".*/\1/p' CMakeLists.txt)
[ "$(summary "$deb")" = "$game_summary" ] || fail "the game's summary: $(summary "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Xlib for the window's X11 close fix, which is built in only when the build found it.
for lib in libsdl2-2.0-0 libpng16-16 libx11-6; do
  grep -q "$lib" <<< "$depends" || fail "no dependency on $lib"
done
! grep -q -- '-dev' <<< "$depends" || fail "a development package among the dependencies"
# The board server's libraries belong to its own package, never to the players'.
for lib in libpq5 libsqlite3 libicu libcpp-httplib libssl; do
  ! grep -q "$lib" <<< "$depends" || fail "the players' package depends on $lib"
done

board_deb="$(dirname "$deb")/herd-board_${version}_$(dpkg --print-architecture).deb"
if [ -f "$board_deb" ]; then
  step "the board server's package"
  [ "$(dpkg-deb -f "$board_deb" Package)" = herd-board ] || fail "board package name"
  # Its summary and description are the server's own, not the game's.
  grep -q "^board server" <<< "$(summary "$board_deb")" ||
    fail "herd-board's summary: $(summary "$board_deb")"
  ! dpkg-deb -f "$board_deb" Description | grep -q "yellow dog" ||
    fail "herd-board's description is the game's"
  board_depends=$(dpkg-deb -f "$board_deb" Depends)
  echo "Depends: $board_depends"
  for lib in libpq5 libsqlite3-0 libcpp-httplib; do
    grep -q "$lib" <<< "$board_depends" || fail "herd-board does not depend on $lib"
  done
  ! grep -q libsdl2 <<< "$board_depends" || fail "herd-board depends on SDL"
  # (grep reads the whole list: -q would stop early and break dpkg-deb's pipe.)
  dpkg-deb -c "$board_deb" | grep '/lib/systemd/system/herd-board.service$' > /dev/null ||
    fail "no systemd unit in herd-board"
  lintian --fail-on error,warning "$board_deb" 2> >(grep -v 'running with root privileges' >&2) ||
    fail "lintian on herd-board"
fi

step "lintian"
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
  fail "lintian"

step "file list"
expected=$(
  {
    echo /usr/games/herd
    echo /usr/bin/herd-sim
    echo "/usr/share/applications/$app_id.desktop"
    echo "/usr/share/metainfo/$app_id.metainfo.xml"
    for s in $sizes; do echo "/usr/share/icons/hicolor/${s}x$s/apps/$app_id.png"; done
    echo /usr/share/man/man6/herd.6.gz
    echo /usr/share/man/man1/herd-sim.1.gz
    for f in README.md LICENSE copyright changelog.gz; do echo "/usr/share/doc/herd/$f"; done
    echo /usr/share/lintian/overrides/herd
  } | sort
)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
diff <(echo "$expected") <(echo "$actual") || fail "file list differs (< promised, > packaged)"

step "install"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if dpkg-query -W -f='${Status}' herd 2>/dev/null | grep -q 'install ok installed'; then
  fail "herd is installed on this machine already; remove it first"
fi
tmp=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  if dpkg-query -W -f='${Status}' herd 2>/dev/null | grep -q 'install ok installed'; then
    echo "== removing the package again"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove --purge -y -qq \
      -o DPkg::Lock::Timeout=600 herd > /dev/null || echo "package check: cannot remove herd" >&2
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

# What apt would add: runtime libraries only.
new=$($sudo apt-get install -s "$deb" | awk '/^Inst / { print $2 }')
echo "Pulled in: $(echo $new)"
! grep -- '-dev$' <<< "$new" || fail "the install pulls in development packages"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$deb" \
  > "$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get install"; }

step "installed files"
desktop=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo's release is not $version"
for s in $sizes; do
  file "/usr/share/icons/hicolor/${s}x$s/apps/$app_id.png" | grep -q "PNG image data, $s x $s" ||
    fail "the ${s}x$s icon is not a $s px PNG"
done

step "herd-sim from PATH"
user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
[ "$(PATH=$user_path command -v herd-sim)" = /usr/bin/herd-sim ] || fail "herd-sim not on PATH"
for script in tests/data/golden/*.herd; do
  (cd "$tmp" && PATH=$user_path herd-sim "$OLDPWD/$script" --trace -) > "$tmp/trace" ||
    true  # the exit code depends on how the game ends; the trace is what is compared
  cmp -s "$tmp/trace" "${script%.herd}.jsonl" || fail "herd-sim $script: not the reference trace"
  echo "$script: the reference trace"
done

step "manual pages"
if [ ! -e /usr/share/man/man6/herd.6.gz ] &&
  grep -qs 'path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  fail "dpkg on this machine leaves manual pages out (path-exclude in /etc/dpkg/dpkg.cfg.d)"
fi
for page in "6 herd" "1 herd-sim"; do
  set -- $page
  text=$(MANPAGER=cat MANWIDTH=80 LC_ALL=C.UTF-8 man "$1" "$2" 2> "$tmp/man.err") ||
    fail "man $1 $2: $(cat "$tmp/man.err")"
  grep -q "^NAME" <<< "$text" && grep -q "herd $version" <<< "$text" ||
    fail "man $1 $2: no NAME section or not version $version"
done
[ "$(man -w herd)" = /usr/share/man/man6/herd.6.gz ] || fail "man herd finds $(man -w herd)"

step "herd from its desktop entry, under Xvfb"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
exec 3> "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset > /dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=":$(head -1 "$tmp/display")"
[ "$display" != ":" ] || fail "Xvfb gave no display"
# A desktop session's environment: the user's PATH, with /usr/games.
env -i HOME="$tmp" PATH=$user_path DISPLAY="$display" sh -c "exec $exec_line" \
  > "$tmp/herd.out" 2>&1 &
game_pid=$!
windows=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --pid "$game_pid") ||
  fail "no window: $(cat "$tmp/herd.out")"
window=$(head -1 <<< "$windows")
class=$(DISPLAY=$display xprop -id "$window" WM_CLASS)
grep -q "\"$wm_class\"" <<< "$class" || fail "the window's $class does not match StartupWMClass=$wm_class"
# The whole of xprop's answer first (some 10 KB): a reader that stops early would end xprop
# with SIGPIPE, and under pipefail that fails the check.
icon=$(DISPLAY=$display xprop -id "$window" _NET_WM_ICON) || fail "xprop cannot read the window's icon"
grep -q 'Icon (64 x 64)' <<< "$icon" || fail "the window has no 64 px icon"
DISPLAY=$display xdotool windowfocus --sync "$window" key Escape
for _ in $(seq 100); do kill -0 "$game_pid" 2> /dev/null || break; sleep 0.1; done
status=0
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || fail "herd exited with $status after Esc: $(cat "$tmp/herd.out")"
echo "herd: window $window, $class, exit 0 after Esc"

echo "package check: all passed"
