#!/usr/bin/env python3
# peer_ratios.py: the sprite workload of /work/shared/peerbench, our build(s) and the SDL2 and SFML
# peers alternated in one run on one X display, each figure beside SFML's VertexArray as a ratio.
#
# Every program prints one JSON line per (mode, size, N) when that step ends; the processor time of
# the whole process and of its main thread is read from /proc at each line, so each step's share
# (sprite set-up, 30 warm-up and 120 timed frames) gives processor ms per frame the same way for
# every program. Prints the lines as they come, then medians over the rounds and the ratio table.
#
#   DISPLAY=:n bench/peer_ratios.py [--rounds 2] [--ns 1000,5000,10000,16666] [--small-ns 5000,10000,16666]
#       [--peers /tmp/peerbench] ours=build/bench/bench_PeerSpritesBench [before=other/bench_PeerSpritesBench]
# Numbers only, never pass or fail.
import argparse
import json
import os
import statistics
import subprocess
import sys

TICK = os.sysconf("SC_CLK_TCK")
FRAMES = 150  # 30 warm-up and 120 timed frames per step


def cpu_ms(pid, tid=None):
    path = f"/proc/{pid}/task/{tid}/stat" if tid else f"/proc/{pid}/stat"
    try:
        with open(path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / TICK
    except OSError:
        return None


def run(cmd, env):
    """Runs one program; yields (record, process ms, main-thread ms) for each JSON line."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    last, last_main = 0.0, 0.0
    for line in p.stdout:
        line = line.strip()
        if not line.startswith("{"):
            continue
        now, main = cpu_ms(p.pid), cpu_ms(p.pid, p.pid)
        rec = json.loads(line)
        if now is not None and main is not None:
            yield rec, now - last, main - last_main
            last, last_main = now, main
    p.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--ns", default="1000,5000,10000,16666")
    ap.add_argument("--small-ns", default="5000,10000,16666")
    ap.add_argument("--peers", default=os.environ.get("PEERBENCH_OUT", "/tmp/peerbench"))
    ap.add_argument("builds", nargs="+", help="label=path of a bench_PeerSpritesBench")
    a = ap.parse_args()
    builds = [b.split("=", 1) for b in a.builds]
    env = dict(os.environ, vblank_mode="0", ALSOFT_DRIVERS="null")
    rows = {}  # (program, mode, size, n) -> list of (wall, cpu per frame, main cpu per frame)
    for r in range(a.rounds):
        for small, ns in (("", a.ns), ("small", a.small_ns)):
            size = 8 if small else 40
            steps = [("sfml", [f"{a.peers}/sfml_bench"] + ([small] if small else [])),
                     ("sdl2", [f"{a.peers}/sdl2_bench"] + ([small] if small else []))]
            for label, path in builds:
                steps.append((label, [path, str(size)]))
            for program, cmd in steps:
                e = dict(env, PEER_NS=ns, PEER_LABEL="real_cells")
                for rec, cpu, main_cpu in run(cmd, e):
                    key = (program, rec["mode"], rec["size"], rec["n"])
                    rows.setdefault(key, []).append((rec["ms_median"], cpu / FRAMES, main_cpu / FRAMES))
                    print(json.dumps(dict(rec, run=r, program=program, cpu_ms_step=round(cpu / FRAMES, 3),
                                          main_cpu_ms=round(main_cpu / FRAMES, 3))), flush=True)
            # The peers' own quad size, for the 40 px workload and the first build only.
            if not small:
                for label, path in builds[:1]:
                    e = dict(env, PEER_NS=ns, PEER_LABEL="peer_quad")
                    for rec, cpu, main_cpu in run([path, "40q"], e):
                        key = (label, rec["mode"], rec["size"], rec["n"])
                        rows.setdefault(key, []).append((rec["ms_median"], cpu / FRAMES, main_cpu / FRAMES))
                        print(json.dumps(dict(rec, run=r, program=label, cpu_ms_step=round(cpu / FRAMES, 3),
                                              main_cpu_ms=round(main_cpu / FRAMES, 3))), flush=True)

    med = {k: tuple(statistics.median(v[i] for v in vs) for i in range(3)) for k, vs in rows.items()}
    print(f"\nmedians of {a.rounds} rounds: wall ms / cpu ms / main-thread cpu ms per frame; ratio to SFML VertexArray")
    print(f"{'program':<12} {'mode':<12} {'size':>4} {'n':>6} {'wall':>8} {'cpu':>8} {'main':>8} {'wall/VA':>8} {'cpu/VA':>8} {'main us/sprite':>15}")
    for k in sorted(med, key=lambda k: (k[2], k[3], k[0], k[1])):
        program, mode, size, n = k
        va = med.get(("sfml", "vertexarray", size, n))
        w, c, m = med[k]
        rw = f"{w / va[0]:.2f}" if va else "-"
        rc = f"{c / va[1]:.2f}" if va else "-"
        print(f"{program:<12} {mode:<12} {size:>4} {n:>6} {w:>8.2f} {c:>8.2f} {m:>8.2f} {rw:>8} {rc:>8} {1000 * m / n:>15.3f}")


if __name__ == "__main__":
    sys.exit(main())
