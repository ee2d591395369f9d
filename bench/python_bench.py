"""The Python module's speed beside the C++ library's, and the Dask
example's scaling over worker processes (run by bench/python.sh, which
builds both and sets PYTHONPATH).

In-process: one point file, its coordinates as float64 arrays and as
texts; nomen.names at 1:25,000 and at every scale against python_library
timing the same library calls in C++ on the same points, in --runs rounds
that take turns, the best of each side kept. The ratio is the module's time
per point over the library's. Each of the module's cases runs four ways: new
fixed-width arrays (the default), the caller's fixed-width arrays reused
(out=), new str objects (dtype=object), the caller's object arrays reused;
the C++ side runs each case twice: making the names into one reused string,
and keeping them in a reused buffer as large as the module's arrays.
Beside it, the time of the output's memory
alone: a fresh zeroed block of the arrays' size with every page touched,
which the C++ loop, keeping no names, never pays. With --before BUILD, the
module of an older build tree runs the same rounds in a process of its own.

Dask: --dask-points points in 8 CSV files, named by the example
(examples/dask_sheets.py) on a distributed.LocalCluster of 1, 2 and 4
worker processes, one thread each; the time of the whole computation
(reading the CSV, naming, counting the names), best of two, on a cluster
already started.
"""

import argparse
import json
import os
import random
import subprocess
import sys
import time

import numpy as np

import nomen


def points(n, seed):
    """Random points outside the polar caps, decimal degrees with 1 to 6
    decimals."""
    rng = random.Random(seed)
    return [(f"{rng.uniform(-180, 180):.{rng.randint(1, 6)}f}", f"{rng.uniform(-87.9, 87.9):.{rng.randint(1, 6)}f}")
            for _ in range(n)]


def best(runs, f):
    t = float("inf")
    for _ in range(runs):
        t0 = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - t0)
    return t


def read_points(path):
    with open(path) as f:
        pts = [line.split() for line in f]
    return np.array([a for a, _ in pts]), np.array([b for _, b in pts])


CASES = ("floats_25k", "floats_every", "texts_25k")
# The ways the names come out: a new fixed-width array each call (the
# default), the caller's fixed-width array reused call after call (out=),
# new str objects (dtype=object), and the caller's object array reused.
PATHS = ("fresh", "out", "object", "object_out")


def module_calls(path, paths=PATHS):
    """The module's cases on the points of the file, each a call: {(case,
    path): call}. The out= arrays are made here, once, as wide as the
    default call's names, and every round names into them again."""
    lon_text, lat_text = read_points(path)
    lon = lon_text.astype(np.float64)
    lat = lat_text.astype(np.float64)
    args = {"floats_25k": (lon, lat, 25000), "floats_every": (lon, lat, None),
            "texts_25k": (lon_text, lat_text, 25000)}
    calls = {}
    for case, a in args.items():
        calls[(case, "fresh")] = lambda a=a: nomen.names(*a)
        if "out" in paths:
            r = nomen.names(*a)
            out = {s: np.empty_like(v) for s, v in r.items()} if isinstance(r, dict) else np.empty_like(r)
            calls[(case, "out")] = lambda a=a, out=out: nomen.names(*a, out=out)
        if "object" in paths:
            calls[(case, "object")] = lambda a=a: nomen.names(*a, dtype=object)
        if "object_out" in paths:
            r = nomen.names(*a, dtype=object)
            calls[(case, "object_out")] = lambda a=a, out=r: nomen.names(*a, out=out)
    return len(lon), calls


def serve(path):
    """--serve: the module found on PYTHONPATH (an older build's, for
    --before) times one round of the cases for each line read."""
    try:
        nomen.names([0.5], [0.5], 1000000, out=np.empty(1, "<U8"))
        paths = ("fresh", "out")
    except TypeError:  # a module from before out=
        paths = ("fresh",)
    n, calls = module_calls(path, paths=paths)
    for line in sys.stdin:
        print(json.dumps({"/".join(k): best(1, f) / n * 1e9 for k, f in calls.items()}), flush=True)


