#!/bin/bash
# Processor use of the running game under Xvfb over 10 seconds (from /proc), with the idle-pass
# sleep and without it (a second build with WUMPLET_SPIN_WHEN_IDLE). Prints numbers only.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench-sleep -DWUMPLET_BUILD_TESTS=OFF -DWUMPLET_BUILD_BENCH=OFF >/dev/null
cmake --build build-bench-sleep -j2 --target wumplet >/dev/null
cmake -S . -B build-bench-spin -DWUMPLET_BUILD_TESTS=OFF -DWUMPLET_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS=-DWUMPLET_SPIN_WHEN_IDLE >/dev/null
cmake --build build-bench-spin -j2 --target wumplet >/dev/null

measure() {
  local exe=$1 home
  home=$(mktemp -d)
  cp "$exe" "$home/wumplet"
  ln -s "$PWD/Data" "$home/Data"
  ALSOFT_DRIVERS=null "$home/wumplet" >/dev/null 2>&1 &
  local pid=$! tck
  tck=$(getconf CLK_TCK)
  sleep 1
  # A screen without a window manager never focuses the window, and without focus the game idles.
  xdotool search --sync --name '^Wumplet$' windowfocus --sync >/dev/null 2>&1 || true
  sleep 4  # past start-up and loading: the title page is up
  local a b
  a=$(awk '{print $14+$15}' /proc/$pid/stat)
  sleep 10
  b=$(awk '{print $14+$15}' /proc/$pid/stat)
  kill $pid; wait $pid 2>/dev/null || true
  rm -rf "$home"
  echo "scale=1; 100 * ($b - $a) / $tck / 10" | bc
}

run() {
  echo "with idle sleep:    $(measure build-bench-sleep/wumplet) % of one core"
  echo "without idle sleep: $(measure build-bench-spin/wumplet) % of one core"
}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
run
