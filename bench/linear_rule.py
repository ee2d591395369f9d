#!/usr/bin/env python3
"""How often the old rectangular program's linear rule names another sheet.

Draws a seeded sample of grid points of zone 7 between 40° and 60° N
within 200 km of the central meridian (northing uniform between the
central meridian's northings of the two latitudes, easting uniform within
200 km of 7500 km), runs `nomen sheet --grid --compare-linear` on them at
1:100,000 and 1:25,000, and prints for each scale the share of points whose
sheet under the linear rule is another than the exact one.

Usage: bench/linear_rule.py NOMEN [--points N] [--seed S]
"""
import argparse
import csv
import io
import random
import subprocess


def northing_km(nomen, lat):
    out = subprocess.run([nomen, "grid", "39", str(lat), "--units", "km", "--format", "csv"],
                         check=True, capture_output=True, text=True).stdout
    return float(next(csv.DictReader(io.StringIO(out)))["x"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("nomen")
    ap.add_argument("--points", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=14)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    south, north = northing_km(a.nomen, 40), northing_km(a.nomen, 60)
    rows = "".join(f"{7500 + rng.uniform(-200, 200):.3f} {rng.uniform(south, north):.3f}\n"
                   for _ in range(a.points))
    out = subprocess.run([a.nomen, "sheet", "--grid", "--units", "km", "--input", "-", "--scale", "100000",
                          "--scale", "25000", "--compare-linear", "--format", "csv"],
                         input=rows, check=True, capture_output=True, text=True).stdout
    table = list(csv.DictReader(io.StringIO(out)))
    print(f"{len(table)} points of zone 7, 40-60 N, within 200 km of 39 E (seed {a.seed})")
    for scale in ("100000", "25000"):
        other = sum(r[f"sheet_{scale}"] != r[f"linear_{scale}"] for r in table)
        print(f"1:{int(scale):,}: linear rule names another sheet for {other} ({100 * other / len(table):.1f}%)")


if __name__ == "__main__":
    main()
