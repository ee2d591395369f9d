#!/usr/bin/env python3
"""Times nomen's batch formats, grid coordinates and short calls.

Batch (for each size: POINTS, then FACTOR times as many): writes a file of
random points, one "lon lat" line each in decimal degrees, and times on it,
with standard input and output redirected to files:

  nomen sheet --format csv at 1:25,000 and at every scale, and --format
  jsonl and geojson at 1:25,000; beside each
    floor        bench/exact_floor.cpp writing the very bytes nomen wrote
                 (its own output of the run before the clock), parsing each
                 input line as it goes: the least a batch run can do;
    copy         cat of those bytes: the limit of writing them at all;
    stdio floor  bench/floor.cpp's points mode (fgets, strtod, snprintf,
                 stdio, fixed names of about as many bytes), the floor of
                 run.sh's nomen suite (CSV only);
  nomen grid --format csv against cs2cs (PROJ's command line, one zone for
  every point, -f %.3f), and nomen sheet --grid at 1:25,000 against cs2cs
  the other way.

Start-up: RUNS rounds (of --starts runs each) of /bin/true and nomen calls
needing neither PROJ nor GDAL, PROJ, and GDAL, each with standard input
/dev/null.

The runs of a round follow one another (every case once a round, so that
a change in the machine's load falls on all of them); a ratio is the median
of the ratios of the rounds, where the two runs were side by side. With
--before NOMEN (an earlier build), every nomen case runs that build too in
the same rounds, its ratio to this one is printed, and whether it wrote the
same bytes.

Each nomen run is checked before its time counts: exit status 0, nothing on
standard error, and the same bytes as its first run.

Exit status: 0 every target met, 1 a target missed, 2 a run failed its check.
Normally started by nomen_speed.sh, which builds nomen and the helpers first.
"""

import argparse
import csv
import filecmp
import os
import random
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the launcher, the line count, the machine line)

MEM_LIMIT = 1.10
# (label, arguments of nomen sheet) of the batch cases.
SHEET_CASES = [
    ("25k csv", ["--scale", "25000", "--format", "csv"]),
    ("every csv", ["--format", "csv"]),
    ("25k jsonl", ["--scale", "25000", "--format", "jsonl"]),
    ("25k geojson", ["--scale", "25000", "--format", "geojson"]),
]
STDIO_FLOOR_ARGS = {"25k csv": ["points"], "every csv": ["points", "every"]}
# The zone of cs2cs's grid: one zone for all points, as cs2cs takes one CRS.
CS2CS_GRID = "EPSG:28407"
# Short calls: (label, arguments).
STARTS = [
    ("--version", ["--version"]),
    ("sheet (no PROJ)", ["sheet", "37.6", "55.7", "-s", "100k"]),
    ("grid (PROJ)", ["grid", "37.6", "55.7"]),
    ("cover (GDAL)", ["cover", "--scale", "1000000", "--box", "31", "50", "40", "58"]),
]
# Targets: (what, limit).
TARGETS = {
    "start no PROJ": 3.0,        # x /bin/true
    "start PROJ": 10.0,          # x /bin/true
    "start memory KiB": 4096,    # peak of a call needing neither
    "25k csv": 0.6,              # x the stdio floor
    "every csv": 1.0,            # x the stdio floor
    "25k jsonl": 1.3,            # x nomen's CSV of the same round
    "25k geojson": 3.0,          # x nomen's CSV of the same round
    "grid": 0.3,                 # x cs2cs
    "sheet --grid": 0.5,         # x cs2cs
}


def write_points(path, points, seed):
    """Points anywhere outside the polar caps (below 88° also when rounded
    to their 1 to 6 decimals)."""
    rng = random.Random(seed)
    with open(path, "w", encoding="ascii", newline="", buffering=1 << 20) as f:
        for _ in range(points):
            d = rng.randint(1, 6)
            f.write("%.*f %.*f\n" % (d, rng.uniform(-180, 180), d,
                                      rng.uniform(-87.9, 87.9)))


