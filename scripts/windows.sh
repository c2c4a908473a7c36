#!/usr/bin/env bash
# Builds herd for Windows on Debian: herd.exe and herd-sim.exe cross-built with mingw-w64,
# linked statically with SDL2 and libpng built from Debian's own source packages, then the
# installer and the portable zip. Installs what is missing first (scripts/install-deps.sh
# windows).
#   scripts/windows.sh [--check-reproducible]
# Writes build-windows/herd-VERSION-windows-x64-setup.exe and herd-VERSION-windows-x64.zip
# (BUILD_DIR= names another folder). The sources and builds of SDL2 and libpng are kept in
# BUILD_DIR/deps and built only once. SOURCE_DATE_EPOCH (default: the last commit's time)
# dates every file in both, so that two builds of one commit give the same bytes.
# --check-reproducible then builds the commit once more, from a clone in another folder, and
# compares the programs, the installer and the zip byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

check=false
case "${1:-}" in
  --check-reproducible) check=true ;;
  "") ;;
  *)
    echo "usage: scripts/windows.sh [--check-reproducible]" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh windows

build=${BUILD_DIR:-build-windows}
host=${HOST_BUILD_DIR:-build}
deps=$root/$build/deps
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
toolchain=$root/cmake/windows/mingw-w64.cmake
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2> /dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

# The libraries' sources, from Debian's own source packages through a sources list of this
# build's own: the machine's apt setup is neither read for them nor changed.
sdl_version=2.26.5+dfsg-1
fetch_sources() {
  local src=$deps/src
  [ -f "$src/.fetched-$sdl_version" ] && return
  rm -rf "$src"
  mkdir -p "$src"
  local apt
  apt=$(mktemp -d)
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  # The machine's own Debian mirror, as its sources name it.
  local mirror
  mirror=$(grep -rhoE '(https?://[^ ]+/debian)/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ \
    2> /dev/null | head -1 | tr -d ' ' || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "deb-src ${mirror%/} $codename main" > "$apt/sources.list"
  local opts=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Get::List-Cleanup=0
    -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq
  (cd "$src" && apt-get "${opts[@]}" source -qq "libsdl2=$sdl_version" libpng1.6 > /dev/null)
  rm -rf "$apt"
  touch "$src/.fetched-$sdl_version"
}

# One library, built and installed into deps/prefix once; its stamp names the source and the
# options, so a change of either builds it again. Its source files are named without the
# folder they were unpacked in (SDL's assertions name them), so that the programs' bytes do not
# depend on where the build ran.
build_library() {
  local name=$1 dir=$2
  shift 2
  local c_flags="-ffile-prefix-map=$deps/src=."
  local stamp="$deps/prefix/.built-$name-$(echo "$dir $c_flags $* $(md5sum < "$toolchain")" | md5sum | cut -c1-12)"
  [ -f "$stamp" ] && return
  echo "Building $name for Windows (once)"
  rm -rf "$deps/build-$name"
  cmake -S "$dir" -B "$deps/build-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/prefix" \
    -DCMAKE_C_FLAGS="$c_flags" "$@" > "$deps/$name.log" 2>&1 ||
    { cat "$deps/$name.log"; exit 1; }
  cmake --build "$deps/build-$name" -j "$jobs" >> "$deps/$name.log" 2>&1 ||
    { tail -50 "$deps/$name.log"; exit 1; }
  cmake --install "$deps/build-$name" >> "$deps/$name.log" 2>&1
  touch "$stamp"
}

fetch_sources
sdl_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libsdl2-*' | head -1)
png_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
# The game needs SDL's video, events and game controllers; no sound, no 3D.
build_library sdl2 "$sdl_src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_AUDIO=OFF \
  -DSDL_RENDER_D3D=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF
build_library png "$png_src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF

# The icons are drawn by the build machine's own herd-icons, and the tests compare with its
# herd-sim.
cmake -S . -B "$host" > /dev/null
cmake --build "$host" -j "$jobs" --target herd-icons herd-sim > /dev/null

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHERD_WINDOWS_PREFIX="$deps/prefix" -DCMAKE_PREFIX_PATH="$deps/prefix" \
  -DHERD_HOST_ICONS="$root/$host/tools/icons/herd-icons" -DHERD_WERROR="$werror" > /dev/null
cmake --build "$build" -j "$jobs"

# The installer, and the zip of the same files.
(cd "$build" && cpack -G NSIS > /dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
name=herd-$version-windows-x64
cmake --install "$build" --prefix "$stage/$name" > /dev/null
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$build/$name.zip"
(cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$root/$build/$name.zip" -@)

for f in "$build/herd.exe" "$build/herd-sim.exe" "$build/$name-setup.exe" "$build/$name.zip"; do
  [ -f "$f" ] || f=$build/app/$(basename "$f")
  printf '%-48s %9s bytes\n' "$f" "$(stat -c %s "$f")"
done

if $check; then
  again=$(mktemp -d)
  trap 'rm -rf "$stage" "$again"' EXIT
  git clone -q "$root" "$again/herd"
  # The sources fetched already, so that the second build needs no network.
  mkdir -p "$again/herd/$build/deps"
  cp -a "$deps/src" "$again/herd/$build/deps/"
  echo "Building again in $again/herd to compare"
  (cd "$again/herd" && BUILD_DIR=$build HOST_BUILD_DIR=build bash scripts/windows.sh > "$again/log" 2>&1) ||
    { tail -30 "$again/log"; exit 1; }
  differ=0
  for f in app/herd.exe herd-sim.exe "$name-setup.exe" "$name.zip"; do
    if cmp -s "$build/$f" "$again/herd/$build/$f"; then
      echo "reproducible: $f"
    else
      echo "NOT reproducible: $f ($(cmp -l "$build/$f" "$again/herd/$build/$f" | wc -l) bytes differ)"
      differ=1
    fi
  done
  [ -z "$(git status --porcelain)" ] || echo "(the working tree has changes the clone lacks)"
  exit "$differ"
fi
