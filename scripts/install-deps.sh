#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing herd need, if any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libpng-dev libsdl2-dev libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-apps imagemagick libx11-dev python3 openbox
)

# The web version: Debian's emscripten and its JavaScript optimizer's modules, Node for herd-sim
# built for it, and headless Chromium driven by Selenium for the page's tests.
web_packages=(
  emscripten node-acorn nodejs
  chromium chromium-driver python3-selenium
)
packages+=("${web_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
