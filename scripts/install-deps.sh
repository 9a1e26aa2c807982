#!/usr/bin/env bash
# Installs the Debian packages Kivo builds, tests and runs with.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake make pkg-config
  zlib1g-dev libpng-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libimgui-dev libgl-dev libgl1-mesa-dri
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  xorriso genisoimage sox
  xvfb xauth xdotool
  qemu-user
  libcapstone-dev
  # The 32-bit build: the cross compiler and the i386 libraries it links.
  g++-i686-linux-gnu libc6-dev-i386-cross
  libstdc++6:i386 libasan8:i386 libubsan1:i386
  zlib1g-dev:i386 libpng-dev:i386 libsdl2-dev:i386 libgl-dev:i386 libimgui-dev:i386
  libcapstone-dev:i386 libbenchmark-dev:i386
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
