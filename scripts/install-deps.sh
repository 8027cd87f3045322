#!/usr/bin/env bash
# Installs everything the build, the tests, the benchmarks and the sample set need.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libtiff-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  imagemagick python3 python3-pil python3-numpy libtiff-tools
  plasma-workspace-wallpapers
  time
  qt6-base-dev qt6-base-dev-tools libgl-dev libexiv2-dev
  xvfb xauth openbox fonts-dejavu-core locales poppler-utils
  exiv2 libimage-exiftool-perl desktop-file-utils shared-mime-info libglib2.0-bin help2man dpkg-dev
)

# --aarch64: also what the ARM cross build check needs (scripts/check-aarch64.sh).
AARCH64=0
if [ "${1:-}" = "--aarch64" ]; then
  AARCH64=1
  PACKAGES+=(g++-aarch64-linux-gnu qemu-user
    libtiff-dev:arm64 libjpeg62-turbo-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
    libexiv2-dev:arm64 qt6-base-dev:arm64)
fi

# --deb: also what the package install check needs (scripts/check-deb-install.sh).
if [ "${1:-}" = "--deb" ]; then
  PACKAGES+=(debootstrap)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ $AARCH64 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
