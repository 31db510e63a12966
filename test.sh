#!/bin/bash
# Installs what the game and its tests need (as root), builds into build/, and runs every test
# under a private Xvfb screen (started here when no DISPLAY is set) with OpenAL Soft mixing into
# a wave file instead of a sound card.
set -uo pipefail
cd "$(dirname "$0")"

# Packages the game needs to build and run.
RUN_PACKAGES="build-essential cmake pkg-config libglfw3-dev libgl-dev libopenal-dev liblodepng-dev libstb-dev libx11-dev"
# Packages the tests, benchmarks, asset generator and score server need.
TEST_PACKAGES="googletest libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils libgl1-mesa-dri libcpp-httplib-dev libsqlite3-dev libvorbis-dev vorbis-tools fonts-dejavu-core wrk postgresql libpq-dev nlohmann-json3-dev chromium"
# Packages the Debian-package test needs: cpack's dependency scan, lintian, the menu-entry and
# AppStream validators, and systemd's unit checker.
TEST_PACKAGES="$TEST_PACKAGES dpkg-dev binutils file lintian desktop-file-utils appstream man-db systemd"
TEST_PACKAGES="$TEST_PACKAGES strace"  # the calls the score server makes, against its unit's filter
TEST_PACKAGES="$TEST_PACKAGES doxygen"  # the framework's API reference, built and checked with warnings as errors
TEST_PACKAGES="$TEST_PACKAGES libboost-dev zlib1g-dev libbrotli-dev"  # the score server's HTTP layer (Beast on Asio) and its compressed page
TEST_PACKAGES="$TEST_PACKAGES libssl-dev"  # the score server signs its run tickets (HMAC-SHA256)
TEST_PACKAGES="$TEST_PACKAGES haproxy prometheus"  # the score server behind a real proxy, and promtool to check its metrics

# The second, sanitized build (tools/sanitized-tests.sh): clang and its sanitizer and fuzzer runtimes.
SANITIZE_PACKAGES="clang-14 libclang-rt-14-dev"

tools/ensure-packages.sh $RUN_PACKAGES $TEST_PACKAGES $SANITIZE_PACKAGES || exit 1

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1
cmake --build build -j2 || exit 1

WORK=$(mktemp -d /tmp/wumplet-test.XXXXXX)
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    break
  done
  for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
fi

# OpenAL Soft mixes in real time into this file; tests that listen give each process its own.
cat > "$WORK/alsoft.conf" <<CONF
[general]
drivers = wave
sample-type = int16
frequency = 44100
channels = stereo

[wave]
file = $WORK/mix.wav
CONF
export ALSOFT_CONF="$WORK/alsoft.conf"
export WUMPLET_TEST_TMP="$WORK"

cd build
ctest --output-on-failure -j2 -L 'unit|platform|audio|e2e'
status=$?
cd .. && { tools/sanitized-tests.sh || status=1; }
exit $status
