#!/usr/bin/env bash
# Installs every Debian package that building, running and testing needs. Idempotent: asks apt
# only for what is missing, and runs apt-get update only when something is.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  qt6-declarative-dev qt6-svg-dev libqt6svg6 qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libgl-dev libvulkan-dev libxkbcommon-dev
  libcurl4-openssl-dev libsqlite3-dev libudev-dev libssl-dev
  libzip-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  adb fastboot nginx-light curl openssl bc time xvfb xauth x11-utils fonts-noto-cjk
  python3
  dpkg-dev desktop-file-utils groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
