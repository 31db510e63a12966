#!/bin/bash
# sanitized-tests.sh: the second pass of test.sh. A clang build in build-san/ with AddressSanitizer
# and UndefinedBehaviorSanitizer runs the unit, platform and audio tests again, then gives every
# fuzz target a short run. Any sanitizer report fails its test. Expects test.sh's display and
# audio set-up in the environment.
set -uo pipefail
cd "$(dirname "$0")/.."

# The asset generator is left out: its committed output is byte for byte what g++ makes.
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWUMPLET_FUZZ=ON -DWUMPLET_BUILD_BENCH=OFF -DWUMPLET_BUILD_ASSETGEN=OFF || exit 1
cmake --build build-san -j2 || exit 1
cd build-san
ctest --output-on-failure -j2 -L 'unit|platform|audio|fuzz'
