#!/bin/bash
# Load figures of the score server on loopback, for both stores: requests per second, p50 and p99
# from wrk (Debian package "wrk"), one new connection per request as the game makes them, cycling
# through a few hundred distinct valid submissions. Each load runs in steps of STEP seconds so that
# the first and the last step show any decay; the HTTP layer alone (an unknown path, answered 404)
# is measured before and after each, as the anchor of the same moment on this shared machine.
# The PostgreSQL figures come from two server processes on one database in a private cluster.
# On SQLite a last step holds SLOW slow clients open (one header byte every 4 s, opened again when
# the server closes them) and compares the submissions beside them with the same load without.
# Usage: bench/score_server_load.sh [build dir] [connections...]   (default: build, 10 200)
#   STEP=10 STEPS=6 (60 s per load), SUBMISSIONS=300, STORES="sqlite postgresql", SLOW=1000 (0: none)
set -euo pipefail
. "$(dirname "$0")/support/submission_load.sh"
BUILD=${1:-build}
shift || true
CONNECTIONS=${*:-10 200}
STEP=${STEP:-10}
STEPS=${STEPS:-6}
SUBMISSIONS=${SUBMISSIONS:-300}
STORES=${STORES:-sqlite postgresql}
SLOW=${SLOW:-1000}
# wrk stands for many players behind one address, which the per-address limits would refuse.
DOOR_FLAGS=(--submit-rate 0 --page-rate 0 --max-per-address 100000)
PG=/usr/lib/postgresql/15/bin
command -v wrk >/dev/null || { echo "needs wrk (apt-get install -y wrk)"; exit 1; }
SERVER_BIN="$BUILD/server/wumplet-scores"
[ -x "$SERVER_BIN" ] || { echo "no $SERVER_BIN: build first"; exit 1; }