def swap_columns(src, dst, columns):
    """dst: the chosen columns of src's lines, blank-separated; src is CSV
    with a header when columns[0] is 1, blank-separated when 0."""
    skip, picks = columns
    with open(src, newline="") as f, open(dst, "w", buffering=1 << 20) as g:
        rows = csv.reader(f) if skip else (line.split() for line in f)
        for k, parts in enumerate(rows):
            if k < skip:
                continue
            g.write(" ".join(parts[i] for i in picks) + "\n")


class Case:
    def __init__(self, label, cmd, stdin, group, nomen=True):
        self.label, self.cmd, self.stdin, self.group = label, cmd, stdin, group
        self.nomen = nomen
        self.walls, self.cpus, self.rss, self.bytes = [], [], 0, 0
        self.first = None  # the output of the first run, for nomen cases
        self.same_as = None

    def check(self, status, out_path, err_path):
        if status != 0:
            raise bench.RunFailed("%s exited with status %d" % (self.label, status))
        if self.nomen and os.path.getsize(err_path):
            with open(err_path, "rb") as f:
                raise bench.RunFailed("%s wrote to standard error: %r"
                                      % (self.label, f.read(200)))
        if self.nomen:
            if self.first is None:
                self.first = out_path + "." + str(id(self))
                shutil.copyfile(out_path, self.first)
            elif not filecmp.cmp(self.first, out_path, shallow=False):
                raise bench.RunFailed("%s wrote other bytes than its first run" % self.label)


def run_rounds(measure_exe, cases, work, rounds):
    out_path = os.path.join(work, "run.out")
    err_path = os.path.join(work, "run.err")
    for _ in range(rounds):
        for c in cases:
            try:
                wall, cpu, rss, status = bench.run_once(
                    measure_exe, c.cmd, c.stdin, out_path, err_path)
                c.check(status, out_path, err_path)
                c.bytes = os.path.getsize(out_path)
            finally:
                for p in (out_path, err_path):
                    if os.path.exists(p):
                        os.remove(p)
            c.walls.append(wall)
            c.cpus.append(cpu)
            c.rss = max(c.rss, rss)


def ratio(a, b):
    return statistics.median(x / y for x, y in zip(a.walls, b.walls))


