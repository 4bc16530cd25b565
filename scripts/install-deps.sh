#!/usr/bin/env bash
# Installs every Debian package the game, its content builder, its tests and its benchmarks need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config python3
  # The unity check asks git which files a commit changed.
  git
  libsdl2-dev libfreetype-dev libmpg123-dev
  # The font table's faces: sans, serif and mono in four styles; the oblique and italic
  # styles are in the extra package.
  fonts-dejavu-core fonts-dejavu-extra
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  clang libclang-rt-14-dev lld
  xvfb xauth x11-apps imagemagick sox lame
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