WORK=$(mktemp -d /tmp/score-load.XXXXXX)
# The servers sharing a database sign their tickets with one key.
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$WORK/ticket-key"
DOOR_FLAGS+=(--ticket-key-file "$WORK/ticket-key")
chmod 755 "$WORK"
SERVERS=()
PG_DATA=""
as_cluster_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop_servers() {
  for pid in "${SERVERS[@]:-}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  SERVERS=()
}
cleanup() {
  stop_servers
  [ -n "$PG_DATA" ] && as_cluster_owner "$PG/pg_ctl" -D "$PG_DATA" -m fast -w stop >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

# The keyword and game number are the build's settings, read from its cache.
setting() { sed -n "s/^$1:STRING=//p" "$BUILD/CMakeCache.txt"; }
KEYWORD=$(setting WUMPLET_KEYWORD)
GAME=$(setting WUMPLET_GAME_NUMBER)

# Valid submissions as the game sends them, sent in turn.
write_submission_load "$WORK" "$KEYWORD" "$GAME" "$SUBMISSIONS"
cat >"$WORK/missing.lua" <<'LUA'
request = function() return wrk.format("GET", "/missing", {["Connection"] = "close"}) end
LUA

# start_server OUTFILE DB: one more server on a free port, its port added to PORTS.
start_server() {
  "$SERVER_BIN" --listen 127.0.0.1:0 --db "$2" "${DOOR_FLAGS[@]}" >"$1" 2>&1 &
  SERVERS+=($!)
  for _ in $(seq 1 100); do grep -q "listening on" "$1" && break; sleep 0.1; done
  PORTS+=("$(grep -o '127.0.0.1:[0-9]*' "$1" | head -1 | cut -d: -f2)")
  [ -n "${PORTS[-1]}" ] || { echo "the server did not start:"; cat "$1"; exit 1; }
}

# load SCRIPT CONNECTIONS SECONDS PORT...: wrk against each port at once (connections split
# evenly); prints "requests/s p50_ms p99_ms errors" summed (rates, errors) or worst (p99) over ports.
load() {
  local script=$1 conns=$2 secs=$3
  shift 3
  local per=$((conns / $#)) i=0 pids=()
  for port in "$@"; do
    wrk -t$((per > 1 ? 2 : 1)) -c"$per" -d"${secs}s" --latency -s "$script" "http://127.0.0.1:$port" \
      >"$WORK/wrk.$i" 2>&1 &
    pids+=($!)
    i=$((i + 1))
  done
  wait "${pids[@]}"
  python3 - "$WORK"/wrk.* <<'PY'
import re, sys
def ms(v):
    n, unit = float(re.match(r"[\d.]+", v).group()), re.sub(r"[\d.]+", "", v)
    return n * {"us": 0.001, "ms": 1, "s": 1000, "m": 60000}[unit]
rate = errors = 0; p50 = []; p99 = []
for path in sys.argv[1:]:
    text = open(path).read()
    rate += float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
    p50.append(ms(re.search(r"\s50%\s+(\S+)", text).group(1)))
    p99.append(ms(re.search(r"\s99%\s+(\S+)", text).group(1)))
    for m in re.finditer(r"(Non-2xx or 3xx responses|Socket errors): (.*)", text):
        errors += sum(int(x) for x in re.findall(r"\d+", m.group(2)))
print("%.0f %.2f %.2f %d" % (rate, sum(p50) / len(p50), max(p99), errors))
PY
  rm -f "$WORK"/wrk.*
}

sizes_sqlite() {
  printf "  sizes: database %s bytes, log %s bytes\n" "$(stat -c %s "$1")" "$(stat -c %s "$1-wal" 2>/dev/null || echo 0)"
}
sizes_postgresql() {
  as_cluster_owner "$PG/psql" -XAtq -h "$WORK/pgsock" -p "$PG_PORT" -U wumplet -d scores -c \
    "SELECT '  sizes: database ' || pg_database_size('scores') || ' bytes, log ' || (SELECT sum(size) FROM pg_ls_waldir()) || ' bytes'"
}

start_cluster() {
  mkdir -p "$WORK/pg" "$WORK/pgsock"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$WORK/pg" "$WORK/pgsock"
  PG_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  (cd /tmp && as_cluster_owner "$PG/initdb" -D "$WORK/pg/data" -U wumplet -A trust -E UTF8 --locale=C >/dev/null)
  PG_DATA="$WORK/pg/data"
  (cd /tmp && as_cluster_owner "$PG/pg_ctl" -D "$PG_DATA" -l "$WORK/pg/log" -w \
    -o "-k $WORK/pgsock -p $PG_PORT -c listen_addresses=127.0.0.1 -c max_connections=300" start >/dev/null)
  as_cluster_owner "$PG/createdb" -h "$WORK/pgsock" -p "$PG_PORT" -U wumplet scores
}

# ---- Slow clients (the front door) -----------------------------------------------------------
# slow_clients_step CONNECTIONS PORT: submissions at CONNECTIONS with and without SLOW connections
# from 40 addresses 127.0.0.10..49 that each send one header byte every 4 s and never finish; one
# the server closes at its deadline is opened again at once, so SLOW stay open throughout.
slow_clients_step() {
  local conns=$1 port=$2 without with slow_pid
  without=$(load "$WORK/cycle.lua" "$conns" "$STEP" "$port")
  python3 - "$port" "$SLOW" $((STEP + 12)) >"$WORK/slow.out" 2>&1 <<'PY' &
import resource, selectors, socket, sys, time
port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
resource.setrlimit(resource.RLIMIT_NOFILE, (count + 256, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
header = b"GET /leaderboard HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4000
sel = selectors.DefaultSelector()
closed = 0
def open_one(n):
    s = socket.socket()
    s.bind(("127.0.0.%d" % (10 + n % 40), 0))
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", port))
    sel.register(s, selectors.EVENT_READ, [n, 0])
for n in range(count):
    open_one(n)
end, next_drip = time.time() + seconds, time.time() + 4
while time.time() < end:
    for key, _ in sel.select(timeout=0.2):
        sel.unregister(key.fileobj)
        key.fileobj.close()
        closed += 1
        open_one(key.data[0])
    if time.time() >= next_drip:
        next_drip += 4
        for key in list(sel.get_map().values()):
            try:
                key.fileobj.send(header[key.data[1] % len(header):][:1])
                key.data[1] += 1
            except OSError:
                pass
print("%d held open, %d closed by the server at their deadline and opened again" % (count, closed))
PY
  slow_pid=$!
  sleep 6  # all open, and past a first drip
  with=$(load "$WORK/cycle.lua" "$conns" "$STEP" "$port")
  wait "$slow_pid"
  echo "  slow clients: $(cat "$WORK/slow.out")"
  echo "  $conns connections without slow clients: $without; beside $SLOW slow ones: $with"
  python3 - "$without" "$with" <<'PY'
import sys
a, b = ([float(x) for x in v.split()] for v in sys.argv[1:])
print("  summary: beside the slow clients, submissions keep %.0f%% of their rate (%.0f/s of %.0f/s);"
      " p99 %.2f ms against %.2f ms (%.2fx)" % (100 * b[0] / a[0], b[0], a[0], b[2], a[2], b[2] / a[2]))
PY
}
# ------------------------------------------------------------------------------------------------
# The PostgreSQL store alone, two stores (as two servers) on a database of its own, after the HTTP
# loads: the same cycled submissions, then ones that are all new (every batch a durable commit).
store_alone_postgresql() {
  local tool="$BUILD/server/score_store_load" db="postgresql:///alone?host=$WORK/pgsock&port=$PG_PORT&user=wumplet"
  [ -x "$tool" ] || { echo "  (no $tool: store-alone figures skipped)"; return; }
  as_cluster_owner "$PG/createdb" -h "$WORK/pgsock" -p "$PG_PORT" -U wumplet alone
  for c in $CONNECTIONS; do
    echo "  store alone, $c in flight: cycled $("$tool" "$c" "$STEP" "$SUBMISSIONS" "$db" "$db");" \
      "all new $("$tool" "$c" "$STEP" 100000000 "$db" "$db")"
  done
}

echo "score server load: $SUBMISSIONS distinct submissions, Connection: close, ${STEPS} x ${STEP} s per load"
echo "columns: requests/s p50_ms p99_ms errors"
for store in $STORES; do
  PORTS=()
  case $store in
    sqlite)
      DB="$WORK/scores.sqlite"
      start_server "$WORK/server.0" "$DB"
      ;;
    postgresql)
      start_cluster
      DB="postgresql:///scores?host=$WORK/pgsock&port=$PG_PORT&user=wumplet"
      start_server "$WORK/server.0" "$DB"
      start_server "$WORK/server.1" "$DB"
      ;;
  esac
  ports=("${PORTS[@]}")
  echo "== $store (${#ports[@]} server process(es))"
  for c in $CONNECTIONS; do
    before=$(load "$WORK/missing.lua" "$c" "$STEP" "${ports[@]}")
    steps=()
    for s in $(seq 1 "$STEPS"); do
      steps+=("$(load "$WORK/cycle.lua" "$c" "$STEP" "${ports[@]}")")
      echo "  $c connections, step $s: ${steps[-1]}"
    done
    after=$(load "$WORK/missing.lua" "$c" "$STEP" "${ports[@]}")
    echo "  $c connections, 404 anchor before: $before, after: $after"
    python3 - "$STEP" "$before" "$after" "${steps[@]}" <<'PY'
import statistics, sys
step = float(sys.argv[1])
anchor = (float(sys.argv[2].split()[0]) + float(sys.argv[3].split()[0])) / 2
steps = [[float(x) for x in s.split()] for s in sys.argv[4:]]
rates = [s[0] for s in steps]
print("  summary: submissions %.0f/s = %.0f%% of the 404 rate %.0f/s; p50 %.2f ms, p99 %.2f ms (median of steps);"
      " last step %.0f%% of the first; %d submissions, %d errors"
      % (statistics.median(rates), 100 * statistics.median(rates) / anchor, anchor,
         statistics.median(s[1] for s in steps), statistics.median(s[2] for s in steps),
         100 * rates[-1] / rates[0], sum(rates) * step, sum(s[3] for s in steps)))
PY
  done
  if [ "$store" = sqlite ] && [ "$SLOW" -gt 0 ]; then slow_clients_step 10 "${ports[0]}"; fi
  "sizes_$store" "$DB"
  stop_servers
  # Last: its all-new submissions leave the cluster writing back for a while after.
  if [ "$store" = postgresql ]; then
    echo "== postgresql store alone (two stores on one database, no HTTP)"
    store_alone_postgresql
  fi
done
