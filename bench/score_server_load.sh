#!/bin/bash
# Load figures of the score server on loopback: requests per second and latency percentiles from
# wrk (Debian package "wrk"), one new connection per request as the game makes them.
# Usage: bench/score_server_load.sh [build dir] [connections...]   (default: build, 10 50 200)
set -euo pipefail
BUILD=${1:-build}
shift || true
CONNECTIONS=${*:-10 50 200}
command -v wrk >/dev/null || { echo "needs wrk (apt-get install -y wrk)"; exit 1; }
WORK=$(mktemp -d /tmp/score-load.XXXXXX)
"$BUILD/server/wumplet-scores" --listen 127.0.0.1:0 --db "$WORK/scores.sqlite" >"$WORK/server.log" 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null; wait $SERVER 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 1 50); do grep -q "listening on" "$WORK/server.log" && break; sleep 0.1; done
PORT=$(grep -o '127.0.0.1:[0-9]*' "$WORK/server.log" | head -1 | cut -d: -f2)

# A valid submission: the game's payload, scrambled with the build's keyword, marker words.
TARGET=$(python3 - <<'PY'
key = "WumpletZarnFrameScrambleKeyword-2026-RingOfColumnsJumpKick"
game = 4127
table = [(i + ord(key[i % len(key)]) + game) % 92 for i in range(64)]
payload = "LOAD{Load        {4127{0001{0000{500{120{0{0{90{1{ZARN{"
k, out = 0, ""
for i, c in enumerate(payload):
    k = (k + table[i % 64]) % 92
    out += chr((ord(c) - 32 + k) % 92 + 32)
marks = dict(zip("&\\'`\"/>#^{}<|%?+$, ", "ABCDEFGHIJKLMPQRSTU"))
print("/Scores.php?Game=%04d&Score=" % game + "".join("*!%s!*" % marks[c] if c in marks else c for c in out))
PY
)
for c in $CONNECTIONS; do
  echo "== $c concurrent clients"
  wrk -t2 -c"$c" -d10s --latency "http://127.0.0.1:$PORT$TARGET" | grep -E "Latency Distribution|50%|90%|99%|Requests/sec|Non-2xx|Socket errors"
done
