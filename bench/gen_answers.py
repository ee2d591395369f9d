#!/usr/bin/env python3
"""Writes a large answer file for a batch run of latlonom or rectnom.

Every point is followed by all seven scales (10, 5, 3, 2, 1, 0.5, 0.25).
After each scale comes the answer to "look at another scale": Y, except
after the last scale, where it is n.  Then comes the answer to "go on with
another fragment": Y, except after the last point, where it is n, so the
run ends normally after the last point.

The answers for one point:
  latlonom: degrees and minutes of longitude, then of latitude
            (dg 0..179, dm 0..59 with a fraction now and then,
             shg 0..87, shm 0..59 likewise); latitudes stay below 88.
  rectnom:  horizontal coordinate with the zone in its thousands
            (zone 1..30, 100..900 km inside the zone, e.g. 7412), and the
            vertical coordinate in km north of the equator (0..9700, which
            is below 88 degrees).

The output depends only on the arguments: the same seed gives the same file,
byte for byte, on every machine and Python 3 version (random.Random with an
integer seed and randrange only).

Usage: gen_answers.py {latlonom|rectnom} POINTS [--seed N] [--eol lf|crlf|cr]
                      [-o FILE]
"""

import argparse
import random
import sys

SCALES = ("10", "5", "3", "2", "1", "0.5", "0.25")
EOLS = {"lf": "\n", "crlf": "\r\n", "cr": "\r"}


def minutes(rng):
    """Whole minutes mostly; one answer in four carries one or two decimals."""
    whole = rng.randrange(60)
    kind = rng.randrange(8)
    if kind == 0:
        return "%d.%d" % (whole, rng.randrange(10))
    if kind == 1:
        return "%d.%02d" % (whole, rng.randrange(100))
    return str(whole)


def latlonom_point(rng):
    return [
        str(rng.randrange(180)),   # dg
        minutes(rng),              # dm
        str(rng.randrange(88)),    # shg
        minutes(rng),              # shm
    ]


def rectnom_point(rng):
    zone = rng.randrange(1, 31)
    east = rng.randrange(100, 901)
    north = rng.randrange(0, 9701)
    horizontal = str(zone * 1000 + east)
    # A tenth of a kilometre now and then, as read off a map.
    if rng.randrange(4) == 0:
        vertical = "%d.%d" % (north, rng.randrange(10))
    else:
        vertical = str(north)
    return [horizontal, vertical]


def write_answers(out, program, points, seed, eol):
    rng = random.Random(seed)
    point = latlonom_point if program == "latlonom" else rectnom_point
    chunk = []
    for i in range(points):
        chunk.extend(point(rng))
        for j, scale in enumerate(SCALES):
            chunk.append(scale)
            chunk.append("n" if j == len(SCALES) - 1 else "Y")
        chunk.append("n" if i == points - 1 else "Y")
        if len(chunk) >= 65536:
            out.write(eol.join(chunk) + eol)
            chunk.clear()
    if chunk:
        out.write(eol.join(chunk) + eol)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program", choices=("latlonom", "rectnom"))
    ap.add_argument("points", type=int)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--eol", choices=sorted(EOLS), default="lf")
    ap.add_argument("-o", "--output", default="-")
    args = ap.parse_args(argv)
    if args.points < 1:
        ap.error("POINTS must be at least 1")
    eol = EOLS[args.eol]
    if args.output == "-":
        out = open(sys.stdout.fileno(), "w", encoding="ascii", newline="",
                   buffering=1 << 20, closefd=False)
    else:
        out = open(args.output, "w", encoding="ascii", newline="",
                   buffering=1 << 20)
    with out:
        write_answers(out, args.program, args.points, args.seed, eol)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
