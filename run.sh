#!/bin/bash
# Installs what the game needs (as root), builds it into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"

# Packages the game needs to build and run.
RUN_PACKAGES="build-essential cmake pkg-config libglfw3-dev libgl-dev libopenal-dev liblodepng-dev libstb-dev libx11-dev"

tools/ensure-packages.sh $RUN_PACKAGES || exit 1

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWUMPLET_BUILD_TESTS=OFF -DWUMPLET_BUILD_BENCH=OFF
cmake --build build -j2 --target wumplet
exec ./build/wumplet
