#!/bin/bash
# sanitized-tests.sh: the second pass of test.sh. A clang build in build-san/ with AddressSanitizer
# and UndefinedBehaviorSanitizer runs the unit, platform and audio tests again, then gives every
# fuzz target a short run; a clang build in build-tsan/ with ThreadSanitizer runs the suites that
# start threads. Any sanitizer report fails its test. Expects test.sh's display and audio set-up in
# the environment.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0

# ---- AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz targets --------------------------
# The asset generator is left out: its committed output is byte for byte what g++ makes.
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWUMPLET_FUZZ=ON -DWUMPLET_BUILD_BENCH=OFF -DWUMPLET_BUILD_ASSETGEN=OFF || exit 1
cmake --build build-san -j2 || exit 1
(cd build-san && ctest --output-on-failure -j2 -L 'unit|platform|audio|fuzz') || status=1

# ---- Recorded runs -------------------------------------------------------------------------------
# The clang build's own program replays each committed run (recorded by the gcc build) to the
# score, length and state digest listed beside it: the two compilers agree on every run.
runs_status=0
while read -r name score updates digest; do
  expect="replayed: score $score, $updates updates, state $digest"
  got=$(build-san/wumplet --verify "tests/fixtures/runs/$name.run" | head -1)
  if [ "$got" != "$expect" ]; then
    echo "run $name: clang build gave '$got', expected '$expect'"
    runs_status=1
  fi
done < tests/fixtures/runs/expected.txt
if [ $runs_status -eq 0 ]; then
  echo "recorded runs: the clang build replays every committed run to its figures"
else
  status=1
fi

# ---- ThreadSanitizer ----------------------------------------------------------------------------
# The suites whose code starts threads: the score exchanges and their worker, name lookups and quit
# (OnlineTest.cpp, WebTest.cpp), the loop and the image prefetch, the audio device opened ahead of
# the window, and the score server on both of its stores (SQLite, and PostgreSQL on a private
# cluster). A race report fails the test that made it: in a test process through TSan's exit code,
# in a server the tests start by halting it. A forked child that starts a thread is what those
# tests mean to do, so that is allowed.
TSAN_SUITES='^(OnlineTest|BackgroundScoresTest|WebTest|LoopTest|ImageLoadTest)\.'
TSAN_TARGETS="unit_tests audio_AudioStartTest server_tests server_front_door_tests wumplet-scores"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWUMPLET_TSAN=ON -DWUMPLET_BUILD_BENCH=OFF -DWUMPLET_BUILD_ASSETGEN=OFF || exit 1
# shellcheck disable=SC2086
cmake --build build-tsan -j2 --target $TSAN_TARGETS || exit 1
(cd build-tsan && ctest --output-on-failure -j2 -R "$TSAN_SUITES|^audio_AudioStartTest$") || status=1
# The two tests of request rates count requests against the wall clock, which ThreadSanitizer's
# slowdown stretches past the rate's second; they prove nothing about races and are left out here.
(cd build-tsan && GTEST_FILTER='-*TwentyFirstSubmissionInASecond*:*ThePageHasItsOwnLooserLimit*' \
  ctest --output-on-failure -j2 -R '^(server_tests|server_front_door_tests)$') || status=1
# ---- end of ThreadSanitizer ---------------------------------------------------------------------

exit $status
