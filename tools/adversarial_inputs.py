#!/usr/bin/env python3
"""Writes answer files that take the programs' less travelled paths.

Usage: adversarial_inputs.py PROGRAM DIR

Each file in DIR is a run of PROGRAM (latlonom or rectnom) through good
answers mixed with refusals (Overflow, Type mismatch, stray characters,
second items), long lines (255, 256 and far more characters), NULs,
Backspace, Tab, Esc, other control codes, CR and CR LF line ends, and an
input that ends in the middle of a line. The same arguments always give the
same files. CI runs both builds of the extended type on them and compares
the transcripts.
"""

import os
import random
import sys

POINT = {
    "latlonom": ["37", "37", "55", "45"],
    "rectnom": ["7412345", "6187.5"],
}
SCALES = ["10", "5", "3", "2", "1", "0.5", "0.25"]

# Answers a number prompt refuses (each is followed by a good one).
REFUSED_NUMBERS = [
    "1e39", "-1E39", "1D400", "9" * 40, "&H100000000", "40000%", "1.5%",
    "2147483648&", "55,5", "12abc", "1.2.3", "1+2", "3\x03", "x" * 255,
    "9" * 256, "1e39" + " " * 300, "1\x00,2", "\t1,", "7\x1b1e39",
]
# A good answer typed in ways that edit it back to itself.
EDITS = [
    lambda a: a, lambda a: "\x1b" + a, lambda a: "9\b" + a, lambda a: a + "\t",
    lambda a: "\x00" + a, lambda a: a + "x\x7f", lambda a: a + " " * 300,
    lambda a: "\t" + a, lambda a: "1" * 300 + "\x1b" + a,
]
REFUSED_TEXTS = ["y,n", "\"y\"n", "Y,"]
YES = ["Y", "y", "\"Y\"", " Y ", "Y\x00", "n\bY", "\x1bY", "Y" + " " * 260]


def answer(good, rng):
    lines = [rng.choice(REFUSED_NUMBERS) for _ in range(rng.randrange(3))]
    return lines + [rng.choice(EDITS)(good)]


def run_lines(program, rng):
    lines = []
    for _ in range(40):
        for good in POINT[program]:
            lines += answer(good, rng)
        for i, scale in enumerate(SCALES):
            lines += answer(scale, rng)
            if rng.random() < 0.2:
                lines.append(rng.choice(REFUSED_TEXTS))
            lines.append(rng.choice(YES) if i < len(SCALES) - 1 else "n")
        lines.append(rng.choice(YES))
    return lines


def main(argv):
    if len(argv) != 3 or argv[1] not in POINT:
        sys.exit(__doc__.split("\n\n")[1])
    program, out = argv[1], argv[2]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(program)
    files = {}
    for name, end in (("lf", "\n"), ("crlf", "\r\n"), ("cr", "\r")):
        files[name] = end.join(run_lines(program, rng)) + end
    mixed = run_lines(program, rng)
    files["mixed-ends"] = "".join(l + rng.choice(["\n", "\r", "\r\n", "\r\x00\n"]) for l in mixed)
    # The input ends inside a line, then right after a CR.
    files["cut"] = "\n".join(run_lines(program, rng))
    files["cut-cr"] = "\n".join(run_lines(program, rng)) + "\r"
    files["refusals"] = "1e39\n" * 2000
    files["long"] = "\n".join(l + " " * 256 for l in run_lines(program, rng)) + "\n"
    for name, text in files.items():
        with open(os.path.join(out, "%s-%s.txt" % (program, name)), "wb") as f:
            f.write(text.encode("latin-1"))


if __name__ == "__main__":
    main(sys.argv)
