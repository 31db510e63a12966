#!/bin/bash
# The scale-out deployment under load, on loopback: two score servers on one PostgreSQL database
# (a private cluster), addressed directly and through Debian's HAProxy with docs/haproxy.cfg (the
# host's own lines left out, addresses swapped for loopback ports). wrk, one connection per request
# as the game makes them, cycling through distinct valid submissions. Three figures:
#   1. through the proxy against the same two servers addressed directly, alternated in the same run,
#      and through a second proxy, the same but for `http-reuse never` (a connection to a server per
#      request, as before the servers kept a proxy's connections); with the processor time each
#      part took per thousand requests; in each layout of LAYOUTS: "shared" lets every process run
#      on any processor, "own" has proxies of its own on the last processor alone (one thread) and
#      the servers, the database and wrk on the others: the proxy on a host of its own, as
#      deployed, where its work does not come out of the servers' share;
#   2. with the database frozen (SIGSTOP): how long submissions wait for their 503, and the page's p99
#      against the page before the freeze;
#   3. one server killed with SIGKILL under load: requests and errors per one-second slice, the
#      server started again half-way.
# Usage: bench/score_server_haproxy.sh [build dir]   STEP=10 (seconds per load), CONNECTIONS=200,
#   ROUNDS=2 (direct/proxy rounds), SLICES=12 (one-second slices of the kill), PARTS="1 2 3",
#   LAYOUTS="shared own" (part 1's processor layouts, each round), PROXY_LOG=1 (the proxies log
#   every request as deployed, to a socket the bench reads, instead of not logging),
#   PROXY_GLOBAL="nbthread 1" (lines added to the proxy's global section, to try a setting)
set -euo pipefail
. "$(dirname "$0")/support/submission_load.sh"
BUILD=${1:-build}
STEP=${STEP:-10}
CONNECTIONS=${CONNECTIONS:-200}
ROUNDS=${ROUNDS:-2}
SLICES=${SLICES:-12}
PARTS=${PARTS:-1 2 3}
LAYOUTS=${LAYOUTS:-shared}
PROXY_LOG=${PROXY_LOG:-0}
SUBMISSIONS=300
KILL_AT=3        # slice in which the server is killed
RESTART_AT=7     # slice after which it is started again
DOOR_FLAGS=(--submit-rate 0 --page-rate 0 --max-per-address 100000 --trusted-proxy 127.0.0.1)
PG=/usr/lib/postgresql/15/bin
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in wrk haproxy taskset; do command -v $tool >/dev/null || { echo "needs $tool (apt-get install -y $tool)"; exit 1; }; done
SERVER_BIN="$BUILD/server/wumplet-scores"
[ -x "$SERVER_BIN" ] || { echo "no $SERVER_BIN: build first"; exit 1; }

