#!/usr/bin/env python3
"""The batch benchmarks of latlonom, rectnom and nomen against their floors.

One harness, two suites of cases (SUITES below, as data):

  programs  latlonom and rectnom on generated answer files (all seven
            scales per point), then refused lines, 256-character lines,
            start-up and the emulated extended type;
  nomen     nomen's batch formats on a file of random points (CSV at
            1:25,000 and at every scale, JSON lines and GeoJSON at
            1:25,000), each beside the least work that writes the same
            bytes; `nomen grid` and `nomen sheet --grid` beside PROJ's
            cs2cs; short calls beside /bin/true; with --before, an earlier
            nomen in the same rounds (NOMEN_SUITE below).

For each size (POINTS, then FACTOR times as many) every case of the suite
runs with standard input and output redirected to files, beside its floor,
RUNS rounds over. Cases are interleaved (each round runs every one of them
once), so that a slow spell of the machine falls on all alike. Every run is
checked before its time counts (its exit status, standard error, its
output); a run that fails its check stops the benchmark.

How a time and a ratio are taken is the suite's own:
  median    the median wall time; a ratio is the median of the ratios of
            each round, the two runs having run one right after the other
            (the machine's speed changes from one spell of seconds to the
            next, and two runs side by side mostly fall in the same spell);
  best      the best wall time; a ratio is the best over the best.

Targets (each printed as PASS or MISS): for programs, each case's time
against its floor at both sizes, its peak resident set at FACTOR times the
points at most MEM_LIMIT times the one at POINTS, and the suite's further
targets; for nomen, NOMEN_TARGETS.

Exit status: 0 all targets met, 1 a target missed, 2 a run failed its check.
Normally started by run.sh, which builds the programs and the helpers first.
"""

import argparse
import csv
import filecmp
import io
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field
from typing import Callable, List

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_answers  # noqa: E402

MEM_LIMIT = 1.10
REFUSAL_LIMIT = 2.0    # refused lines, against the floor on the same file
LONG_LINE_LIMIT = 2.0  # 256-character answer lines, against the floor
START_LIMIT = 1.5      # start-up with no input, against /bin/true
SOFT_LIMIT = 1.15      # the emulated extended type against the native one

# Output lines of one point: for latlonom the title, four prompts and the
# fragment line; for rectnom the title, an empty line, two prompts, the
# latitude and longitude lines and the fragment line. Then, in both, for
# each of the seven scales the scale prompt, the sheet line and the
# another-scale question, and at last the continue question.
LINES_PER_POINT = {"latlonom": 6 + 7 * 3 + 1, "rectnom": 7 + 7 * 3 + 1}
ANSWERS_PER_POINT = {"latlonom": 4 + 7 * 2 + 1, "rectnom": 2 + 7 * 2 + 1}
LAST_LINE = b"Prodolzhit'pabotu s drugim fragmentom Y/N? n"


class RunFailed(Exception):
    pass


# ---------------------------------------------------------------- running