def in_process(args):
    pts = points(args.points, seed=1)
    path = os.path.join(args.work, "points.txt")
    with open(path, "w") as f:
        f.write("".join(f"{a} {b}\n" for a, b in pts))
    n, calls = module_calls(path)
    # What the output's memory alone costs, which the C++ loop never pays:
    # a fresh zeroed block as large as the module's arrays (their widths
    # are the longest names), one code unit of each slot written, so that
    # every page is faulted in.
    widths = {k: sum(a.itemsize // 4 for a in (r.values() if isinstance(r, dict) else [r]))
              for k, r in ((k, calls[(k, "fresh")]()) for k in CASES)}

    def fresh(width):
        z = np.zeros((n, width), np.uint32)
        z[:, 0] = 1

    before = None
    if args.before:
        env = {**os.environ, "PYTHONPATH": os.path.join(args.before, "nomen", "python")}
        before = subprocess.Popen([sys.executable, __file__, "--serve", path], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
    # Rounds of the C++ library and the module (and the older module) in
    # turn, the best of each kept: on a machine that other work loads, all
    # sides then see the same spells of load.
    lib, module, memory, older = {}, {}, {}, {}

    def keep_best(d, k, t):
        d[k] = min(d.get(k, float("inf")), t)

    load = [os.getloadavg()[0]]
    for _ in range(args.runs):
        got = json.loads(subprocess.run([args.library, path, "1"], capture_output=True, text=True,
                                        check=True).stdout)
        if before:
            before.stdin.write("round\n")
            before.stdin.flush()
            old = json.loads(before.stdout.readline())
        for k in CASES:
            keep_best(lib, k, got[k])
            keep_best(lib, k + "_keep", got[k + "_keep"])
            for path_name in PATHS:
                keep_best(module, (k, path_name), best(1, calls[(k, path_name)]) / n * 1e9)
            keep_best(memory, k, best(1, lambda: fresh(widths[k])) / n * 1e9)
            for path_name in PATHS:
                if before and f"{k}/{path_name}" in old:
                    keep_best(older, (k, path_name), old[f"{k}/{path_name}"])
    load.append(os.getloadavg()[0])
    if before:
        before.stdin.close()
        before.wait()
    print(f"in-process, {n} points, best of {args.runs} interleaved rounds (load {load[0]:.1f} to {load[1]:.1f}): "
          "ns per point (points/s)")
    print(f"  C++ library: {'names made':>16} {'names kept':>16}   {'output memory alone':>19}"
          )
    labels = {"floats_25k": "float64, 1:25,000", "floats_every": "float64, every scale (10 names)",
              "texts_25k": "texts, 1:25,000"}
    for k, label in labels.items():
        c, kept = lib[k], lib[k + "_keep"]
        print(f"  {label:31} {c:7.0f} ({1e9 / c / 1e6:4.2f} M) {kept:7.0f} ({1e9 / kept / 1e6:4.2f} M)"
              f"   {memory[k]:5.0f} ({widths[k] * 4:4} bytes)")
    print(f"  module: {'':32} {'':>16} {'vs made':>8} {'vs kept':>8}" + ("   module before" if before else ""))
    ways = {"fresh": "new <U arrays", "out": "out= <U reused", "object": "dtype=object",
            "object_out": "out= objects reused"}
    for k, label in labels.items():
        for path_name, way in ways.items():
            m = module[(k, path_name)]
            o = older.get((k, path_name))
            print(f"  {label + ', ' + way:51} {m:7.0f} ({1e9 / m / 1e6:4.2f} M) {m / lib[k]:7.2f}x"
                  f" {m / lib[k + '_keep']:7.2f}x" + (f"   {o:5.0f} ({o / lib[k]:4.2f}x)" if o else ""))
    return module, lib


def dask_scaling(args):
    from distributed import Client, LocalCluster

    import dask_sheets

    files = 8
    rng = random.Random(2)
    per_file = args.dask_points // files
    for k in range(files):
        with open(os.path.join(args.work, f"dask-{k}.csv"), "w") as f:
            f.write("lon,lat\n")
            for start in range(0, per_file, 100000):
                m = min(100000, per_file - start)
                f.write("".join(f"{rng.uniform(-180, 180):.5f},{rng.uniform(-87.9, 87.9):.5f}\n" for _ in range(m)))
    glob = os.path.join(args.work, "dask-*.csv")
    total = per_file * files
    print(f"\nDask, {total} points in {files} CSV files, LocalCluster of worker processes (1 thread each):")
    base = None
    for workers in (1, 2, 4):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster):
            def run():
                counted = dask_sheets.sheets(glob, 25000).map_partitions(lambda p: p["sheet_25000"].str.len().sum())
                assert counted.compute().sum() > 0
            t = best(2, run)
        rate = total / t
        base = base or rate
        print(f"  {workers} worker(s): {t:6.2f} s  {rate / 1e6:5.2f} M points/s  {rate / base:4.2f}x one worker")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--library", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--points", type=int, default=1000000)
    p.add_argument("--dask-points", type=int, default=10000000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--skip-dask", action="store_true")
    p.add_argument("--before", metavar="BUILD", help="an older build tree whose module runs the same rounds")
    if sys.argv[1:2] == ["--serve"]:
        serve(sys.argv[2])
        return
    args = p.parse_args()
    in_process(args)
    if not args.skip_dask:
        dask_scaling(args)


if __name__ == "__main__":
    main()