def batch(args, points, verdicts, first):
    work = args.work
    in_path = os.path.join(work, "points-%d.txt" % points)
    write_points(in_path, points, args.seed)
    answers = {}
    cases = []
    # Beyond the first size only CSV, whose memory is compared.
    sheet_cases = [(label, extra) for label, extra in SHEET_CASES if first or label.endswith("csv")]
    # nomen's own outputs first: the floors write these bytes.
    for label, extra in sheet_cases:
        answers[label] = os.path.join(work, "answers-%s.out" % label.replace(" ", "-"))
        with open(in_path, "rb") as i, open(answers[label], "wb") as o:
            subprocess.run([args.nomen, "sheet", "--input", "-"] + extra, stdin=i, stdout=o, check=True)
    for label, extra in sheet_cases:
        nomen = Case("nomen " + label, [args.nomen, "sheet", "--input", "-"] + extra, in_path, label)
        nomen.first = answers[label]
        cases.append(nomen)
        if args.before:
            cases.append(Case("before " + label, [args.before, "sheet", "--input", "-"] + extra, in_path, label))
        headers = "0" if "jsonl" in label else "1"
        cases.append(Case("floor " + label, [args.floor, answers[label], headers], in_path, label, nomen=False))
        cases.append(Case("copy " + label, ["/bin/cat", answers[label]], "/dev/null", label, nomen=False))
        if label in STDIO_FLOOR_ARGS:
            cases.append(Case("stdio floor " + label, [args.stdio_floor] + STDIO_FLOOR_ARGS[label], in_path, label,
                              nomen=False))
    grid_cases = []
    if args.cs2cs and first:
        latlon = os.path.join(work, "latlon-%d.txt" % points)
        swap_columns(in_path, latlon, (0, (1, 0)))
        grid_out = os.path.join(work, "grid-%d.csv" % points)
        with open(in_path, "rb") as i, open(grid_out, "wb") as o:
            subprocess.run([args.nomen, "grid", "--input", "-", "--format", "csv"], stdin=i, stdout=o, check=True)
        en = os.path.join(work, "en-%d.txt" % points)     # easting northing, for nomen
        ne = os.path.join(work, "ne-%d.txt" % points)     # northing easting, for cs2cs
        swap_columns(grid_out, en, (1, (6, 5)))
        swap_columns(grid_out, ne, (1, (5, 6)))
        grid_cases = [
            Case("nomen grid", [args.nomen, "grid", "--input", "-", "--format", "csv"], in_path, "grid"),
            Case("cs2cs grid", [args.cs2cs, "-f", "%.3f", "EPSG:4284", CS2CS_GRID], latlon, "grid", nomen=False),
            Case("nomen sheet --grid", [args.nomen, "sheet", "--grid", "--input", "-", "--scale", "25000",
                                        "--format", "csv"], en, "sheet --grid"),
            Case("cs2cs inverse", [args.cs2cs, "-f", "%.9f", CS2CS_GRID, "EPSG:4284"], ne, "sheet --grid",
                 nomen=False),
        ]
        if args.before:
            grid_cases.insert(1, Case("before grid", [args.before, "grid", "--input", "-", "--format", "csv"],
                                      in_path, "grid"))
            grid_cases.insert(4, Case("before sheet --grid", [args.before, "sheet", "--grid", "--input", "-",
                                                              "--scale", "25000", "--format", "csv"], en,
                                      "sheet --grid"))
        cases += grid_cases
    run_rounds(args.measure, cases, work, args.runs)
    by = {c.label: c for c in cases}

    header = "%-24s %9s %9s %9s %10s %8s %8s %8s" % (
        "run", "points", "median s", "cpu s", "peak RSS", "out MB", "ratio", "vs")
    print(header)
    print("-" * len(header))

    def row(c, base=None, base_label=""):
        r = "%.2fx" % ratio(c, base) if base else ""
        print("%-24s %9d %9.3f %9.3f %6d KiB %8.1f %8s %s" % (
            c.label, points, statistics.median(c.walls), statistics.median(c.cpus), c.rss, c.bytes / 1e6, r,
            base_label))

    for label, _ in sheet_cases:
        n = by["nomen " + label]
        floor = by["floor " + label]
        row(n, floor, "floor")
        if args.before:
            b = by["before " + label]
            row(b, n, "this nomen")
            same = filecmp.cmp(b.first, n.first, shallow=False)
            print("%-24s %s" % ("", "same bytes as before" if same else "OTHER BYTES than before"))
        row(floor)
        row(by["copy " + label], floor, "floor")
        if label in STDIO_FLOOR_ARGS:
            stdio = by["stdio floor " + label]
            row(stdio, floor, "floor")
            print("%-24s nomen %.2fx the stdio floor" % ("", ratio(n, stdio)))
            verdicts.append((label, points, ratio(n, stdio), TARGETS[label], "the stdio floor"))
        if label != "25k csv" and label.startswith("25k"):
            print("%-24s nomen %.2fx nomen's CSV of the same rounds" % ("", ratio(n, by["nomen 25k csv"])))
            verdicts.append((label, points, ratio(n, by["nomen 25k csv"]), TARGETS[label], "nomen's CSV"))
    for c in grid_cases:
        row(c)
    if grid_cases:
        for n, ref, key in (("nomen grid", "cs2cs grid", "grid"), ("nomen sheet --grid", "cs2cs inverse",
                                                                    "sheet --grid")):
            print("%-24s %.2fx %s" % (n, ratio(by[n], by[ref]), ref))
            verdicts.append((key, points, ratio(by[n], by[ref]), TARGETS[key], ref))
            if args.before:
                b = by["before " + n[6:]]
                print("%-24s %.2fx this nomen; %s" % (b.label, ratio(b, by[n]), "same bytes" if filecmp.cmp(
                    b.first, by[n].first, shallow=False) else "OTHER BYTES"))
    print()
    sys.stdout.flush()
    rss = {label: by["nomen " + label].rss for label, _ in sheet_cases}
    for c in cases:
        if c.first and os.path.exists(c.first) and c.first not in answers.values():
            os.remove(c.first)
    for name in os.listdir(work):
        if name.endswith((".txt", ".out", ".csv")):
            os.remove(os.path.join(work, name))
    return rss


