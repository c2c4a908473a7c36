#!/usr/bin/env bash
# Installs what is missing, builds herd with Debian's compiler flags and makes the Debian packages
# with CPack: build-package/herd_VERSION_ARCH.deb, the game and herd-sim, for players; and, where
# the board server's libraries are found, build-package/herd-board_VERSION_ARCH.deb, the board
# server and its systemd unit, for a host.
#   scripts/package.sh           the packages
#   scripts/package.sh --check   the packages, then the checks CI runs on them: the same bytes
#                                from a second cpack run and from a fresh build elsewhere, the
#                                compiler flags in the binaries, and tests/package/check.sh
#                                (lintian, the validators, the file list, and an install on
#                                this machine, removed again)
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--check]" >&2; exit 2 ;;
esac

scripts/install-deps.sh package
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

# Debian's flags, hardening included, as a Debian build of the package would have them. The
# build type None adds none of CMake's own: Release would put its -O3 after Debian's -O2.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

# Configures, builds and packs in the folder $1; sets deb to the game's package made there, and
# board_deb to the board server's, or "". The build
# folder's own path is mapped away like the sources' (dpkg's -ffile-prefix-map), so the bytes do
# not depend on where the build ran.
deb=""
board_deb=""
make_package() {
  local dir=$1
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
    -DHERD_DEBIAN_LAYOUT=ON -DCMAKE_INSTALL_PREFIX=/usr -DHERD_WERROR="$werror" \
    -DCMAKE_CXX_FLAGS="$cxxflags -ffile-prefix-map=$PWD/$dir=build" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" > /dev/null
  cmake --build "$dir" -j "$(nproc)"
  rm -f "$dir"/herd_*.deb "$dir"/herd-board_*.deb
  (cd "$dir" && cpack -G DEB > /dev/null)
  deb=$(ls "$dir"/herd_*.deb)
  board_deb=$(ls "$dir"/herd-board_*.deb 2> /dev/null || true)
}

make_package build-package
echo "Package for players, the game and herd-sim: $deb"
if [ -n "$board_deb" ]; then
  echo "Package for a host of the board, herd-board and its systemd unit: $board_deb"
else
  echo "No herd-board package: the board server's libraries were not found" \
    "(scripts/install-deps.sh board installs them)"
fi
$check || exit 0

echo "== the same bytes: cpack again, and a fresh build in build-package-again"
first=$(mktemp)
trap 'rm -f "$first"' EXIT
cp "$deb" "$first"
(cd build-package && cpack -G DEB > /dev/null)
bash tests/package/same_bytes.sh "$first" "$deb" "a second cpack run"
rm -rf build-package-again
make_package build-package-again > /dev/null
bash tests/package/same_bytes.sh "$first" "$deb" "a fresh build in another folder"
rm -rf build-package-again

echo "== compiler flags"
bash tests/package/build_flags.sh build-package/app/herd build-package/herd-sim

bash tests/package/check.sh build-package/herd_*.deb
