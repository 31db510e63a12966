#!/bin/bash
# Verified runs per second on loopback: the real server with its replay workers (SQLite store),
# RUNS bot runs recorded from the seeds of real tickets (wumplet-seeded-run), uploaded by UPLOADERS
# clients at once, first alone, then with wrk sending GET submissions beside them (SUBMITTERS
# connections, one request per connection as the game makes them). Prints runs/s, updates
# replayed per second (a ten-minute run is 36,000 updates) and the submissions/s served meanwhile.
# Usage: bench/run_verify_load.sh [build dir]   RUNS=120 UPLOADERS=8 SUBMITTERS=10 WORKERS=2
set -euo pipefail
BUILD=${1:-build}
RUNS=${RUNS:-120}
UPLOADERS=${UPLOADERS:-8}
SUBMITTERS=${SUBMITTERS:-10}
WORKERS=${WORKERS:-2}
SERVER="$BUILD/server/wumplet-scores"
RECORDER="$BUILD/server/wumplet-seeded-run"
for b in "$SERVER" "$RECORDER"; do [ -x "$b" ] || { echo "no $b: build wumplet-scores and wumplet-seeded-run"; exit 1; }; done
command -v wrk >/dev/null || { echo "needs wrk"; exit 1; }
WORK=$(mktemp -d /tmp/run-verify-load.XXXXXX)
PID=""
cleanup() { [ -n "$PID" ] && kill "$PID" 2>/dev/null && wait "$PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
setting() { sed -n "s/^$1:STRING=//p" "$BUILD/CMakeCache.txt"; }

"$SERVER" --listen 127.0.0.1:0 --db "$WORK/scores.sqlite" --submit-rate 0 --page-rate 0 --max-per-address 100000 \
  --upload-rate 3840 --new-identities 3840 --verify-workers "$WORKERS" >"$WORK/server.log" 2>&1 &
PID=$!
for _ in $(seq 100); do grep -q "listening on" "$WORK/server.log" && break; sleep 0.1; done
PORT=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/server.log")

WORK="$WORK" PORT="$PORT" RUNS="$RUNS" UPLOADERS="$UPLOADERS" SUBMITTERS="$SUBMITTERS" RECORDER="$RECORDER" \
KEYWORD="$(setting WUMPLET_KEYWORD)" GAME="$(setting WUMPLET_GAME_NUMBER)" python3 - <<'PY'
import http.client, os, re, subprocess, threading, time
work, port, runs = os.environ["WORK"], int(os.environ["PORT"]), int(os.environ["RUNS"])
uploaders, submitters = int(os.environ["UPLOADERS"]), int(os.environ["SUBMITTERS"])
key, game = os.environ["KEYWORD"], int(os.environ["GAME"])

def request(method, target, body=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    c.request(method, target, body=body, headers={"Connection": "close"})
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, data

def name(n):
    return "".join(chr(65 + (n // 26 ** d) % 26) for d in range(4))

# Valid GET submissions as the game sends them, for wrk.
table = [(i + ord(key[i % len(key)]) + game) % 92 for i in range(64)]
marks = dict(zip("&\\'`\"/>#^{}<|%?+$, ", "ABCDEFGHIJKLMPQRSTU"))
with open(work + "/targets", "w") as out:
    for n in range(300):
        payload = "S%s{%s{%04d{0001{0000{%d{1{2{2{3{3{ZARN{" % (name(n), ("Load %d" % n).ljust(12), game, 100 + n)
        k, text = 0, ""
        for i, ch in enumerate(payload):
            k = (k + table[i % 64]) % 92
            text += chr((ord(ch) - 32 + k) % 92 + 32)
        out.write("/Scores.php?Game=%04d&Score=" % game + "".join("*!%s!*" % marks[c] if c in marks else c for c in text) + "\n")
with open(work + "/cycle.lua", "w") as out:
    out.write('local t = {}\nfor l in io.lines("%s/targets") do t[#t + 1] = l end\nlocal at = 0\n'
              'request = function() at = at %% #t + 1 return wrk.format("GET", t[at], {["Connection"] = "close"}) end\n' % work)

def prepare(count, tag):
    batch, longest = [], 0
    for n in range(count):
        identity = tag + name(n)
        status, body = request("GET", "/runs/seed?id=" + identity)
        seed, ticket = body.decode().split()
        path = "%s/%s.run" % (work, identity)
        figures = subprocess.run([os.environ["RECORDER"], seed, str(1 + n % 3), "8", path], capture_output=True, text=True).stdout.split()
        if len(figures) != 3: continue  # no scoring run among eight from this seed
        longest = max(longest, int(figures[2]))
        batch.append((identity, ticket, open(path, "rb").read(), int(figures[1])))
    return batch, longest

def upload_all(batch):
    results, lock, at = [], threading.Lock(), [0]
    def worker():
        while True:
            with lock:
                if at[0] >= len(batch): return
                item = batch[at[0]]; at[0] += 1
            status, body = request("POST", "/runs?id=%s&ticket=%s" % (item[0], item[1]), item[2])
            with lock: results.append(status)
    threads = [threading.Thread(target=worker) for _ in range(uploaders)]
    began = time.time()
    for t in threads: t.start()
    for t in threads: t.join()
    return time.time() - began, results

alone, longest1 = prepare(runs, "A")
beside, longest2 = prepare(runs, "B")
time.sleep(max(longest1, longest2) / 1000 + 0.5)
for label, batch, with_wrk in (("alone", alone, False), ("beside submissions", beside, True)):
    time.sleep(6)  # the upload bucket (64 a second, 320 at once) full again
    wrk = None
    if with_wrk:
        wrk = subprocess.Popen(["wrk", "-t1", "-c%d" % submitters, "-d600s", "-s", work + "/cycle.lua", "http://127.0.0.1:%d" % port],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        time.sleep(1)
        before = int(re.search(r'route="submit",code="200"\} (\d+)', request("GET", "/metrics")[1].decode()).group(1))
    seconds, statuses = upload_all(batch)
    updates = sum(item[3] for item in batch)
    others = ", ".join("%d answered %d" % (statuses.count(c), c) for c in sorted(set(statuses)) if c != 200)
    line = "%-19s %d runs (%d verified%s) in %.2f s: %.1f runs/s, %.0f updates/s (%.0fx real time)" % (
        label, len(batch), statuses.count(200), "; " + others if others else "", seconds, len(batch) / seconds, updates / seconds, updates / seconds / 60)
    if wrk:
        after = int(re.search(r'route="submit",code="200"\} (\d+)', request("GET", "/metrics")[1].decode()).group(1))
        wrk.terminate(); wrk.wait()
        line += "; submissions beside: %.0f/s" % ((after - before) / seconds)
    print(line)
PY
