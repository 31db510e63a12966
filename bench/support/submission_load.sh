# submission_load.sh: sourced by the score server's load benches. write_submission_load WORK KEYWORD
# GAME COUNT writes WORK/targets, COUNT valid submissions as the game sends them (scrambled payload,
# then marker words), and WORK/cycle.lua, a wrk script that sends them in turn, one connection each.
write_submission_load() {
  local work=$1
  KEYWORD="$2" GAME="$3" COUNT="$4" python3 - >"$work/targets" <<'PY'
import os
key, game, count = os.environ["KEYWORD"], int(os.environ["GAME"]), int(os.environ["COUNT"])
table = [(i + ord(key[i % len(key)]) + game) % 92 for i in range(64)]
marks = dict(zip("&\\'`\"/>#^{}<|%?+$, ", "ABCDEFGHIJKLMPQRSTU"))
for n in range(count):
    identity = "".join(chr(65 + (n // 26 ** d) % 26) for d in range(4))
    name = ("Load %d" % n).ljust(12)
    scores = "{".join(str(v) for v in (100 + n * 7 % 997, n % 50, n * 3 % 500, 1, n % 31, 0))
    payload = "%s{%s{%04d{0001{0000{%s{ZARN{" % (identity, name, game, scores)
    k, out = 0, ""
    for i, c in enumerate(payload):
        k = (k + table[i % 64]) % 92
        out += chr((ord(c) - 32 + k) % 92 + 32)
    print("/Scores.php?Game=%04d&Score=" % game + "".join("*!%s!*" % marks[c] if c in marks else c for c in out))
PY
  cat >"$work/cycle.lua" <<LUA
local targets = {}
for line in io.lines("$work/targets") do targets[#targets + 1] = line end
local at = math.random(#targets)
request = function()
  at = at % #targets + 1
  return wrk.format("GET", targets[at], {["Connection"] = "close"})
end
LUA
}
