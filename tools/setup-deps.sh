#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, only those missing.
set -euo pipefail
packages=(
  g++ cmake ninja-build ccache pkg-config python3 binutils
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libdeflate-dev libogg-dev libvorbis-dev
  libfreetype-dev fonts-dejavu-core
  libsdl2-dev libfaudio-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  clang libclang-rt-dev libomp-dev mold python3
  mesa-vulkan-drivers libvkd3d-shader1 libvulkan-dev spirv-tools vulkan-validationlayers
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
