#!/bin/bash
# Installs what the game needs (as root), builds it into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"

# Packages the game needs to build and run.
RUN_PACKAGES="build-essential cmake pkg-config libglfw3-dev libgl-dev libopenal-dev liblodepng-dev libstb-dev libx11-dev"

missing=()
for p in $RUN_PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo "Missing packages. Run as root:"
    echo "  apt-get update && apt-get install -y ${missing[*]}"
    exit 1
  fi
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWUMPLET_BUILD_TESTS=OFF -DWUMPLET_BUILD_BENCH=OFF
cmake --build build -j2 --target wumplet
exec ./build/wumplet
