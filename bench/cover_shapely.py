#!/usr/bin/python3
"""The cover of a shape as a short Python script with shapely would do it:
the shape prepared once, then every cell of the scale's grid in the
shape's bounding box tested against it, row by row from the north. Prints
the row and column of each cell met, one a line. The yardstick of the cover
benchmark (bench/cover.sh); needs Debian's python3-shapely.

Usage: cover_shapely.py SHAPE.geojson DENOMINATOR
"""

import json
import math
import sys

from shapely.geometry import box, shape
from shapely.prepared import prep

# Cells of each scale along a 1:1,000,000 sheet's side (6° by 4°).
PER_MILLION = {1000000: 1, 500000: 2, 300000: 3, 200000: 6, 100000: 12, 50000: 24, 25000: 48,
               10000: 96, 5000: 192, 2000: 576}


def main():
    with open(sys.argv[1]) as f:
        data = json.load(f)
    n = PER_MILLION[int(sys.argv[2])]
    width, height = 6 / n, 4 / n
    geometry = shape(data["features"][0]["geometry"])
    prepared = prep(geometry)
    west, south, east, north = geometry.bounds
    out = []
    for row in range(math.floor(north / height), math.floor(south / height) - 1, -1):
        for column in range(math.floor((west + 180) / width), math.floor((east + 180) / width) + 1):
            x = column * width - 180
            if prepared.intersects(box(x, row * height, x + width, (row + 1) * height)):
                out.append(f"{row} {column}\n")
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
