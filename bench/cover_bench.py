#!/usr/bin/env python3
"""Times `nomen cover` on areas and tracks, against a shapely script on the
tracks, and shows that a large cover streams in bounded memory.

Cases (the shapes from cover_shapes.py, GeoJSON on WGS 84; output CSV to a
file):
  areas    ragged rings of 1,000, 10,000 and 100,000 vertices at
           1:100,000, and of 10,000 and 100,000 at 1:25,000;
  tracks   walks of 10,000 and 100,000 points at 1:10,000 and 1:2,000,
           the 10,000-point one also through cover_shapely.py (the shape
           prepared once, every cell of its box tested), run by
           /usr/bin/python3;
  stream   a 1:2,000 box of 1,664,068 sheets: the time to its first line
           through a pipe, and its peak resident set written whole against
           that of a box of 14,308 sheets.

Each case runs ROUNDS times, interleaved with the others (a slow spell of
a shared machine falls on all of them); the median wall time and the
largest peak resident set (the child's own, from wait4) are kept. With
--before, a second nomen (an older build) runs the same cases, each run
stopped after --limit seconds, and its figures stand beside.

Targets (PASS or MISS): the 10,000-vertex area at 1:25,000 under 2 s, the
100,000-vertex area at 1:100,000 under 1 s, the 10,000-point track at
1:10,000 and 1:2,000 at most the shapely script's time (the medians of the
ratios of each round), and the large box's peak resident set at most
16 MiB above the small one's.

Exit status: 0 every target met, 1 one missed, 2 a run failed.
Normally started by cover.sh, which builds nomen first.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, out_path, limit=None):
    """Wall seconds and peak KiB of one run, its stdout to out_path; None
    for the time when it was stopped at the limit."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdout=out, stderr=subprocess.PIPE)
        deadline = None if limit is None else start + limit
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                break
            if deadline and time.perf_counter() > deadline:
                p.kill()
                os.wait4(p.pid, 0)
                return None, None
            time.sleep(0.002)
        wall = time.perf_counter() - start
    err = p.stderr.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0 or err:
        sys.exit(f"run failed: {' '.join(argv)} (status {os.waitstatus_to_exitcode(status)}): {err}")
    return wall, usage.ru_maxrss


def lines(path):
    with open(path, "rb") as f:
        return sum(1 for _ in f)


def first_line_seconds(argv):
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    p.stdout.readline()
    first = time.perf_counter() - start
    p.kill()
    p.wait()
    return first


def main():
    a = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    a.add_argument("--nomen", required=True)
    a.add_argument("--before", help="an older nomen to time beside")
    a.add_argument("--limit", type=float, default=120, help="seconds before a run of --before is stopped")
    a.add_argument("--rounds", type=int, default=5)
    a.add_argument("--work", required=True)
    o = a.parse_args()

    shapes = {}
    for kind, n in [("area", 1000), ("area", 10000), ("area", 100000), ("track", 10000), ("track", 100000)]:
        path = os.path.join(o.work, f"{kind}{n}.geojson")
        subprocess.run([sys.executable, os.path.join(HERE, "cover_shapes.py"), kind, str(n), "-o", path], check=True)
        shapes[kind, n] = path
    cases = [
        ("area", 1000, 100000), ("area", 10000, 100000), ("area", 100000, 100000),
        ("area", 10000, 25000), ("area", 100000, 25000),
        ("track", 10000, 10000), ("track", 10000, 2000), ("track", 100000, 10000), ("track", 100000, 2000),
    ]
    out = os.path.join(o.work, "out.csv")
    times = {c: [] for c in cases}
    before = {c: [] for c in cases}
    shapely = {s: [] for s in (10000, 2000)}
    ratios = {s: [] for s in (10000, 2000)}
    sheets, peaks = {}, {}
    stopped = set()
    for _ in range(o.rounds):
        for c in cases:
            kind, n, scale = c
            argv = ["cover", shapes[kind, n], "-s", str(scale), "-f", "csv"]
            wall, peak = run([o.nomen] + argv, out)
            times[c].append(wall)
            peaks[c] = max(peaks.get(c, 0), peak)
            sheets[c] = lines(out) - 1
            if kind == "track" and n == 10000:
                py, _ = run(["/usr/bin/python3", os.path.join(HERE, "cover_shapely.py"), shapes[kind, n], str(scale)], out)
                shapely[scale].append(py)
                ratios[scale].append(wall / py)
            if o.before and c not in stopped:
                wall, _ = run([o.before] + argv, out, o.limit)
                if wall is None:
                    stopped.add(c)
                else:
                    before[c].append(wall)

    print(f"nomen: {o.nomen}" + (f"; before: {o.before}" if o.before else ""))
    print()
    print("| shape | scale | sheets | " + ("before | " if o.before else "") + "now | peak RSS | ms per 1,000 (vertices + sheets) |")
    print("|---|---|---|" + ("---|" if o.before else "") + "---|---|---|")
    for c in cases:
        kind, n, scale = c
        t = statistics.median(times[c])
        b = ""
        if o.before:
            b = (f"> {o.limit:.0f} s | " if c in stopped else f"{statistics.median(before[c]):.2f} s | ")
        per = 1e6 * t / (n + sheets[c])
        print(f"| {kind} of {n:,} {'vertices' if kind == 'area' else 'points'} | 1:{scale:,} | {sheets[c]:,} | {b}"
              f"{t:.3f} s | {peaks[c] / 1024:.0f} MiB | {per:.2f} |")
    print()
    for scale in (10000, 2000):
        print(f"track of 10,000 points at 1:{scale:,}: nomen {statistics.median(times['track', 10000, scale]):.3f} s, "
              f"shapely script {statistics.median(shapely[scale]):.3f} s, ratio {statistics.median(ratios[scale]):.2f}")

    big = ["cover", "-s", "2k", "--box", "30", "50", "45", "58", "-f", "csv"]
    small = ["cover", "-s", "2k", "--box", "30", "50", "31", "51", "-f", "csv"]
    first = statistics.median(first_line_seconds([o.nomen] + big) for _ in range(o.rounds))
    whole, big_peak = run([o.nomen] + big, out)
    _, small_peak = run([o.nomen] + small, out)
    print(f"1:2,000 box of {lines(out) - 1:,} sheets: peak {small_peak / 1024:.0f} MiB")
    _, _ = run([o.nomen] + big, out)
    print(f"1:2,000 box of {lines(out) - 1:,} sheets: first line after {first:.3f} s, all in {whole:.2f} s, "
          f"peak {big_peak / 1024:.0f} MiB")
    if o.before:
        first = first_line_seconds([o.before] + big)
        whole, peak = run([o.before] + big, out, o.limit)
        print(f"  before: first line after {first:.3f} s, " +
              ("stopped" if whole is None else f"all in {whole:.2f} s, peak {peak / 1024:.0f} MiB"))
    print()

    targets = [
        ("area of 10,000 vertices at 1:25,000 under 2 s", statistics.median(times['area', 10000, 25000]) < 2),
        ("area of 100,000 vertices at 1:100,000 under 1 s", statistics.median(times['area', 100000, 100000]) < 1),
        ("track at 1:10,000 at most the shapely script's time", statistics.median(ratios[10000]) <= 1),
        ("track at 1:2,000 at most the shapely script's time", statistics.median(ratios[2000]) <= 1),
        ("1:2,000 box streams: peak at most 16 MiB above the small box's", big_peak <= small_peak + 16 * 1024),
    ]
    missed = False
    for text, ok in targets:
        print(("PASS " if ok else "MISS ") + text)
        missed = missed or not ok
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
