#!/bin/bash
# The game's cost at its title page, each figure beside a reference measured in the same run:
# start to the first title frame; resident memory at the title beside an empty GLFW + OpenAL
# window; processor use over 10 s beside an empty GLFW window clearing at 60 fps.
#
# Usage: bench/title_figures.sh [build dir] [another wumplet ...]   (prints numbers, never fails a check)
# Further executables (an older build, say) are measured in the same rounds, for before/after figures.
# ROUNDS (default 3) sets how many times each figure is taken; medians are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
build=${1:-build}
shift || true
rounds=${ROUNDS:-3}
cmake --build "$build" -j2 --target wumplet bench_EmptyWindow bench_TitleStartBench >/dev/null
games=("$build/wumplet" "$@")
tck=$(getconf CLK_TCK)
export ALSOFT_DRIVERS=null

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Processor use of a running process over 10 s, in % of one core.
cpu_percent() {
  local a b
  a=$(cpu_ticks "$1")
  sleep 10
  b=$(cpu_ticks "$1")
  echo "scale=1; 100 * ($b - $a) / $tck / 10" | bc
}

stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# Prints "<rss kB> <cpu %>" of the empty window; with --audio only the memory is of use.
empty_window() {
  "$build/bench/bench_EmptyWindow" "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  local rss cpu
  rss=$(rss_kb $pid)
  cpu=$(cpu_percent $pid)
  stop $pid
  echo "$rss $cpu"
}

# Prints "<rss kB> <cpu %>" of the game at its title page, run from a fresh temporary home.
game_at_title() {
  local home pid rss cpu
  home=$(mktemp -d)
  cp "$1" "$home/wumplet"
  ln -s "$PWD/Data" "$home/Data"
  "$home/wumplet" >/dev/null 2>&1 &
  pid=$!
  # Without a window manager the window never gets focus by itself, and without focus the game idles.
  # Only a shown window can take the focus: start-up keeps its first window hidden.
  xdotool search --sync --onlyvisible --name '^Wumplet$' windowfocus --sync >/dev/null 2>&1 || true
  sleep 5  # past start-up and loading: the title page is up
  rss=$(rss_kb $pid)
  cpu=$(cpu_percent $pid)
  stop $pid
  rm -rf "$home"
  echo "$rss $cpu"
}

start_ms() { "$build/bench/bench_TitleStartBench" "$1" 1 | awk '/^run/ {print $3}'; }

declare -A rss cpu start
for ((r = 1; r <= rounds; r++)); do
  read -r m _ < <(empty_window --audio)
  rss[empty]+="$m "
  read -r _ c < <(empty_window)
  cpu[empty]+="$c "
  for g in "${games[@]}"; do
    read -r m c < <(game_at_title "$g")
    rss[$g]+="$m "
    cpu[$g]+="$c "
    start[$g]+="$(start_ms "$g") "
  done
done

med() { tr ' ' '\n' <<<"$1" | grep . | median; }
empty_rss=$(med "${rss[empty]}")
empty_cpu=$(med "${cpu[empty]}")
echo "medians of $rounds rounds"
printf "%-40s %8s %14s %10s %10s\n" "program" "RSS MB" "above empty MB" "CPU %" "start ms"
printf "%-40s %8.1f %14s %10s %10s\n" "empty GLFW window (+ OpenAL for RSS)" "$(echo "$empty_rss / 1024" | bc -l)" "-" \
  "$empty_cpu" "-"
for g in "${games[@]}"; do
  m=$(med "${rss[$g]}")
  printf "%-40s %8.1f %14.1f %10s %10s\n" "$g" "$(echo "$m / 1024" | bc -l)" \
    "$(echo "($m - $empty_rss) / 1024" | bc -l)" "$(med "${cpu[$g]}")" "$(med "${start[$g]}")"
done
