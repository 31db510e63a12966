#!/bin/bash
# Resident memory of the score server holding 10,000 connections on 127.0.0.1, each sending a
# header of many short lines (the cheapest bytes for a client, the dearest heap for a parser
# that keeps every field), in several shapes. Prints numbers only; never passes or fails.
#   bench/front_door_memory.sh [SERVER [CONNECTIONS]]   (default build/server/wumplet-scores, 10000)
# Run it on two builds (say, before and after a change) to compare them in one sitting.
set -euo pipefail
cd "$(dirname "$0")/.."
server=${1:-build/server/wumplet-scores}
connections=${2:-10000}
# The client and the server each hold every connection, with room to spare; each is its own
# process, so each needs the count, not twice it.
want=$((connections + 1024))
hard=$(ulimit -Hn)
[ "$hard" = unlimited ] || [ "$hard" -ge "$want" ] || want=$hard
ulimit -n "$want"

work=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# Shapes: what each connection sends once connected, then holds without another byte.
#   silent:     nothing
#   unfinished: about 3.9 KB of two-byte header lines, never ended
#   get-body:   the same lines, ended, on a GET announcing a 4,000-byte body never sent
#   post-body:  the same on a POST (a method never served, which may carry a body)
measure() {
  local shape=$1 port out
  rm -f "$work/scores.sqlite"
  "$server" --listen 127.0.0.1:0 --db "$work/scores.sqlite" --request-deadline 120 \
      --max-connections $((connections + 100)) --max-per-address 1000000 >"$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 100); do grep -q "listening on" "$work/out" && break; sleep 0.1; done
  port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/out")
  local idle
  idle=$(rss_kb $pid)
  out=$(python3 - "$port" "$connections" "$shape" "$pid" <<'EOF'
import socket, sys, time
port, count, shape, pid = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
lines = b"a:\r\n" * 960
heads = {
    "silent": b"",
    "unfinished": b"GET /leaderboard HTTP/1.1\r\nHost: 127.0.0.1\r\n" + lines,
    "get-body": b"GET /leaderboard HTTP/1.1\r\nHost: 127.0.0.1\r\n" + lines + b"Content-Length: 4000\r\n\r\n",
    "post-body": b"POST /leaderboard HTTP/1.1\r\nHost: 127.0.0.1\r\n" + lines + b"Content-Length: 4000\r\n\r\n",
}
payload = heads[shape]
held, started = [], time.time()
for i in range(count):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    if payload:
        s.sendall(payload)
    held.append(s)
    if time.time() - started > 60:
        break
time.sleep(3)  # the server reads what is queued
def rss():
    for line in open("/proc/%s/status" % pid):
        if line.startswith("VmRSS"):
            return int(line.split()[1])
waiting = 0  # neither answered nor closed by the server
for s in held:
    s.setblocking(False)
    try:
        s.recv(1, socket.MSG_PEEK)
    except BlockingIOError:
        waiting += 1
    except OSError:
        pass
print(len(held), waiting, rss())
for s in held:
    s.close()
EOF
)
  kill $pid; wait $pid 2>/dev/null || true
  read -r sent waiting rss <<<"$out"
  printf "%-11s %6d connections, %6d held waiting: RSS %7.1f MB (idle server %5.1f MB), %6.1f KB a connection\n" \
      "$shape" "$sent" "$waiting" "$(echo "$rss / 1024" | bc -l)" "$(echo "$idle / 1024" | bc -l)" \
      "$(echo "($rss - $idle) / $sent" | bc -l)"
}

echo "server: $server"
for shape in silent unfinished get-body post-body; do measure $shape; done