def run_once(measure_exe, cmd, in_path, out_path, err_path):
    """One run through the measure launcher: (wall seconds, cpu seconds,
    peak RSS in KiB, exit status)."""
    # The last run's output goes before the clock starts: opening it again
    # with O_TRUNC would make this run pay for freeing its pages (0.1 s for
    # a 200 MB file), which is no part of the program's work.
    for path in (out_path, err_path):
        if os.path.exists(path):
            os.remove(path)
    out = subprocess.run([measure_exe, in_path, out_path, err_path] + cmd,
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    fields = dict(f.split("=", 1) for f in out.split())
    # The program's own high-water mark when ptrace could catch its exit,
    # else the rusage figure, which may include the launcher's few pages.
    rss = int(fields["hwm_kib"]) or int(fields["maxrss_kib"])
    return float(fields["wall"]), float(fields["cpu"]), rss, \
        int(fields["status"])


def measure(measure_exe, entries, in_path, work, runs):
    """Runs each (label, cmd, check) of entries on in_path, one after the
    other, `runs` times over; an entry (label, cmd, check, path) reads path
    instead. Per label: the wall and cpu time of each round, the largest
    peak RSS seen and the size of the last output."""
    got = {e[0]: {"walls": [], "cpus": [], "rss": 0, "bytes": 0}
           for e in entries}
    try:
        for _ in range(runs):
            for entry in entries:
                label, cmd, check = entry[:3]
                out_path = os.path.join(work, label.replace(" ", "_").replace("/", "_") + ".out")
                err_path = os.path.join(work, label.replace(" ", "_").replace("/", "_") + ".err")
                wall, cpu, maxrss, status = run_once(measure_exe, cmd, entry[3] if len(entry) > 3 else in_path,
                                                     out_path, err_path)
                check(status, out_path, err_path)
                r = got[label]
                r["walls"].append(wall)
                r["cpus"].append(cpu)
                r["rss"] = max(r["rss"], maxrss)
                r["bytes"] = os.path.getsize(out_path)
    finally:
        for entry in entries:
            for ext in (".out", ".err"):
                p = os.path.join(work, entry[0].replace(" ", "_").replace("/", "_") + ext)
                if os.path.exists(p):
                    os.remove(p)
    for r in got.values():
        best = min(range(len(r["walls"])), key=r["walls"].__getitem__)
        r["best"], r["best_cpu"] = r["walls"][best], r["cpus"][best]
        r["median"] = statistics.median(r["walls"])
        r["median_cpu"] = statistics.median(r["cpus"])
    return got


def median_ratio(a, b):
    """a's wall time over b's, both of measure(): the median of the ratios
    of each round."""
    return statistics.median(x / y for x, y in zip(a["walls"], b["walls"]))


def best_ratio(a, b):
    return a["best"] / b["best"]


# How a suite takes a time, its cpu time and a ratio.
STATISTICS = {
    "median": (lambda r: r["median"], lambda r: r["median_cpu"], median_ratio),
    "best": (lambda r: r["best"], lambda r: r["best_cpu"], best_ratio),
}


def last_line(path):
    with open(path, "rb") as f:
        f.seek(0, os.SEEK_END)
        size = f.tell()
        f.seek(max(0, size - 1024))
        tail = f.read()
    return tail.rstrip(b"\r\n").replace(b"\r\n", b"\n").split(b"\n")[-1]


def count_lines(path):
    n = 0
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 22)
            if not block:
                return n
            n += block.count(b"\n")


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%d cores (nproc), %s, %s" % (
        len(os.sched_getaffinity(0)), model or platform.processor(),
        platform.platform())


def mega(x):
    return "%.2f M" % (x / 1e6)


def verdict(ok, text):
    print("%s  %s" % ("PASS" if ok else "MISS", text))
    return not ok


# ------------------------------------------------------------ the checks

def check_floor_run(status, out_path, err_path):
    if status != 0:
        raise RunFailed("floor exited with status %d" % status)


def check_program(name, points):
    def check(status, out_path, err_path):
        if status != 0:
            raise RunFailed("%s exited with status %d" % (name, status))
        if os.path.getsize(err_path):
            with open(err_path, "rb") as f:
                raise RunFailed("%s wrote to standard error: %r"
                                % (name, f.read(200)))
        want = points * LINES_PER_POINT[name]
        got = count_lines(out_path)
        if got != want:
            raise RunFailed("%s wrote %d lines, expected %d" % (name, got, want))
        # (A padded answer is echoed with its blanks.)
        if last_line(out_path).rstrip(b" ") != LAST_LINE:
            raise RunFailed("%s: last line %r" % (name, last_line(out_path)))
    return check


# ---------------------------------------------------------- the inputs

def answer_file(name):
    """The answer file of an old program (gen_answers.py)."""
    def write(path, points, seed):
        with open(path, "w", encoding="ascii", newline="",
                  buffering=1 << 20) as f:
            gen_answers.write_answers(f, name, points, seed, "\n")
    return write


def point_file(path, points, seed):
    """Points anywhere outside the polar caps (below 88° also when rounded
    to their 1 to 6 decimals), one "lon lat" line each."""
    rng = random.Random(seed)
    with open(path, "w", encoding="ascii", newline="", buffering=1 << 20) as f:
        for _ in range(points):
            d = rng.randint(1, 6)
            f.write("%.*f %.*f\n" % (d, rng.uniform(-180, 180), d,
                                      rng.uniform(-87.9, 87.9)))


# ------------------------------------------------------------ the cases

