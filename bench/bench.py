#!/usr/bin/env python3
"""Times latlonom and rectnom in batch use against the floor program.

For each program: generate an answer file of POINTS points (all seven scales
per point), run the program and the floor on it in turn RUNS times over with
standard input and standard output redirected to files, and keep the median
wall time of each and its peak resident set. Then the same with FACTOR times
as many points, to show that memory does not grow with the length of the
run. Then refused lines, 256-character lines, start-up and the emulated
extended type (see bench/README.md).

Each program run is checked before its time counts: exit status 0, nothing on
standard error, the expected number of output lines, and the last line the
answered continue question. A run that fails the check stops the benchmark.

Targets (each printed as PASS or MISS): TIME_LIMIT, MEM_LIMIT, REFUSAL_LIMIT,
LONG_LINE_LIMIT, START_LIMIT and SOFT_LIMIT below.

Exit status: 0 all targets met, 1 a target missed, 2 a run failed its check.
Normally started by run.sh, which builds the programs and the floor first.
"""

import argparse
import io
import os
import platform
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_answers  # noqa: E402

TIME_LIMIT = {"latlonom": 0.5, "rectnom": 0.6}
MEM_LIMIT = 1.10
REFUSAL_LIMIT = 2.0   # refused lines, against the floor on the same file
LONG_LINE_LIMIT = 2.0  # 256-character answer lines, against the floor
START_LIMIT = 1.5     # start-up with no input, against /bin/true
SOFT_LIMIT = 1.15     # the emulated extended type against the native one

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


def check_program_run(name, points, status, out_path, err_path):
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


def measure(measure_exe, entries, in_path, work, runs):
    """Runs each (label, cmd, check) of entries on in_path, one after the
    other, `runs` times over (interleaved, so that a slow spell of the
    machine falls on all of them alike). Per label: the median wall and cpu
    time, the largest peak RSS seen, and the wall time of each round."""
    walls = {label: [] for label, _, _ in entries}
    cpus = {label: [] for label, _, _ in entries}
    rss = {label: 0 for label, _, _ in entries}
    try:
        for _ in range(runs):
            for label, cmd, check in entries:
                out_path = os.path.join(work, label + ".out")
                err_path = os.path.join(work, label + ".err")
                wall, cpu, maxrss, status = run_once(measure_exe, cmd, in_path,
                                                     out_path, err_path)
                check(status, out_path, err_path)
                walls[label].append(wall)
                cpus[label].append(cpu)
                rss[label] = max(rss[label], maxrss)
    finally:
        for label, _, _ in entries:
            for p in (label + ".out", label + ".err"):
                if os.path.exists(os.path.join(work, p)):
                    os.remove(os.path.join(work, p))
    return {label: {"wall": statistics.median(walls[label]),
                    "cpu": statistics.median(cpus[label]), "rss": rss[label],
                    "walls": walls[label]}
            for label in walls}


def ratio(a, b):
    """a's wall time over b's, both of measure(): the median of the ratios
    of each round, where the two ran one right after the other. The
    machine's speed changes from one spell of seconds to the next, and two
    runs side by side most often fall in the same spell."""
    return statistics.median(x / y for x, y in zip(a["walls"], b["walls"]))


