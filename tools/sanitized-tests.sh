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
tests_status=$?

# ---- Recorded runs -------------------------------------------------------------------------------
# The clang build's own program replays each committed run (recorded by the gcc build) to the
# score, length and state digest listed beside it: the two compilers agree on every run.
runs_status=0
while read -r name score updates digest; do
  expect="replayed: score $score, $updates updates, state $digest"
  got=$(./wumplet --verify "../tests/fixtures/runs/$name.run" | head -1)
  if [ "$got" != "$expect" ]; then
    echo "run $name: clang build gave '$got', expected '$expect'"
    runs_status=1
  fi
done < ../tests/fixtures/runs/expected.txt
[ $runs_status -eq 0 ] && echo "recorded runs: the clang build replays every committed run to its figures"
exit $(( tests_status != 0 || runs_status != 0 ))
