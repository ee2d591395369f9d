"""The Python module's speed beside the C++ library's, and the Dask
example's scaling over worker processes (run by bench/python.sh, which
builds both and sets PYTHONPATH).

In-process: one point file, its coordinates as float64 arrays and as
texts; nomen.names at 1:25,000 and at every scale, best of --runs, against
python_library timing the same library calls in C++ on the same points.
The ratio is the module's time per point over the library's.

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


def in_process(args):
    pts = points(args.points, seed=1)
    path = os.path.join(args.work, "points.txt")
    with open(path, "w") as f:
        f.write("".join(f"{a} {b}\n" for a, b in pts))
    lib = json.loads(subprocess.run([args.library, path, str(args.runs)], capture_output=True, text=True,
                                    check=True).stdout)
    lon_text = np.array([a for a, _ in pts])
    lat_text = np.array([b for _, b in pts])
    lon = lon_text.astype(np.float64)
    lat = lat_text.astype(np.float64)
    n = len(pts)
    module = {
        "floats_25k": best(args.runs, lambda: nomen.names(lon, lat, 25000)) / n * 1e9,
        "floats_every": best(args.runs, lambda: nomen.names(lon, lat)) / n * 1e9,
        "texts_25k": best(args.runs, lambda: nomen.names(lon_text, lat_text, 25000)) / n * 1e9,
    }
    print(f"in-process, {n} points, best of {args.runs}: ns per point (points/s)")
    print(f"  {'':28} {'module':>16} {'C++ library':>16} {'ratio':>7}")
    labels = {"floats_25k": "float64, 1:25,000", "floats_every": "float64, every scale (10 names)",
              "texts_25k": "texts, 1:25,000"}
    for k, label in labels.items():
        m, c = module[k], lib[k]
        print(f"  {label:28} {m:7.0f} ({1e9 / m / 1e6:4.2f} M) {c:7.0f} ({1e9 / c / 1e6:4.2f} M) {m / c:6.2f}x")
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
    args = p.parse_args()
    in_process(args)
    if not args.skip_dask:
        dask_scaling(args)


if __name__ == "__main__":
    main()