def check_floor_run(status, out_path, err_path):
    if status != 0:
        raise RunFailed("floor exited with status %d" % status)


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


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin-dir", required=True,
                    help="directory holding latlonom and rectnom")
    ap.add_argument("--floor", required=True, help="the floor executable")
    ap.add_argument("--measure", required=True,
                    help="the measure launcher executable")
    ap.add_argument("--work", required=True,
                    help="scratch directory for answer and output files")
    ap.add_argument("--points", type=int, default=200000)
    ap.add_argument("--factor", type=int, default=10)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--programs", default="latlonom,rectnom")
    ap.add_argument("--refusals", type=int, default=5000000,
                    help="lines of 1e39 for the refusal case (0: skip)")
    ap.add_argument("--long-points", type=int, default=200000,
                    help="points of 256-character lines (0: skip)")
    ap.add_argument("--starts", type=int, default=500,
                    help="runs of the start-up case (0: skip)")
    ap.add_argument("--soft-bin-dir", default="",
                    help="the programs built with the emulated extended type")
    args = ap.parse_args(argv)
    programs = [p for p in args.programs.split(",") if p]
    for p in programs:
        if p not in LINES_PER_POINT:
            ap.error("unknown program %r" % p)

    print("machine: %s" % machine())
    print("medians of %d interleaved runs (a ratio: the median of the ratios of each "
          "round); standard input and output redirected to files in %s"
          % (args.runs, args.work))
    print()

    results = {}  # (program, points) -> {"prog": ..., "floor": ...}
    sizes = [args.points]
    if args.factor > 1:
        sizes.append(args.points * args.factor)

    header = "%-9s %9s %10s %9s %9s %11s %9s %10s" % (
        "program", "points", "answers", "wall s", "cpu s", "answers/s",
        "vs floor", "peak RSS")
    print(header)
    print("-" * len(header))
    try:
        for points in sizes:
            for name in programs:
                in_path = os.path.join(args.work, "%s-%d.in" % (name, points))
                with open(in_path, "w", encoding="ascii", newline="",
                          buffering=1 << 20) as f:
                    gen_answers.write_answers(f, name, points, args.seed,
                                              "\n")
                answers = points * ANSWERS_PER_POINT[name]
                exe = os.path.join(args.bin_dir, name)
                entries = [
                    (name, [exe], lambda s, o, e, name=name, points=points:
                        check_program_run(name, points, s, o, e)),
                    ("floor", [args.floor], check_floor_run)]
                got = measure(args.measure, entries, in_path, args.work,
                              args.runs)
                prog, floor = got[name], got["floor"]
                os.remove(in_path)
                results[(name, points)] = {"prog": prog, "floor": floor}
                for label, r in ((name, prog), ("floor", floor)):
                    shown = "%.2fx" % ratio(r, floor) if label != "floor" else ""
                    print("%-9s %9d %10d %9.3f %9.3f %11s %9s %7d KiB" % (
                        label, points, answers, r["wall"], r["cpu"],
                        mega(answers / r["wall"]), shown, r["rss"]))
                sys.stdout.flush()
    except RunFailed as e:
        print("FAILED: %s" % e)
        return 2

    print()
    missed = False
    for name in programs:
        r = results[(name, args.points)]
        times = ratio(r["prog"], r["floor"])
        ok = times <= TIME_LIMIT[name]
        missed |= not ok
        print("%s  %s time: %.2fx the floor at %d points (target %.1fx)" % (
            "PASS" if ok else "MISS", name, times, args.points,
            TIME_LIMIT[name]))
        if args.factor > 1:
            big = args.points * args.factor
            r10 = results[(name, big)]
            ratio10 = ratio(r10["prog"], r10["floor"])
            ok = ratio10 <= TIME_LIMIT[name]
            missed |= not ok
            print("%s  %s time: %.2fx the floor at %d points (target %.1fx)"
                  % ("PASS" if ok else "MISS", name, ratio10, big,
                     TIME_LIMIT[name]))
            small_rss = r["prog"]["rss"]
            big_rss = r10["prog"]["rss"]
            growth = big_rss / small_rss
            ok = growth <= MEM_LIMIT
            missed |= not ok
            print("%s  %s memory: peak RSS %d KiB at %d points, %d KiB at %d "
                  "points (%+.1f%%, target within %+.0f%%)" % (
                      "PASS" if ok else "MISS", name, small_rss, args.points,
                      big_rss, big, (growth - 1) * 100,
                      (MEM_LIMIT - 1) * 100))
    try:
        missed |= extra_cases(args, programs)
    except RunFailed as e:
        print("FAILED: %s" % e)
        return 2
    return 1 if missed else 0


def verdict(ok, text):
    print("%s  %s" % ("PASS" if ok else "MISS", text))
    return not ok


def extra_cases(args, programs):
    """The refusal path, 256-character answer lines, start-up, and the
    emulated extended type; True when a target is missed."""
    missed = False
    print()
    lat = os.path.join(args.bin_dir, "latlonom")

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
            ("floor", [args.floor], check_floor_run)], in_path, args.work, args.runs)
        os.remove(in_path)
        times = ratio(got["latlonom"], got["floor"])
        print("refused lines: latlonom %.3f s, floor %.3f s, %.0f ns a line"
              % (got["latlonom"]["wall"], got["floor"]["wall"],
                 got["latlonom"]["wall"] / args.refusals * 1e9))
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
            ("latlonom", [lat], lambda s, o, e: check_program_run(
                "latlonom", args.long_points, s, o, e)),
            ("floor", [args.floor], check_floor_run)], in_path, args.work, args.runs)
        os.remove(in_path)
        times = ratio(got["latlonom"], got["floor"])
        print("256-character lines: latlonom %.3f s, floor %.3f s"
              % (got["latlonom"]["wall"], got["floor"]["wall"]))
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
            with open(in_path, "w", encoding="ascii", newline="",
                      buffering=1 << 20) as f:
                gen_answers.write_answers(f, name, args.points, args.seed, "\n")
            check = (lambda s, o, e, name=name:
                     check_program_run(name, args.points, s, o, e))
            got = measure(args.measure, [
                ("native", [os.path.join(args.bin_dir, name)], check),
                ("soft", [os.path.join(args.soft_bin_dir, name)], check)],
                in_path, args.work, args.runs)
            os.remove(in_path)
            times = ratio(got["soft"], got["native"])
            missed |= verdict(times <= SOFT_LIMIT, "%s emulated extended type: %.2fx "
                              "the native one at %d points (target %.2fx)" % (
                                  name, times, args.points, SOFT_LIMIT))
    return missed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
