#!/usr/bin/env bash
# Installs the Debian packages a task needs, if any is missing.
#   scripts/install-deps.sh [GROUP...]
# GROUP is one of the groups below; with none, "test": everything the test suite uses.
set -euo pipefail

# One group a line: its packages, and "@other" for all of another group's.
declare -A groups=(
  # Building and playing herd, and installing it with cmake --install (herd-sim's PNG
  # screens and the icons need libpng; Xlib lets the window keep a closing X error quiet).
  [play]="build-essential cmake pkg-config libsdl2-dev libpng-dev libx11-dev"
  # The whole test suite: GoogleTest and Benchmark, clang for the fuzzer, clang-format, an X
  # server with keys typed into it, its screen read back and a window manager for full screen,
  # the manual and the desktop's validators for the installed files, and the web version's.
  [test]="@play @web @board libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
    xvfb xauth xdotool x11-apps imagemagick python3 openbox
    man-db file desktop-file-utils appstream @cluster @windows"
  # The web version: Debian's emscripten and its JavaScript optimizer's modules, binaryen's
  # wasm-opt to shrink the page's modules once more, esbuild to bundle and minify the page's
  # modules and scripts, brotli for the site's precompressed .br files, Node for herd-sim built
  # for it, and headless Chromium driven by Selenium for the page's tests; npm too, for the
  # page's Lighthouse audit, where Node came without it (below).
  [web]="cmake make python3 emscripten binaryen node-acorn nodejs esbuild brotli chromium
    chromium-driver python3-selenium"
  # herd for Windows (scripts/windows.sh): mingw-w64, its zlib, the tools that fetch and unpack
  # Debian's sources of SDL2 and libpng, icotool for the icon, groff for the manual as text,
  # NSIS for the installer, zip, and wine under an X server for its tests.
  [windows]="@play g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev icoutils groff-base
    nsis zip wine64 xvfb xauth xdotool imagemagick python3"
  # Building the board server, herd-board: HTTP, JSON, SQLite, PostgreSQL's client, ICU for
  # names and OpenSSL for hashes.
  [board-build]="libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libicu-dev
    libssl-dev"
  # Its tests too: PostgreSQL's server, which they start themselves, and sqlite3 for backups.
  [board]="@board-build postgresql-15 python3 sqlite3"
  # The board's benchmark by hand: a load tool too.
  [board-bench]="@board wrk"
  # The board on several hosts (tests/cluster, dist/nginx/), and its benchmark by hand.
  [cluster]="@board nginx libnginx-mod-http-brotli-filter libnginx-mod-http-brotli-static nftables iproute2"
  [cluster-bench]="@cluster @board-bench vde2"
  # Making the .deb and checking it: CPack's dependency list, lintian, the desktop's
  # validators, the manual, and the installed game run under an X server.
  [package]="@play @board-build dpkg-dev file lintian desktop-file-utils appstream man-db
    xvfb xauth xdotool x11-utils"
)

usage() {
  echo "usage: scripts/install-deps.sh [GROUP...]  (groups: ${!groups[*]})" >&2
  exit 2
}

packages=()
add_group() {
  [ -n "${groups[$1]+set}" ] || usage
  local p
  for p in ${groups[$1]}; do
    case "$p" in
      @*) add_group "${p#@}" ;;
      *) packages+=("$p") ;;
    esac
  done
}
[ $# -eq 0 ] && set -- test
for group in "$@"; do add_group "$group"; done
# Debian's Node has npm as a package of its own; another Node's comes with it.
if printf '%s\n' "${packages[@]}" | grep -qx nodejs && ! command -v npm > /dev/null; then
  packages+=(npm)
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}"
