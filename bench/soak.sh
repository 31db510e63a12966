#!/bin/bash
# Long-run check of the real game: one process plays run after run under Xvfb, driven by xdotool,
# for a fixed time. Leaks and stuck resources only show over many runs, so this prints resident
# memory and open file descriptors after every run and counts error lines in the game's log.
# Usage: bench/soak.sh [minutes=20] [build dir=build]. Prints numbers only; never pass or fail.
set -uo pipefail
cd "$(dirname "$0")/.."
MINUTES=${1:-20}
BUILD=${2:-build}
EXE="$BUILD/wumplet"
[ -x "$EXE" ] || { echo "build $EXE first (cmake --build $BUILD --target wumplet)"; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

HOME_DIR=$(mktemp -d /tmp/wumplet-soak.XXXXXX)
cp "$EXE" "$HOME_DIR/wumplet"
ln -s "$PWD/Data" "$HOME_DIR/Data"
LOG="$HOME_DIR/game.log"
# A silent device unless the caller names another driver.
# Line-buffered, so the counts read while it runs are complete.
ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} stdbuf -oL "$HOME_DIR/wumplet" >"$LOG" 2>&1 &
PID=$!
trap 'kill $PID 2>/dev/null; wait $PID 2>/dev/null; rm -rf "$HOME_DIR"' EXIT

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$PID/status"; }
fd_count() { ls "/proc/$PID/fd" | wc -l; }
error_lines() { grep -ci 'error' "$LOG"; }
# Keys are held for a few frames: a press and release in one event can fall between two polls.
tap() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
focus() { xdotool search --sync --name '^Wumplet$' windowfocus --sync >/dev/null 2>&1; }

sleep 1
focus
sleep 5  # start-up and loading: the title page is up
echo "run,seconds,rss_kb,fds,error_lines"
START_RSS=$(rss_kb); START_FD=$(fd_count); START_ERRORS=$(error_lines)
echo "0,0,$START_RSS,$START_FD,$(error_lines)"
BEGIN=$(date +%s)
run=0
while [ $(( $(date +%s) - BEGIN )) -lt $(( MINUTES * 60 )) ]; do
  kill -0 $PID 2>/dev/null || { echo "the game exited during run $run"; break; }
  run=$((run + 1))
  focus
  tap z; sleep 0.5; tap z; sleep 1
  xdotool keydown Right
  for _ in 1 2 3 4 5 6 7 8; do tap z; sleep 0.6; done
  xdotool keyup Right
  sleep 3
  tap Escape; sleep 1.5
  [ $run -eq 1 ] && FIRST_RSS=$(rss_kb)
  echo "$run,$(( $(date +%s) - BEGIN )),$(rss_kb),$(fd_count),$(error_lines)"
done
END_RSS=$(rss_kb); END_FD=$(fd_count)
echo "runs: $run in $(( $(date +%s) - BEGIN )) s"
echo "resident memory: start ${START_RSS} kB, after first run ${FIRST_RSS:-?} kB, end ${END_RSS} kB"
echo "open descriptors: start ${START_FD}, end ${END_FD}"
# A first start logs two "Error Reading File" lines (no settings or score file yet).
echo "error lines in the log: $(error_lines) of $(wc -l <"$LOG") lines, $(( $(error_lines) - START_ERRORS )) after start-up"
grep -i 'error' "$LOG" | sort | uniq -c | sort -rn | head -5
