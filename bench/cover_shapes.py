#!/usr/bin/env python3
"""Writes the shapes of the cover benchmark as GeoJSON files on WGS 84.

  area VERTICES  a ragged ring round Moscow, about 8 degrees of latitude
                 by 14 of longitude, its radius wobbling by a tenth, as an
                 outline drawn by hand or traced from a coast would;
  track POINTS   a walk of steps of about 100 m from Moscow whose heading
                 turns a little at every step, as a recorded track does.

The same arguments always give the same file, byte for byte.
"""

import argparse
import json
import math
import random


def area(vertices, rng):
    ring = []
    for k in range(vertices):
        a = 2 * math.pi * k / vertices
        r = 1 + 0.1 * math.sin(7 * a) + 0.02 * (rng.random() - 0.5)
        ring.append([round(37.6 + 7 * r * math.cos(a), 7), round(55.7 + 4 * r * math.sin(a), 7)])
    ring.append(ring[0])
    return {"type": "Polygon", "coordinates": [ring]}


def track(points, rng):
    lon, lat, heading = 37.6, 55.7, 0.3
    line = []
    for _ in range(points):
        line.append([round(lon, 7), round(lat, 7)])
        heading += rng.gauss(0, 0.15)
        step = 0.0009 * (0.5 + rng.random())  # degrees of latitude, about 100 m
        lat += step * math.cos(heading)
        lon += step * math.sin(heading) / math.cos(math.radians(lat))
    return {"type": "LineString", "coordinates": line}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("kind", choices=["area", "track"])
    p.add_argument("count", type=int)
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    rng = random.Random(a.seed)
    geometry = area(a.count, rng) if a.kind == "area" else track(a.count, rng)
    with open(a.output, "w") as f:
        json.dump({"type": "FeatureCollection",
                   "features": [{"type": "Feature", "properties": {}, "geometry": geometry}]}, f)
        f.write("\n")


if __name__ == "__main__":
    main()
