#!/usr/bin/env python3
"""Times `nomen sheet` on a file of points against the I/O floor.

For each size (POINTS, then FACTOR times as many): writes a file of random
points, one "lon lat" line each in decimal degrees, and times
`nomen sheet --input FILE --format csv` at 1:25,000 and at every scale, and
the floor program, with standard input and output redirected to files; the
best wall time of RUNS runs and the largest peak resident set of each.

Each nomen run is checked before its time counts: exit status 0, nothing on
standard error, one output line per point and the header.

Targets (each printed as PASS or MISS):
  time    nomen's best time at most TIME_LIMIT times the floor's, on the
          same file;
  memory  nomen's peak resident set at FACTOR times the points at most
          MEM_LIMIT times the one at POINTS.

With --library, the sheet library's own time per point on the first file
(parse_point, sheet_at, name) is printed too: the part of nomen's time that
its batch loop cannot remove.

Exit status: 0 all targets met, 1 a target missed, 2 a run failed its check.
Normally started by nomen.sh, which builds nomen and the floor first.
"""

import argparse
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the launcher, the line count, the machine line)

TIME_LIMIT = 1.5
MEM_LIMIT = 1.10
MODES = {"25k": ["--scale", "25000"], "every": []}


def write_points(path, points, seed):
    """Points anywhere outside the polar caps (below 88° also when rounded
    to their 1 to 6 decimals)."""
    rng = random.Random(seed)
    with open(path, "w", encoding="ascii", newline="", buffering=1 << 20) as f:
        for _ in range(points):
            d = rng.randint(1, 6)
            f.write("%.*f %.*f\n" % (d, rng.uniform(-180, 180), d,
                                      rng.uniform(-87.9, 87.9)))


def check_nomen(points):
    def check(status, out_path, err_path):
        if status != 0:
            raise bench.RunFailed("nomen exited with status %d" % status)
        if os.path.getsize(err_path):
            with open(err_path, "rb") as f:
                raise bench.RunFailed("nomen wrote to standard error: %r"
                                      % f.read(200))
        got = bench.count_lines(out_path)
        if got != points + 1:
            raise bench.RunFailed("nomen wrote %d lines, expected %d"
                                  % (got, points + 1))
    return check


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--nomen", required=True, help="the nomen executable")
    ap.add_argument("--floor", required=True, help="the floor executable")
    ap.add_argument("--measure", required=True,
                    help="the measure launcher executable")
    ap.add_argument("--library",
                    help="the library timing program (nomen_library.cpp)")
    ap.add_argument("--work", required=True,
                    help="scratch directory for point and output files")
    ap.add_argument("--points", type=int, default=1000000)
    ap.add_argument("--factor", type=int, default=10)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args(argv)

    print("machine: %s" % bench.machine())
    print("best of %d runs; standard input and output redirected to files "
          "in %s" % (args.runs, args.work))
    print()
    sizes = [args.points] + ([args.points * args.factor]
                             if args.factor > 1 else [])
    header = "%-13s %9s %9s %9s %11s %9s %10s" % (
        "run", "points", "wall s", "cpu s", "points/s", "vs floor", "peak RSS")
    print(header)
    print("-" * len(header))
    results = {}
    try:
        for points in sizes:
            in_path = os.path.join(args.work, "points-%d.txt" % points)
            write_points(in_path, points, args.seed)
            floor = bench.measure(args.measure, "floor", [args.floor], in_path,
                                  args.work, args.runs,
                                  bench.check_floor_run)
            rows = []
            for mode, scale in MODES.items():
                cmd = [args.nomen, "sheet", "--input", "-", "--format",
                       "csv"] + scale
                r = bench.measure(args.measure, "nomen-" + mode, cmd, in_path,
                                  args.work, args.runs, check_nomen(points))
                results[(mode, points)] = (r, floor)
                rows.append(("nomen " + mode, r))
            rows.append(("floor", floor))
            if args.library and points == sizes[0]:
                library = subprocess.run([args.library, in_path], check=True,
                                         stdout=subprocess.PIPE,
                                         text=True).stdout.strip()
            os.remove(in_path)
            for label, r in rows:
                ratio = "" if label == "floor" else \
                    "%.2fx" % (r["wall"] / floor["wall"])
                print("%-13s %9d %9.3f %9.3f %11s %9s %7d KiB" % (
                    label, points, r["wall"], r["cpu"],
                    bench.mega(points / r["wall"]), ratio, r["rss"]))
            sys.stdout.flush()
    except bench.RunFailed as e:
        print("FAILED: %s" % e)
        return 2

    print()
    if args.library:
        print("%s (%d points)" % (library, sizes[0]))
        print()
    missed = False
    for mode in MODES:
        for points in sizes:
            r, floor = results[(mode, points)]
            ratio = r["wall"] / floor["wall"]
            ok = ratio <= TIME_LIMIT
            missed |= not ok
            print("%s  nomen %s time: %.2fx the floor at %d points "
                  "(target %.1fx)" % ("PASS" if ok else "MISS", mode, ratio,
                                      points, TIME_LIMIT))
        if len(sizes) > 1:
            small = results[(mode, sizes[0])][0]["rss"]
            big = results[(mode, sizes[1])][0]["rss"]
            ok = big <= small * MEM_LIMIT
            missed |= not ok
            print("%s  nomen %s memory: peak RSS %d KiB at %d points, %d KiB "
                  "at %d points (%+.1f%%, target within %+.0f%%)" % (
                      "PASS" if ok else "MISS", mode, small, sizes[0], big,
                      sizes[1], (big / small - 1) * 100,
                      (MEM_LIMIT - 1) * 100))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