WORK=$(mktemp -d /tmp/score-haproxy.XXXXXX)
# The servers sharing the database sign their tickets with one key.
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$WORK/ticket-key"
DOOR_FLAGS+=(--ticket-key-file "$WORK/ticket-key")
chmod 755 "$WORK"
PIDS=()
PG_DATA=""
as_cluster_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
cluster_pids() { local pm; pm=$(head -1 "$PG_DATA/postmaster.pid"); echo "$pm" $(pgrep -P "$pm"); }
# Processor time in clock ticks (user and system) of the given processes together, so far, with that
# of their children that have ended (a database backend whose connection a server dropped).
ticks() { local t=0 pid; for pid in "$@"; do t=$((t + $(awk '{print $14 + $15 + $16 + $17}' "/proc/$pid/stat" 2>/dev/null || echo 0))); done; echo $t; }
# Every step may fail (a server already killed, a proxy that exits 143 on SIGTERM) without ending
# the cleanup early under set -e, which would leave the cluster and the proxies running.
cleanup() {
  set +e
  [ -n "$PG_DATA" ] && kill -CONT $(cluster_pids) 2>/dev/null
  for pid in "${PIDS[@]:-}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  [ -n "$PG_DATA" ] && as_cluster_owner "$PG/pg_ctl" -D "$PG_DATA" -m fast -w stop >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
setting() { sed -n "s/^$1:STRING=//p" "$BUILD/CMakeCache.txt"; }

# Valid submissions as the game sends them, sent in turn.
write_submission_load "$WORK" "$(setting WUMPLET_KEYWORD)" "$(setting WUMPLET_GAME_NUMBER)" "$SUBMISSIONS"
cat >"$WORK/page.lua" <<'LUA'
request = function() return wrk.format("GET", "/leaderboard.json", {["Connection"] = "close"}) end
LUA

# load SCRIPT CONNECTIONS SECONDS PORT...: wrk against each port at once (connections split evenly);
# prints "requests/s p50_ms p99_ms max_ms errors" summed (rate, errors) or worst (p99, max).
load() {
  local script=$1 conns=$2 secs=$3
  shift 3
  local per=$((conns / $#)) i=0 pids=() out
  out=$(mktemp -d "$WORK/wrk.XXXXXX")  # loads may run side by side
  for port in "$@"; do
    taskset -c "$WRK_CPUS" wrk -t$((per > 1 ? 2 : 1)) -c"$per" -d"${secs}s" --timeout 10s --latency -s "$script" \
      "http://127.0.0.1:$port" >"$out/$i" 2>&1 &
    pids+=($!)
    i=$((i + 1))
  done
  wait "${pids[@]}"
  python3 - "$out"/* <<'PY'
import re, sys
def ms(v):
    n, unit = float(re.match(r"[\d.]+", v).group()), re.sub(r"[\d.]+", "", v)
    return n * {"us": 0.001, "ms": 1, "s": 1000, "m": 60000}[unit]
rate = errors = 0; p50 = []; p99 = []; top = []
for path in sys.argv[1:]:
    text = open(path).read()
    rate += float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
    p50.append(ms(re.search(r"\s50%\s+(\S+)", text).group(1)))
    p99.append(ms(re.search(r"\s99%\s+(\S+)", text).group(1)))
    top.append(ms(re.search(r"Latency\s+\S+\s+\S+\s+(\S+)", text).group(1)))
    for m in re.finditer(r"(Non-2xx or 3xx responses|Socket errors): (.*)", text):
        errors += sum(int(x) for x in re.findall(r"\d+", m.group(2)))
print("%.0f %.2f %.2f %.2f %d" % (rate, sum(p50) / len(p50), max(p99), max(top), errors))
PY
  rm -rf "$out"
}

# start_server N PORT: server N on a fixed port (so the proxy finds it again after a restart).
start_server() {
  "$SERVER_BIN" --listen "127.0.0.1:$2" --db "$DB" "${DOOR_FLAGS[@]}" >"$WORK/server.$1" 2>&1 &
  SERVER_PID[$1]=$!
  PIDS+=($!)
  for _ in $(seq 1 100); do grep -q "listening on" "$WORK/server.$1" && return; sleep 0.1; done
  echo "server $1 did not start:"; cat "$WORK/server.$1"; exit 1
}

mkdir -p "$WORK/pg" "$WORK/pgsock"
[ "$(id -u)" -eq 0 ] && chown postgres: "$WORK/pg" "$WORK/pgsock"
PG_PORT=$(free_port)
(cd /tmp && as_cluster_owner "$PG/initdb" -D "$WORK/pg/data" -U wumplet -A trust -E UTF8 --locale=C >/dev/null)
PG_DATA="$WORK/pg/data"
(cd /tmp && as_cluster_owner "$PG/pg_ctl" -D "$PG_DATA" -l "$WORK/pg/log" -w \
  -o "-k $WORK/pgsock -p $PG_PORT -c listen_addresses=127.0.0.1 -c max_connections=300" start >/dev/null)
as_cluster_owner "$PG/createdb" -h "$WORK/pgsock" -p "$PG_PORT" -U wumplet scores
DB="postgresql:///scores?host=$WORK/pgsock&port=$PG_PORT&user=wumplet"

declare -A SERVER_PID
PORTS=("$(free_port)" "$(free_port)")
start_server 0 "${PORTS[0]}"
start_server 1 "${PORTS[1]}"
# The proxies' log: left out, or every line read and dropped here (as a host's syslog would take it).
if [ "$PROXY_LOG" = 1 ]; then
  LOG_LINES=(-e "s|^( *log) /dev/log |\1 $WORK/log.sock |")
  python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM); s.bind(sys.argv[1])
while True: s.recv(65536)' "$WORK/log.sock" &
  PIDS+=($!)
else
  LOG_LINES=(-e '/^ *log /d')
fi
LAST_CPU=$(($(nproc) - 1))
# start_proxies LAYOUT: the proxy, and the same proxy opening a connection to a server for every
# request, on the layout's processors. HAProxy starts a thread for each processor it may use, as on
# a host of its own.
declare -A PROXY_AT NEVER_AT PROXY_PIDS
start_proxies() {
  local cpus=0-$LAST_CPU at never first=(taskset -c)
  case $1 in
    shared) ;;
    # Ahead of whatever else runs on the machine there (as root), as if the processor were its own.
    own) [ "$LAST_CPU" -ge 1 ] || { echo "the own layout needs two processors"; exit 1; }
      cpus=$LAST_CPU
      [ "$(id -u)" -eq 0 ] && first=(nice -n -10 taskset -c) ;;
    *) echo "no layout $1 (shared, own)"; exit 1 ;;
  esac
  at=$(free_port) never=$(free_port)
  sed -E "${LOG_LINES[@]}" -e '/^ *(stats|chroot|user|group|daemon|maxconn) /d' -e "s/bind :80/bind 127.0.0.1:$at/" \
    -e "s/10.0.0.11:8080/127.0.0.1:${PORTS[0]}/" -e "s/10.0.0.12:8080/127.0.0.1:${PORTS[1]}/" \
    -e "/^global/a ${PROXY_GLOBAL:-# (nothing added)}" "$HERE/../docs/haproxy.cfg" >"$WORK/haproxy-$1.cfg"
  sed -E -e "s/bind 127.0.0.1:$at/bind 127.0.0.1:$never/" -e 's/http-reuse always/http-reuse never/' \
    "$WORK/haproxy-$1.cfg" >"$WORK/haproxy-$1-never.cfg"
  "${first[@]}" "$cpus" haproxy -db -f "$WORK/haproxy-$1.cfg" >"$WORK/haproxy-$1.log" 2>&1 &
  PIDS+=($!)
  PROXY_PIDS[$1]=$!
  "${first[@]}" "$cpus" haproxy -db -f "$WORK/haproxy-$1-never.cfg" >"$WORK/haproxy-$1-never.log" 2>&1 &
  PIDS+=($!)
  PROXY_PIDS[$1]+=" $!"
  PROXY_AT[$1]=$at NEVER_AT[$1]=$never
}
for layout in shared $LAYOUTS; do [ -n "${PROXY_AT[$layout]:-}" ] || start_proxies "$layout"; done
PROXY=${PROXY_AT[shared]}
sleep 2  # two good checks of each server

echo "two servers on one PostgreSQL, $CONNECTIONS connections, Connection: close; ${STEP} s per load"
echo "columns: requests/s p50_ms p99_ms max_ms errors"
part() { [[ " $PARTS " == *" $1 "* ]]; }
TICK_MS=$((1000 / $(getconf CLK_TCK)))
WRK_CPUS=0-$LAST_CPU
MEASURED_PROXIES=${PROXY_PIDS[shared]}
# pin LAYOUT: the servers, the database and wrk (WRK_CPUS) on every processor, or, for own, on all but
# the last, which its proxies have alone. Processes started later inherit their parent's.
pin() {
  local pid
  WRK_CPUS=0-$LAST_CPU
  [ "$1" = own ] && WRK_CPUS=0-$((LAST_CPU - 1))
  for pid in "${SERVER_PID[@]}" $(cluster_pids); do taskset -a -p -c "$WRK_CPUS" "$pid" >/dev/null; done
  MEASURED_PROXIES=${PROXY_PIDS[$1]}
}
# Connections both servers have taken in so far (their metrics; 0 from a server without them).
accepted() {
  local n=0 port v
  for port in "${PORTS[@]}"; do
    v=$(curl -s "http://127.0.0.1:$port/metrics" | sed -n 's/^wumplet_scores_connections_total //p')
    n=$((n + ${v:-0}))
  done
  echo $n
}
# measured LABEL PORT...: one load, then its line, the processor time per thousand requests of the
# layout's proxies, the two servers and the database (ms), and the connections the servers took per thousand
# requests; MEASURED keeps the load's figures followed by those four.
measured() {
  local label=$1 before after
  shift
  before="$(ticks $MEASURED_PROXIES) $(ticks "${SERVER_PID[0]}" "${SERVER_PID[1]}") $(ticks $(cluster_pids)) $(accepted)"
  MEASURED=$(load "$WORK/cycle.lua" "$CONNECTIONS" "$STEP" "$@")
  after="$(ticks $MEASURED_PROXIES) $(ticks "${SERVER_PID[0]}" "${SERVER_PID[1]}") $(ticks $(cluster_pids)) $(accepted)"
  MEASURED=$(python3 - "$label" "$MEASURED" "$before" "$after" "$STEP" "$TICK_MS" <<'PY'
import sys
label, line, before, after, secs, tick = sys.argv[1], sys.argv[2], sys.argv[3].split(), sys.argv[4].split(), float(sys.argv[5]), int(sys.argv[6])
requests = float(line.split()[0]) * secs / 1000
used = [int(a) - int(b) for a, b in zip(after, before)]
cpu = ["%.0f" % (u * tick / requests) for u in used[:3]]
print("  %-30s %s   cpu ms/1000 requests: proxy %s, servers %s, database %s; server connections/1000 requests: %.0f"
      % (label, line, *cpu, used[3] / requests))
print(line, *cpu, "%.0f" % (used[3] / requests))
PY
)
  echo "${MEASURED%%$'\n'*}"
  MEASURED=${MEASURED##*$'\n'}
}

if part 1; then
echo "== 1. through HAProxy against the two servers addressed directly, and through HAProxy without reuse"
echo "  load average $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A direct proxied fresh
for r in $(seq 1 "$ROUNDS"); do
  for layout in $LAYOUTS; do
    pin "$layout"
    measured "round $r, $layout, direct:" "${PORTS[@]}"; direct[$layout]+="$MEASURED;"
    # The same two wrk processes of half the connections each, so the clients take the same share
    # of a shared machine whichever way they go.
    measured "round $r, $layout, proxied:" "${PROXY_AT[$layout]}" "${PROXY_AT[$layout]}"; proxied[$layout]+="$MEASURED;"
    measured "round $r, $layout, never:" "${NEVER_AT[$layout]}" "${NEVER_AT[$layout]}"; fresh[$layout]+="$MEASURED;"
  done
  echo "  load average $(cut -d' ' -f1-3 /proc/loadavg)"
done
pin shared
for layout in $LAYOUTS; do
python3 - "$layout" "$STEP" "${direct[$layout]}" "${proxied[$layout]}" "${fresh[$layout]}" <<'PY'
import statistics, sys
layout, secs = sys.argv[1], float(sys.argv[2])
d, p, f = ([[float(x) for x in s.split()] for s in arg.split(";") if s] for arg in sys.argv[3:6])
# Rates of the replies that were not errors: a starved database answers 503s fast.
rd, rp, rf = (statistics.median(s[0] - s[4] / secs for s in x) for x in (d, p, f))
med = lambda x, i: statistics.median(s[i] for s in x)
print("  summary, %s: through the proxy %.0f good replies/s = %.0f%% of %.0f/s direct; p99 %.2f ms against %.2f ms (medians)"
      % (layout, rp, 100 * rp / rd, rd, med(p, 2), med(d, 2)))
print("    without reuse (http-reuse never): %.0f/s = %.0f%% of direct; p99 %.2f ms" % (rf, 100 * rf / rd, med(f, 2)))
# What the servers' own processors pay per request, whoever else shares the machine: with the proxy
# on a host of its own they serve as many requests a second as this allows.
own = lambda x: med(x, 6) + med(x, 7)
print("    cpu ms/1000 requests (medians): servers and database %.0f direct, %.0f through the proxy, so with the"
      " proxy elsewhere they would serve %.0f%% of the direct rate; the proxy %.0f"
      % (own(d), own(p), 100 * own(d) / own(p), med(p, 5)))
PY
done
fi

if part 2; then
echo "== 2. the database frozen (SIGSTOP), through the proxy"
page_before=$(load "$WORK/page.lua" 20 "$STEP" "$PROXY")
echo "  page before the freeze, 20 connections: $page_before"
kill -STOP $(cluster_pids)
load "$WORK/page.lua" 20 "$STEP" "$PROXY" >"$WORK/page.frozen" &
page_pid=$!
submit_frozen=$(load "$WORK/cycle.lua" 20 "$STEP" "${PORTS[@]}")
wait "$page_pid"
page_frozen=$(cat "$WORK/page.frozen")
kill -CONT $(cluster_pids)
echo "  submissions while frozen, 20 connections straight to the servers: $submit_frozen"
echo "  page while frozen, 20 connections through the proxy: $page_frozen"
python3 - "$submit_frozen" "$page_before" "$page_frozen" <<'PY'
import sys
s, b, f = ([float(x) for x in v.split()] for v in sys.argv[1:])
print("  summary: submissions answered (503) with p99 %.0f ms, longest %.0f ms; page p99 %.2f ms frozen against"
      " %.2f ms before" % (s[2], s[3], f[2], b[2]))
PY
sleep 3  # the servers find the database again and pass two checks
fi

if part 3; then
echo "== 3. one server killed (SIGKILL) under load through the proxy, started again after slice $RESTART_AT"
echo "  columns: slice requests/s p50_ms p99_ms max_ms errors"
for s in $(seq 1 "$SLICES"); do
  load "$WORK/cycle.lua" "$CONNECTIONS" 1 "$PROXY" >"$WORK/slice" &
  slice_pid=$!
  # Killed half-way through its slice, with requests in flight.
  if [ "$s" -eq "$KILL_AT" ]; then sleep 0.5; kill -9 "${SERVER_PID[0]}"; fi
  wait "$slice_pid"
  echo "  $s $(cat "$WORK/slice")$([ "$s" -eq "$KILL_AT" ] && echo "   <- server 0 killed 0.5 s in")"
  if [ "$s" -eq "$RESTART_AT" ]; then start_server 0 "${PORTS[0]}"; fi
done
fi
