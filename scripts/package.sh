#!/usr/bin/env bash
# Installs what is missing, builds herd in Release and makes the Debian package
# build-package/herd_VERSION_ARCH.deb with CPack.
#   scripts/package.sh           the package
#   scripts/package.sh --check   the package, then the checks CI runs on it
#                                (tests/package/check.sh: lintian, the validators, the file
#                                list, and an install on this machine, removed again)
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

# Debian's hardening flags, as a Debian build of the package would have them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DHERD_DEBIAN_LAYOUT=ON -DCMAKE_INSTALL_PREFIX=/usr -DHERD_WERROR="$werror" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" > /dev/null
cmake --build build-package -j "$(nproc)"
rm -f build-package/herd_*.deb
(cd build-package && cpack -G DEB > /dev/null)
deb=$(ls build-package/herd_*.deb)
echo "Package: $deb"

if $check; then
  bash tests/package/check.sh "$deb"
fi