@dataclass
class Case:
    label: str           # the row of the table: "latlonom", "nomen 25k"
    input: str           # the input file's name; cases on one file interleave
    write_input: Callable  # (path, points, seed) -> the file
    command: Callable    # args -> the command line
    check: Callable      # points -> check(status, out_path, err_path)
    floor: List[str]     # the floor's arguments
    floor_label: str     # its row
    units: Callable      # points -> the units the rate counts
    target: float        # at most this many times the floor's time
    programs: List[str] = field(default_factory=list)  # names --programs picks by


@dataclass
class Suite:
    title: str
    points: int
    runs: int
    statistic: str      # "median" or "best"
    unit: str           # what the rate counts: "answers", "points"
    cases: List[Case]
    extras: Callable = None  # (args, cases) -> True when a target is missed
    starts: int = 500        # rounds of the start-up cases
    run: Callable = None     # (suite, args) -> exit status: the suite's own driver


def program_case(name, target):
    return Case(label=name, input=name, write_input=answer_file(name),
                command=lambda args: [os.path.join(args.bin_dir, name)],
                check=lambda points: check_program(name, points),
                floor=["answers"], floor_label="floor",
                units=lambda points: points * ANSWERS_PER_POINT[name],
                target=target, programs=[name])


def program_extras(args, cases):
    """The refusal path, 256-character answer lines, start-up, and the
    emulated extended type; True when a target is missed."""
    programs = [c.label for c in cases]
    missed = False
    print()
    lat = os.path.join(args.bin_dir, "latlonom")
    floor = [args.floor, "answers"]

    # Refused lines: "1e39" over and over is "Overflow", "Redo from start"
    # each time, until the end of the input ends the run with an error.
    if args.refusals:
        in_path = os.path.join(args.work, "refusals.in")
        with open(in_path, "wb") as f:
            f.write(b"1e39\n" * args.refusals)

        def check_refusals(status, out_path, err_path):
            want = args.refusals * 4 + 3
            if status != 1 or count_lines(out_path) != want or \
                    not last_line(out_path).startswith(b"Input past end of file"):
                raise RunFailed("latlonom on refused lines: status %d, %d lines"
                                % (status, count_lines(out_path)))
        got = measure(args.measure, [
            ("latlonom", [lat], check_refusals),
            ("floor", floor, check_floor_run)], in_path, args.work, args.runs)
        os.remove(in_path)
        times = median_ratio(got["latlonom"], got["floor"])
        print("refused lines: latlonom %.3f s, floor %.3f s, %.0f ns a line"
              % (got["latlonom"]["median"], got["floor"]["median"],
                 got["latlonom"]["median"] / args.refusals * 1e9))
        missed |= verdict(times <= REFUSAL_LIMIT, "latlonom refusals: %.2fx the floor "
                          "on %d lines of 1e39 (target %.1fx)"
                          % (times, args.refusals, REFUSAL_LIMIT))

    # Every answer line of the latlonom file padded with blanks to 256
    # characters: the line keeps its first 255, which read as before.
    if args.long_points:
        in_path = os.path.join(args.work, "long.in")
        with open(in_path, "w", encoding="ascii", newline="") as f:
            buf = io.StringIO()
            gen_answers.write_answers(buf, "latlonom", args.long_points,
                                      args.seed, "\n")
            for line in buf.getvalue().splitlines():
                f.write(line.ljust(256) + "\n")
        got = measure(args.measure, [
            ("latlonom", [lat], check_program("latlonom", args.long_points)),
            ("floor", floor, check_floor_run)], in_path, args.work, args.runs)
        os.remove(in_path)
        times = median_ratio(got["latlonom"], got["floor"])
        print("256-character lines: latlonom %.3f s, floor %.3f s"
              % (got["latlonom"]["median"], got["floor"]["median"]))
        missed |= verdict(times <= LONG_LINE_LIMIT, "latlonom long lines: %.2fx the "
                          "floor at %d points (target %.1fx)"
                          % (times, args.long_points, LONG_LINE_LIMIT))

    # Start-up: the median of many runs with no input (the first prompt
    # meets the end of the input at once), interleaved with /bin/true.
    if args.starts:
        cmds = [["/bin/true"]] + [[os.path.join(args.bin_dir, p)] for p in programs]
        times = {c[0]: [] for c in cmds}
        for _ in range(args.starts):
            for c in cmds:
                t = time.perf_counter()
                subprocess.run(c, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                times[c[0]].append(time.perf_counter() - t)
        base = statistics.median(times["/bin/true"])
        print("start-up (median of %d, each started from Python): /bin/true %.0f us"
              % (args.starts, base * 1e6))
        for c in cmds[1:]:
            m = statistics.median(times[c[0]])
            missed |= verdict(m / base <= START_LIMIT, "%s start-up: %.0f us, %.2fx "
                              "/bin/true (target %.1fx)" % (
                                  os.path.basename(c[0]), m * 1e6, m / base,
                                  START_LIMIT))

    # The emulated extended type against the native one, on the same file.
    if args.soft_bin_dir:
        for name in programs:
            in_path = os.path.join(args.work, "%s-soft.in" % name)
            answer_file(name)(in_path, args.points, args.seed)
            check = check_program(name, args.points)
            got = measure(args.measure, [
                ("native", [os.path.join(args.bin_dir, name)], check),
                ("soft", [os.path.join(args.soft_bin_dir, name)], check)],
                in_path, args.work, args.runs)
            os.remove(in_path)
            times = median_ratio(got["soft"], got["native"])
            missed |= verdict(times <= SOFT_LIMIT, "%s emulated extended type: %.2fx "
                              "the native one at %d points (target %.2fx)" % (
                                  name, times, args.points, SOFT_LIMIT))
    return missed


# ------------------------------------------------------- the nomen suite

# (label, arguments of nomen sheet) of the batch cases.
NOMEN_SHEET_CASES = [
    ("25k csv", ["--scale", "25000", "--format", "csv"]),
    ("every csv", ["--format", "csv"]),
    ("25k jsonl", ["--scale", "25000", "--format", "jsonl"]),
    ("25k geojson", ["--scale", "25000", "--format", "geojson"]),
]
STDIO_FLOOR_ARGS = {"25k csv": ["points"], "every csv": ["points", "every"]}
# The zone of cs2cs's grid: one zone for all points, as cs2cs takes one CRS.
CS2CS_GRID = "EPSG:28407"
# Short calls: (label, arguments).
NOMEN_STARTS = [
    ("--version", ["--version"]),
    ("sheet (no PROJ)", ["sheet", "37.6", "55.7", "-s", "100k"]),
    ("grid (PROJ)", ["grid", "37.6", "55.7"]),
    ("cover (GDAL)", ["cover", "--scale", "1000000", "--box", "31", "50", "40", "58"]),
]
# Targets: (what, limit).
NOMEN_TARGETS = {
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
# What a run of nomen may write on standard error: the warnings of a point
# whose sheet on WGS 84 would be another (GeoJSON has no column for them).
WARNING_LINE = re.compile(rb"^line \d+: warning: on WGS 84 ")


def swap_columns(src, dst, columns, keep=None):
    """dst: the chosen columns of src's lines, blank-separated; src is CSV
    with a header when columns[0] is 1, blank-separated when 0; only the
    lines whose columns keep() accepts, when given."""
    skip, picks = columns
    with open(src, newline="") as f, open(dst, "w", buffering=1 << 20) as g:
        rows = csv.reader(f) if skip else (line.split() for line in f)
        for k, parts in enumerate(rows):
            if k < skip or (keep and not keep(parts)):
                continue
            g.write(" ".join(parts[i] for i in picks) + "\n")


def off_zone_edge(parts):
    """Whether a grid row's longitude is clear of a 6° zone's edge: a point
    on the edge, moved to grid coordinates and back, may come back a hair
    outside its zone, which `sheet --grid` refuses."""
    lon = float(parts[0])
    return abs(lon / 6 - round(lon / 6)) * 6 > 1e-6


class NomenCheck:
    """The check of a nomen run: exit status 0, nothing on standard error
    but the warnings `warnings` allows, and the same bytes as its first
    run (kept in `first`)."""

    def __init__(self, label, first=None, warnings=False):
        self.label, self.first, self.warnings = label, first, warnings

    def __call__(self, status, out_path, err_path):
        if status != 0:
            raise RunFailed("%s exited with status %d" % (self.label, status))
        if os.path.getsize(err_path):
            with open(err_path, "rb") as f:
                err = f.read()
            if not self.warnings or not all(WARNING_LINE.match(line) for line in err.splitlines()):
                raise RunFailed("%s wrote to standard error: %r" % (self.label, err[:200]))
        if self.first is None:
            self.first = out_path + ".first"
            shutil.copyfile(out_path, self.first)
        elif not filecmp.cmp(self.first, out_path, shallow=False):
            raise RunFailed("%s wrote other bytes than its first run" % self.label)


def check_any(label):
    def check(status, out_path, err_path):
        if status != 0:
            raise RunFailed("%s exited with status %d" % (label, status))
    return check


def nomen_batch(args, points, verdicts, first):
    work = args.work
    in_path = os.path.join(work, "points-%d.txt" % points)
    point_file(in_path, points, args.seed)
    answers = {}
    entries = []  # (label, cmd, check, input)
    checks = {}
    # Beyond the first size only CSV, whose memory is compared.
    sheet_cases = [(label, extra) for label, extra in NOMEN_SHEET_CASES if first or label.endswith("csv")]
    # nomen's own outputs first: the floors write these bytes.
    for label, extra in sheet_cases:
        answers[label] = os.path.join(work, "answers-%s.out" % label.replace(" ", "-"))
        with open(in_path, "rb") as i, open(answers[label], "wb") as o:
            subprocess.run([args.nomen, "sheet", "--input", "-"] + extra, stdin=i, stdout=o,
                           stderr=subprocess.DEVNULL, check=True)

    def nomen_entry(label, cmd, path, first_out=None, warnings=False):
        checks[label] = NomenCheck(label, first_out, warnings)
        entries.append((label, cmd, checks[label], path))

    for label, extra in sheet_cases:
        cmd = ["sheet", "--input", "-"] + extra
        warnings = "geojson" in label
        nomen_entry("nomen " + label, [args.nomen] + cmd, in_path, answers[label], warnings)
        if args.before:
            nomen_entry("before " + label, [args.before] + cmd, in_path, warnings=warnings)
        headers = "0" if "jsonl" in label else "1"
        entries.append(("floor " + label, [args.floor, answers[label], headers], check_any("floor"), in_path))
        entries.append(("copy " + label, ["/bin/cat", answers[label]], check_any("cat"), "/dev/null"))
        if label in STDIO_FLOOR_ARGS:
            entries.append(("stdio floor " + label, [args.stdio_floor] + STDIO_FLOOR_ARGS[label],
                            check_any("stdio floor"), in_path))
    grid_cases = []
    if args.cs2cs and first:
        latlon = os.path.join(work, "latlon-%d.txt" % points)
        swap_columns(in_path, latlon, (0, (1, 0)))
        grid_out = os.path.join(work, "grid-%d.csv" % points)
        with open(in_path, "rb") as i, open(grid_out, "wb") as o:
            subprocess.run([args.nomen, "grid", "--input", "-", "--format", "csv"], stdin=i, stdout=o, check=True)
        en = os.path.join(work, "en-%d.txt" % points)     # easting northing, for nomen
        ne = os.path.join(work, "ne-%d.txt" % points)     # northing easting, for cs2cs
        swap_columns(grid_out, en, (1, (6, 5)), off_zone_edge)
        swap_columns(grid_out, ne, (1, (5, 6)), off_zone_edge)
        grid_cmd = ["grid", "--input", "-", "--format", "csv"]
        sheet_grid_cmd = ["sheet", "--grid", "--input", "-", "--scale", "25000", "--format", "csv"]
        nomen_entry("nomen grid", [args.nomen] + grid_cmd, in_path)
        if args.before:
            nomen_entry("before grid", [args.before] + grid_cmd, in_path)
        entries.append(("cs2cs grid", [args.cs2cs, "-f", "%.3f", "EPSG:4284", CS2CS_GRID], check_any("cs2cs"),
                        latlon))
        nomen_entry("nomen sheet --grid", [args.nomen] + sheet_grid_cmd, en)
        if args.before:
            nomen_entry("before sheet --grid", [args.before] + sheet_grid_cmd, en)
        entries.append(("cs2cs inverse", [args.cs2cs, "-f", "%.9f", CS2CS_GRID, "EPSG:4284"], check_any("cs2cs"),
                        ne))
        grid_cases = [e[0] for e in entries if "grid" in e[0] or "cs2cs" in e[0]]
    by = measure(args.measure, entries, in_path, work, args.runs)

    header = "%-24s %9s %9s %9s %10s %8s %8s %8s" % (
        "run", "points", "median s", "cpu s", "peak RSS", "out MB", "ratio", "vs")
    print(header)
    print("-" * len(header))

    def row(label, base=None, base_label=""):
        c = by[label]
        r = "%.2fx" % median_ratio(c, by[base]) if base else ""
        print("%-24s %9d %9.3f %9.3f %6d KiB %8.1f %8s %s" % (
            label, points, c["median"], c["median_cpu"], c["rss"], c["bytes"] / 1e6, r, base_label))

    def same_bytes(label):
        return filecmp.cmp(checks["before " + label].first, checks["nomen " + label].first, shallow=False)

    for label, _ in sheet_cases:
        row("nomen " + label, "floor " + label, "floor")
        if args.before:
            row("before " + label, "nomen " + label, "this nomen")
            print("%-24s %s" % ("", "same bytes as before" if same_bytes(label) else "OTHER BYTES than before"))
        row("floor " + label)
        row("copy " + label, "floor " + label, "floor")
        if label in STDIO_FLOOR_ARGS:
            row("stdio floor " + label, "floor " + label, "floor")
            r = median_ratio(by["nomen " + label], by["stdio floor " + label])
            print("%-24s nomen %.2fx the stdio floor" % ("", r))
            verdicts.append((label, points, r, NOMEN_TARGETS[label], "the stdio floor"))
        if label != "25k csv" and label.startswith("25k"):
            r = median_ratio(by["nomen " + label], by["nomen 25k csv"])
            print("%-24s nomen %.2fx nomen's CSV of the same rounds" % ("", r))
            verdicts.append((label, points, r, NOMEN_TARGETS[label], "nomen's CSV"))
    for label in grid_cases:
        row(label)
    if grid_cases:
        for n, ref, key in (("nomen grid", "cs2cs grid", "grid"),
                            ("nomen sheet --grid", "cs2cs inverse", "sheet --grid")):
            r = median_ratio(by[n], by[ref])
            print("%-24s %.2fx %s" % (n, r, ref))
            verdicts.append((key, points, r, NOMEN_TARGETS[key], ref))
            if args.before:
                b = "before " + n[6:]
                print("%-24s %.2fx this nomen; %s" % (b, median_ratio(by[b], by[n]),
                                                      "same bytes" if same_bytes(n[6:]) else "OTHER BYTES"))
    print()
    sys.stdout.flush()
    rss = {label: by["nomen " + label]["rss"] for label, _ in sheet_cases}
    for name in os.listdir(work):
        if name.endswith((".txt", ".out", ".csv", ".first")):
            os.remove(os.path.join(work, name))
    return rss


def nomen_starts(args, verdicts):
    entries = [("/bin/true", ["/bin/true"], check_any("/bin/true"))]
    if args.proj_floor:
        entries.append(("PROJ's library alone", [args.proj_floor], check_any("the PROJ floor")))
    for label, extra in NOMEN_STARTS:
        entries.append(("nomen " + label, [args.nomen] + extra, NomenCheck("nomen " + label)))
        if args.before:
            entries.append(("before " + label, [args.before] + extra, NomenCheck("before " + label)))
    by = measure(args.measure, entries, "/dev/null", args.work, args.starts)
    true = by["/bin/true"]
    header = "%-24s %10s %10s %10s %9s" % ("start-up", "median ms", "cpu ms", "peak RSS", "vs true")
    print(header)
    print("-" * len(header))
    for label, _, _ in entries:
        c = by[label]
        print("%-24s %10.2f %10.2f %6d KiB %8.2fx" % (
            label, c["median"] * 1e3, c["median_cpu"] * 1e3, c["rss"], median_ratio(c, true)))
    print()
    for label in ("--version", "sheet (no PROJ)"):
        verdicts.append(("start no PROJ", label, median_ratio(by["nomen " + label], true),
                         NOMEN_TARGETS["start no PROJ"], "/bin/true"))
        verdicts.append(("start memory KiB", label, by["nomen " + label]["rss"], NOMEN_TARGETS["start memory KiB"],
                         ""))
    verdicts.append(("start PROJ", "grid", median_ratio(by["nomen grid (PROJ)"], true), NOMEN_TARGETS["start PROJ"],
                     "/bin/true"))


def run_nomen(suite, args):
    """The nomen suite: short calls, then the batch cases at each size, the
    sheet library's own share, and the verdicts."""
    print("machine: %s" % machine())
    print("medians of %d interleaved rounds (a ratio: the median of the ratios of each round); standard input "
          "and output redirected to files in %s" % (args.runs, args.work))
    print()
    verdicts = []  # (target, where, value, limit, against)
    sizes = [args.points] + ([args.points * args.factor] if args.factor > 1 else [])
    rss = {}
    try:
        if args.starts:
            nomen_starts(args, verdicts)
        for points in sizes:
            rss[points] = nomen_batch(args, points, verdicts, first=points == sizes[0])
        if args.library:
            in_path = os.path.join(args.work, "points-library.txt")
            point_file(in_path, sizes[0], args.seed)
            print(subprocess.run([args.library, in_path], check=True, stdout=subprocess.PIPE,
                                 text=True).stdout.strip(), "(%d points)" % sizes[0])
            os.remove(in_path)
            print()
    except RunFailed as e:
        print("FAILED: %s" % e)
        return 2

    missed = False
    for target, where, value, limit, against in verdicts:
        if target == "start memory KiB":
            missed |= verdict(value <= limit, "start-up memory, nomen %s: peak %d KiB (target %d KiB)" % (
                where, value, limit))
        else:
            missed |= verdict(value <= limit, "%s (%s): %.2fx %s (target %.1fx)" % (
                target, where, value, against, limit))
    if len(rss) > 1:
        small, big = rss[sizes[0]], rss[sizes[1]]
        for label in ("25k csv", "every csv"):
            missed |= verdict(big[label] <= small[label] * MEM_LIMIT,
                              "nomen %s memory: peak RSS %d KiB at %d points, %d KiB at %d points (%+.1f%%, "
                              "target within %+.0f%%)" % (label, small[label], sizes[0], big[label], sizes[1],
                                                          (big[label] / small[label] - 1) * 100,
                                                          (MEM_LIMIT - 1) * 100))
    return 1 if missed else 0


SUITES = {
    "programs": Suite(
        title="latlonom and rectnom", points=200000, runs=3,
        statistic="median", unit="answers",
        cases=[program_case("latlonom", 0.5), program_case("rectnom", 0.6)],
        extras=program_extras, starts=500),
    "nomen": Suite(
        title="nomen", points=1000000, runs=5, statistic="median",
        unit="points", cases=[], starts=200, run=run_nomen),
}


# ----------------------------------------------------------- the driver

def run_suite(suite, args):
    if suite.run:
        return suite.run(suite, args)
    take_time, take_cpu, ratio = STATISTICS[suite.statistic]
    cases = suite.cases
    if args.programs:
        wanted = [p for p in args.programs.split(",") if p]
        cases = [c for c in cases if not c.programs or set(c.programs) & set(wanted)]
    sizes = [args.points] + ([args.points * args.factor] if args.factor > 1 else [])

    print("machine: %s" % machine())
    print("%s of %d interleaved rounds (a ratio: %s); standard input and output "
          "redirected to files in %s" % (
              "medians" if suite.statistic == "median" else "best",
              args.runs,
              "the median of the ratios of each round" if suite.statistic == "median"
              else "the best over the best", args.work))
    print()
    header = "%-13s %9s %11s %9s %9s %9s %12s %9s %10s %8s" % (
        "case", "points", suite.unit, "best s", "median s", "cpu s",
        suite.unit + "/s", "vs floor", "peak RSS", "out MB")
    print(header)
    print("-" * len(header))

    results = {}  # (label, points) -> (case's result, its floor's result)
    try:
        for points in sizes:
            inputs = []
            for c in cases:
                if c.input not in inputs:
                    inputs.append(c.input)
            for name in inputs:
                group = [c for c in cases if c.input == name]
                in_path = os.path.join(args.work, "%s-%d.in" % (name, points))
                group[0].write_input(in_path, points, args.seed)
                entries, seen = [], set()
                for c in group:
                    entries.append((c.label, c.command(args), c.check(points)))
                    if c.floor_label not in seen:
                        seen.add(c.floor_label)
                        entries.append((c.floor_label, [args.floor] + c.floor,
                                        check_floor_run))
                got = measure(args.measure, entries, in_path, args.work, args.runs)
                os.remove(in_path)
                for c in group:
                    results[(c.label, points)] = (got[c.label], got[c.floor_label])
                for label, _, _ in entries:
                    r = got[label]
                    case = next((c for c in group if c.label == label), None)
                    floor = got[case.floor_label] if case else None
                    units = (case or next(c for c in group if c.floor_label == label)).units(points)
                    print("%-13s %9d %11d %9.3f %9.3f %9.3f %12s %9s %7d KiB %8.1f" % (
                        label, points, units, r["best"], r["median"], take_cpu(r),
                        mega(units / take_time(r)),
                        "%.2fx" % ratio(r, floor) if case else "",
                        r["rss"], r["bytes"] / 1e6))
                sys.stdout.flush()
    except RunFailed as e:
        print("FAILED: %s" % e)
        return 2

    print()
    missed = False
    for c in cases:
        for points in sizes:
            r, floor = results[(c.label, points)]
            times = ratio(r, floor)
            missed |= verdict(times <= c.target, "%s time: %.2fx the floor at %d points "
                              "(target %.1fx)" % (c.label, times, points, c.target))
        if len(sizes) > 1:
            small = results[(c.label, sizes[0])][0]["rss"]
            big = results[(c.label, sizes[1])][0]["rss"]
            missed |= verdict(big <= small * MEM_LIMIT,
                              "%s memory: peak RSS %d KiB at %d points, %d KiB at %d "
                              "points (%+.1f%%, target within %+.0f%%)" % (
                                  c.label, small, sizes[0], big, sizes[1],
                                  (big / small - 1) * 100, (MEM_LIMIT - 1) * 100))
    try:
        if suite.extras:
            missed |= suite.extras(args, cases)
    except RunFailed as e:
        print("FAILED: %s" % e)
        return 2
    return 1 if missed else 0


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("suite", choices=sorted(SUITES))
    ap.add_argument("--floor", required=True, help="the floor executable")
    ap.add_argument("--measure", required=True,
                    help="the measure launcher executable")
    ap.add_argument("--work", required=True,
                    help="scratch directory for input and output files")
    ap.add_argument("--points", type=int,
                    help="points of the first size (default: the suite's)")
    ap.add_argument("--factor", type=int, default=10)
    ap.add_argument("--runs", type=int,
                    help="rounds of each size (default: the suite's)")
    ap.add_argument("--seed", type=int, default=1)
    # The programs suite.
    ap.add_argument("--bin-dir", help="directory holding latlonom and rectnom")
    ap.add_argument("--soft-bin-dir", default="",
                    help="the programs built with the emulated extended type")
    ap.add_argument("--programs", default="",
                    help="the programs to time, e.g. rectnom (default: all)")
    ap.add_argument("--refusals", type=int, default=5000000,
                    help="lines of 1e39 for the refusal case (0: skip)")
    ap.add_argument("--long-points", type=int, default=200000,
                    help="points of 256-character lines (0: skip)")
    ap.add_argument("--starts", type=int,
                    help="runs of the start-up cases (0: skip; default: the suite's)")
    # The nomen suite.
    ap.add_argument("--nomen", help="the nomen executable")
    ap.add_argument("--before", help="an earlier nomen, run beside it")
    ap.add_argument("--stdio-floor", help="the stdio floor executable (floor.cpp)")
    ap.add_argument("--proj-floor", help="a program that only loads PROJ's library (proj_floor.cpp)")
    ap.add_argument("--cs2cs", default=shutil.which("cs2cs"),
                    help="PROJ's cs2cs (default: from PATH)")
    ap.add_argument("--library",
                    help="the library timing program (nomen_library.cpp)")
    args = ap.parse_args(argv)
    suite = SUITES[args.suite]
    if args.points is None:
        args.points = suite.points
    if args.runs is None:
        args.runs = suite.runs
    if args.starts is None:
        args.starts = suite.starts
    if args.suite == "programs" and not args.bin_dir:
        ap.error("the programs suite needs --bin-dir")
    if args.suite == "nomen" and not (args.nomen and args.stdio_floor):
        ap.error("the nomen suite needs --nomen and --stdio-floor")
    for p in (q for q in args.programs.split(",") if q):
        if p not in LINES_PER_POINT:
            ap.error("unknown program %r" % p)
    return run_suite(suite, args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