def starts(args, verdicts):
    cases = [Case("/bin/true", ["/bin/true"], "/dev/null", "start", nomen=False)]
    for label, extra in STARTS:
        cases.append(Case("nomen " + label, [args.nomen] + extra, "/dev/null", "start"))
        if args.before:
            cases.append(Case("before " + label, [args.before] + extra, "/dev/null", "start"))
    run_rounds(args.measure, cases, args.work, args.starts)
    true = cases[0]
    header = "%-24s %10s %10s %10s %9s" % ("start-up", "median ms", "cpu ms", "peak RSS", "vs true")
    print(header)
    print("-" * len(header))
    for c in cases:
        print("%-24s %10.2f %10.2f %6d KiB %8.2fx" % (
            c.label, statistics.median(c.walls) * 1e3, statistics.median(c.cpus) * 1e3, c.rss, ratio(c, true)))
    print()
    by = {c.label: c for c in cases}
    for label in ("--version", "sheet (no PROJ)"):
        verdicts.append(("start no PROJ", label, ratio(by["nomen " + label], true), TARGETS["start no PROJ"],
                         "/bin/true"))
        verdicts.append(("start memory KiB", label, by["nomen " + label].rss, TARGETS["start memory KiB"], ""))
    verdicts.append(("start PROJ", "grid", ratio(by["nomen grid (PROJ)"], true), TARGETS["start PROJ"],
                     "/bin/true"))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--nomen", required=True, help="the nomen executable")
    ap.add_argument("--before", help="an earlier nomen, run beside it")
    ap.add_argument("--floor", required=True, help="the floor executable (exact_floor.cpp)")
    ap.add_argument("--stdio-floor", required=True, help="the stdio floor executable (floor.cpp)")
    ap.add_argument("--measure", required=True, help="the measure launcher executable")
    ap.add_argument("--cs2cs", default=shutil.which("cs2cs"), help="PROJ's cs2cs (default: from PATH)")
    ap.add_argument("--library", help="the library timing program (nomen_library.cpp)")
    ap.add_argument("--work", required=True, help="scratch directory for point and output files")
    ap.add_argument("--points", type=int, default=1000000)
    ap.add_argument("--factor", type=int, default=10)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--starts", type=int, default=200, help="rounds of the start-up cases (0: none)")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args(argv)

    print("machine: %s" % bench.machine())
    print("medians of %d interleaved rounds; standard input and output redirected to files in %s"
          % (args.runs, args.work))
    print()
    verdicts = []  # (target, where, value, limit, against)
    try:
        if args.starts:
            starts(args, verdicts)
        rss = {}
        sizes = [args.points] + ([args.points * args.factor] if args.factor > 1 else [])
        for points in sizes:
            rss[points] = batch(args, points, verdicts, first=points == sizes[0])
        if args.library:
            in_path = os.path.join(args.work, "points-library.txt")
            write_points(in_path, sizes[0], args.seed)
            print(subprocess.run([args.library, in_path], check=True, stdout=subprocess.PIPE,
                                 text=True).stdout.strip(), "(%d points)" % sizes[0])
            os.remove(in_path)
            print()
    except bench.RunFailed as e:
        print("FAILED: %s" % e)
        return 2

    missed = False
    for target, where, value, limit, against in verdicts:
        ok = value <= limit
        missed |= not ok
        if target == "start memory KiB":
            print("%s  start-up memory, nomen %s: peak %d KiB (target %d KiB)" % (
                "PASS" if ok else "MISS", where, value, limit))
        else:
            print("%s  %s (%s): %.2fx %s (target %.1fx)" % ("PASS" if ok else "MISS", target, where, value,
                                                           against, limit))
    if len(rss) > 1:
        small, big = rss[sizes[0]], rss[sizes[1]]
        for label in ("25k csv", "every csv"):
            ok = big[label] <= small[label] * MEM_LIMIT
            missed |= not ok
            print("%s  nomen %s memory: peak RSS %d KiB at %d points, %d KiB at %d points (%+.1f%%, target "
                  "within %+.0f%%)" % ("PASS" if ok else "MISS", label, small[label], sizes[0], big[label],
                                       sizes[1], (big[label] / small[label] - 1) * 100, (MEM_LIMIT - 1) * 100))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
