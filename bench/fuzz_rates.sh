#!/bin/bash
# Executions per second of fuzz targets run two at a time, as CI runs them on two cores: for each
# target the wall rate libFuzzer reports and the executions per processor second, the rate it would
# have on a core of its own (the figure that still means something on a shared, busy machine).
#
# Usage: bench/fuzz_rates.sh [seconds] [build-san dir] [target ...]   (prints numbers, never fails)
# Default: 20 s, build-san, the pairs SaveFiles+Reply and Ogg+Wav. Each run starts from the seeds
# and a fresh corpus in a temporary folder.
# REFERENCE=dir (a build, or a folder holding a copy of one's tests/fuzz/ targets) measures that
# build too, alternating with the first ROUNDS times (default 2), so that both see the same machine.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
seconds=${1:-20}
build=${2:-build-san}
shift 2 2>/dev/null || shift $#
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(SaveFiles Reply Ogg Wav)
work=$(mktemp -d /tmp/fuzz-rates.XXXXXX)
trap 'rm -rf "$work"' EXIT

one() {
  local build=$1 t=$2 corpus
  corpus=$(mktemp -d "$work/corpus-$2.XXXXXX")
  local out
  out=$( { /usr/bin/time -f "cpu %U %S" "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 \
      -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$work/" "$corpus" "tests/fuzz/seeds/$t" \
      >/dev/null; } 2>&1)
  local n w c
  n=$(echo "$out" | awk '/number_of_executed_units/ {print $2}')
  w=$(echo "$out" | awk '/average_exec_per_sec/ {print $2}')
  c=$(echo "$out" | awk '/^cpu/ {print $2 + $3}')
  awk -v t="$t" -v n="${n:-0}" -v w="${w:-0}" -v c="${c:-0}" \
    'BEGIN { printf "%-10s %8d runs  %6d /s wall  %6d /s per processor second\n", t, n, w, (c > 0 ? n / c : 0) }'
}

# Every target of one build, two at a time.
pairs() {
  echo "$1 (load average before: $(cut -d' ' -f1-3 /proc/loadavg))"
  for ((i = 0; i < ${#targets[@]}; i += 2)); do
    one "$1" "${targets[i]}" &
    [ -n "${targets[i + 1]:-}" ] && one "$1" "${targets[i + 1]}" &
    wait
  done
  echo "load average during the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
}

if [ -z "${REFERENCE:-}" ]; then
  pairs "$build"
else
  for ((round = 1; round <= ${ROUNDS:-2}; round++)); do
    pairs "$REFERENCE"
    pairs "$build"
  done
fi
