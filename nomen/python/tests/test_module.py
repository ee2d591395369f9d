"""The Python module against the command line: the same names, bounds,
relations, grid coordinates, covers and error messages; every input
dtype; the masked errors; the GIL released; the docstrings' examples.

Run by CTest with PYTHONPATH at the built package and NOMEN at the built
command line. Exit status 77 (a skip) when NumPy is missing."""

import csv
import doctest
import io
import os
import pickle
import random
import subprocess
import sys
import tempfile
import threading
import unittest

try:
    import numpy as np
except ImportError:
    print("skipped: NumPy is not installed (Debian: python3-numpy)")
    sys.exit(77)

import nomen

NOMEN = os.environ["NOMEN"]


def cli(*args, input=None, check=True):
    """Runs the command line; its standard output (or the whole result when
    check is False)."""
    r = subprocess.run([NOMEN, *args], input=input, capture_output=True, text=True)
    if check and r.returncode != 0:
        raise AssertionError(f"nomen {' '.join(args)}: {r.returncode} {r.stderr}")
    return r.stdout if check else r


def cli_csv(*args, input=None, check=True):
    """The command line's CSV rows; with check=False also where some rows
    were refused (they are empty)."""
    out = cli(*args, "--format", "csv", input=input, check=check)
    return list(csv.DictReader(io.StringIO(out if check else out.stdout)))


def sample_points(n, seed):
    """Decimal texts: random points, points on the borders of every scale
    (whole multiples of 1/7200 degree written exactly, where they can be),
    and the equator, 180° and the caps' edges."""
    rng = random.Random(seed)
    pts = [(f"{rng.uniform(-180, 180):.{rng.randint(0, 7)}f}", f"{rng.uniform(-87.9, 87.9):.{rng.randint(0, 7)}f}")
           for _ in range(n)]
    # 1/32° is the finest step that is both a sheet border (of 1:10,000 in
    # longitude and latitude) and an exact decimal.
    for _ in range(n // 4):
        pts.append((str(rng.randint(-180 * 32, 180 * 32 - 1) / 32), str(rng.randint(-88 * 16, 88 * 16) / 16)))
    pts += [("0", "0"), ("-180", "0"), ("180", "-0.0001"), ("37.5", "88"), ("37.5", "-88"), ("0", "60"),
            ("179.9999999", "76"), ("-0.0000001", "-0.0000001")]
    return pts


class Names(unittest.TestCase):
    """Vectorised names equal `nomen sheet -i` row for row."""

    @classmethod
    def setUpClass(cls):
        cls.points = sample_points(2000, seed=25)
        cls.text = "lon lat\n" + "".join(f"{a} {b}\n" for a, b in cls.points)
        cls.lon = np.array([p[0] for p in cls.points])
        cls.lat = np.array([p[1] for p in cls.points])

    def test_every_scale_and_spelling_as_the_command_line(self):
        rows = cli_csv("sheet", "-i", "-", input=self.text)
        got = nomen.names(self.lon, self.lat)
        for s in nomen.SCALES:
            self.assertEqual(got[s].tolist(), [r[f"sheet_{s}"] for r in rows], s)
        for spelling in ("latin", "old"):
            rows = cli_csv("sheet", "-i", "-", "--scale", "25000", f"--{spelling}", input=self.text, check=False)
            got = nomen.names(self.lon, self.lat, 25000, spelling=spelling, errors="coerce")
            self.assertEqual(got.filled("").tolist(), [r["sheet_25000"] for r in rows])

    def test_floats_are_their_exact_values(self):
        # Points that are exact in binary (on borders, too) name as their
        # text does; a float32 is its own exact value, not the decimal
        # it was made from.
        exact = [(a, b) for a, b in self.points if float(a) * 32 == int(float(a) * 32)]
        self.assertGreater(len(exact), 400)
        lon = np.array([float(a) for a, _ in exact])
        lat = np.array([float(b) for _, b in exact])
        for scale in (100000, 10000, 2000):
            want = nomen.names(np.array([a for a, _ in exact]), np.array([b for _, b in exact]), scale,
                               errors="coerce")
            self.assertEqual(nomen.names(lon, lat, scale, errors="coerce").tolist(), want.tolist())
        # 37.49999999 as a float32 is 37.5 exactly, on the 1:100,000 border.
        self.assertEqual(nomen.names(np.float32([37.49999999]), np.float32([55.7]), 100000)[0], "N-37-4")
        self.assertEqual(nomen.names(np.float64([37.49999999]), np.float64([55.7]), 100000)[0], "N-37-3")

    def test_every_input_type_gives_the_same_names(self):
        lon, lat = [37.6173, -73.98, 179.99], [55.7558, 40.75, -0.5]
        want = [nomen.sheet(a, b, 50000).name for a, b in zip(lon, lat)]
        self.assertEqual(want, [r["sheet_50000"] for r in cli_csv("sheet", "-i", "-", "--scale", "50000", input=(
            "".join(f"{a} {b}\n" for a, b in zip(lon, lat))))])
        cases = {
            "list": (lon, lat),
            "float64": (np.array(lon), np.array(lat)),
            "float32 of exact values": (np.float32([37.625, -73.984375, 179.98828125]), np.float32([55.75, 40.75, -0.5])),
            "longdouble": (np.array(lon, dtype=np.longdouble), np.array(lat, dtype=np.longdouble)),
            "float16": (np.float16([37.62, -73.98, 179.9]), np.float16([55.75, 40.75, -0.5])),
            "int": (np.array([37, -74, 179]), np.array([55, 40, -1])),
            "unicode": (np.array([str(v) for v in lon]), np.array([str(v) for v in lat])),
            "bytes": (np.array([str(v).encode() for v in lon]), np.array([str(v).encode() for v in lat])),
            "objects": (np.array([37.6173, "-73.98", np.float64(179.99)], dtype=object), lat),
            "degrees and minutes": (["37 37.038", "73 58.8W", "179°59'24\""], ["55 45.348", "40.75N", "0 30 S"]),
        }
        for label, (a, b) in cases.items():
            with self.subTest(label):
                # Each against the scalar call on the same values.
                one = [nomen.sheet(x.item() if hasattr(x, "item") else x, y.item() if hasattr(y, "item") else y,
                                   50000).name for x, y in zip(np.asarray(a, dtype=object), np.asarray(b, dtype=object))]
                if label not in ("float16", "int", "float32 of exact values"):
                    self.assertEqual(one, want)
                self.assertEqual(nomen.names(a, b, 50000).tolist(), one)

    def test_shapes_chunks_and_empty(self):
        lon = np.array([[37.6173, 37.6173], [-73.98, -73.98]])
        got = nomen.names(lon, 55.7558, 1000000)
        self.assertEqual(got.shape, (2, 2))
        self.assertEqual(got.tolist(), [["N-37", "N-37"], ["N-18", "N-18"]])
        self.assertEqual(nomen.names([], [], 25000).shape, (0,))
        # Names are laid out a few thousand at a time: a longer name after
        # the first thousands widens what was laid out before it.
        lon = np.array([37.6] * 5000 + [90.1] * 3000 + [-179.9] * 2000)
        lat = np.array([55.7] * 5000 + [80.1] * 3000 + [-80.1] * 2000)
        want = [nomen.sheet(37.6, 55.7, 1000000).name, nomen.sheet(90.1, 80.1, 1000000).name,
                nomen.sheet(-179.9, -80.1, 1000000).name]
        got = nomen.names(lon, lat, 1000000)
        self.assertEqual(got.dtype, np.dtype(f"<U{max(map(len, want))}"))
        self.assertEqual(got.tolist(), [want[0]] * 5000 + [want[1]] * 3000 + [want[2]] * 2000)
        self.assertEqual(nomen.names([], [])[2000].shape, (0,))

    def test_errors_raise_or_are_masked(self):
        lon, lat = ["37.6173", "137.5", "x", "10"], ["55.7558", "95", "55", "89"]
        r = cli("sheet", "-i", "-", "--scale", "25000", input="".join(f"{a} {b}\n" for a, b in zip(lon, lat)),
                check=False)
        self.assertEqual(r.returncode, 1)
        # A batch's messages end with how its cells were split and read.
        messages = [line.split(": ", 1)[1].removesuffix(" (separator blanks, decimal point or comma)")
                    for line in r.stderr.splitlines()]
        self.assertEqual(len(messages), 3)
        with self.assertRaises(nomen.Error) as e:
            nomen.names(lon, lat, 25000)
        self.assertEqual(str(e.exception), f"at index 1: {messages[0]}")
        self.assertIsInstance(e.exception, ValueError)
        with self.assertRaises(nomen.Error) as e:
            nomen.names(np.array(lon).reshape(2, 2), np.array(lat).reshape(2, 2), 25000)
        self.assertTrue(str(e.exception).startswith("at index (0, 1): "))
        got = nomen.names(lon, lat, 25000, errors="coerce")
        self.assertEqual(got.tolist(), ["N-37-4-В-а", None, None, None])
        self.assertEqual(got.mask.tolist(), [False, True, True, True])
        # At every scale the cap has its 1:1,000,000 sheet and no other,
        # as the command line leaves the others empty; the bad points are
        # masked at every scale.
        every = nomen.names(lon, lat, errors="coerce")
        self.assertEqual(every[1000000].tolist(), ["N-37", None, None, "Z"])
        self.assertEqual(every[500000].filled("x").tolist(), ["N-37-А", "x", "x", ""])
        for bad in ([None], [True]):
            with self.assertRaises(nomen.Error):
                nomen.names(np.array(bad, dtype=object), [55], 25000)
        for kwargs in ({"errors": "ignore"}, {"spelling": "greek"}):
            with self.assertRaises(ValueError):
                nomen.names([37], [55], 25000, **kwargs)

    def test_gil_is_released(self):
        n = 1_000_000
        lon = np.full(n, 37.6173)
        lat = np.full(n, 55.7558)
        done = threading.Event()
        result = {}
        worker = threading.Thread(target=lambda: (result.setdefault("names", nomen.names(lon, lat, 25000)),
                                                  done.set()))
        worker.start()
        turns = 0
        while not done.is_set():
            turns += 1
        worker.join()
        self.assertEqual(result["names"][-1], "N-37-4-В-а")
        # With the GIL held for the whole call this thread would get a
        # handful of turns at the switch interval (5 ms); released, it
        # spins all along.
        self.assertGreater(turns, 10000)


class NamesInto(unittest.TestCase):
    """dtype=object and out=: the same names as the default arrays, into
    the caller's array; wrong arrays refused."""

    @classmethod
    def setUpClass(cls):
        pts = sample_points(1500, seed=7) + [("-150", "-85"), ("37.5", "95"), ("x", "55")]
        cls.lon = np.array([p[0] for p in pts])
        cls.lat = np.array([p[1] for p in pts])

    def test_same_names_every_way(self):
        n = len(self.lon)
        for scale, spelling in ((25000, "cyrillic"), (2000, "latin"), (None, "cyrillic"), (100000, "old")):
            want = nomen.names(self.lon, self.lat, scale, spelling=spelling, errors="coerce")
            scales = nomen.SCALES if scale is None else [scale]
            want = {s: want[s] for s in scales} if scale is None else {scale: want}
            # The caller's arrays hold old names and None first, which must
            # all go: a slot's padding, an object's reference.
            stale = "V-10-XXXI,XXXII,XXXIII (Ю. П.)"
            for label, make in (("<U40", lambda: np.full(n, stale, "<U40")),
                                ("objects", lambda: np.full(n, stale, object)),
                                ("strided view", lambda: np.full((n, 2), stale, "<U40")[:, 1])):
                with self.subTest(scale=scale, spelling=spelling, out=label):
                    out = {s: make() for s in scales}
                    got = nomen.names(self.lon, self.lat, scale, spelling=spelling, errors="coerce",
                                      out=out if scale is None else out[scale])
                    for s in scales:
                        g = got[s] if scale is None else got
                        self.assertTrue(np.shares_memory(g.data, out[s]))
                        np.testing.assert_array_equal(g.mask, want[s].mask)
                        np.testing.assert_array_equal(out[s], want[s].filled(""))
            with self.subTest(scale=scale, spelling=spelling, out="dtype=object"):
                got = nomen.names(self.lon, self.lat, scale, spelling=spelling, errors="coerce", dtype=object)
                for s in scales:
                    g = got[s] if scale is None else got
                    self.assertEqual(g.dtype, np.dtype(object))
                    np.testing.assert_array_equal(g.mask, want[s].mask)
                    np.testing.assert_array_equal(g.data, want[s].filled(""))
                    self.assertTrue(all(type(v) is str for v in g.data))
        # A str object is made as Python makes it: equal to, and hashing
        # as, the literal; an ASCII name takes a byte a character.
        got = nomen.names([37.6173, 37.6173], [55.7558, 55.7558], 100000, dtype=object)
        self.assertEqual({got[0]: 1}.get("N-37-4"), 1)
        self.assertEqual(sys.getsizeof(got[0]), sys.getsizeof("".join(["N-37-", "4"])))
        self.assertEqual(nomen.names([37.6173], [55.7558], 25000, dtype=object)[0], "N-37-4-В-а")

    def test_out_of_every_shape_and_reused(self):
        lon = np.array([[37.6173, -73.98], [179.99, 2.35]])
        lat = np.array([[55.7558, 40.75], [-0.5, 48.85]])
        out = np.empty((2, 2), "<U20")
        self.assertIs(nomen.names(lon, lat, 50000, out=out), out)
        self.assertEqual(out.tolist(), nomen.names(lon, lat, 50000).tolist())
        # Chunk after chunk into one array; a point's error leaves the
        # names before it in place.
        out = np.empty(2, object)
        with self.assertRaises(nomen.Error):
            nomen.names(["37.6173", "1", "2"][:2], ["55.7558", "95"], 25000, out=out)
        self.assertEqual(out[0], "N-37-4-В-а")
        self.assertIsNone(out[1])

    def test_old_objects_released_and_new_ones_held_once(self):
        import gc
        import weakref

        class Old:
            pass
        old = Old()
        gone = weakref.ref(old)
        out = np.array([old, None], dtype=object)
        del old
        nomen.names([37.6173, 37.6173], [55.7558, 55.7558], 25000, out=out)
        gc.collect()
        self.assertIsNone(gone())
        baseline = np.empty(1, object)
        baseline[0] = "".join(["N-37-4-В-", "а"])
        self.assertEqual(sys.getrefcount(out[0]), sys.getrefcount(baseline[0]))

    def test_wrong_out_refused(self):
        lon, lat = [37.6173, -73.98], [55.7558, 40.75]
        read_only = np.empty(2, "<U28")
        read_only.flags.writeable = False
        every = {s: np.empty(2, "<U40") for s in nomen.SCALES}
        cases = [
            ("a list", [None, None], {}, TypeError, "out: a NumPy array of unicode (dtype <U...) or of objects, "
             "not list"),
            ("floats", np.empty(2), {}, TypeError, "out: dtype float64: names go into unicode"),
            ("bytes", np.empty(2, "S28"), {}, TypeError, "out: dtype |S28"),
            ("big-endian", np.empty(2, ">U28"), {}, TypeError, "out: dtype >U28"),
            ("shape", np.empty(3, "<U28"), {}, ValueError, "out: shape (3,), and the points have shape (2,)"),
            ("read-only", read_only, {}, ValueError, "out: read-only"),
            ("dtype differs", np.empty(2, "<U28"), {"dtype": object}, TypeError,
             "dtype <class 'object'> and out's dtype <U28 differ"),
            ("a width as dtype", None, {"dtype": "<U28"}, TypeError, "dtype is str (fixed-width unicode) or object"),
            ("every scale, not a dict", np.empty(2, "<U28"), {"scale": None}, ValueError,
             "out: at every scale, a dict of an array for each scale of nomen.SCALES"),
            ("every scale, a scale missing", {s: a for s, a in every.items() if s != 2000}, {"scale": None},
             ValueError, "out: at every scale, a dict"),
            ("every scale, one array twice", {**every, 2000: every[5000]}, {"scale": None}, ValueError,
             "out[5000] and out[2000] share memory"),
            ("every scale, mixed", {**every, 2000: np.empty(2, object)}, {"scale": None}, TypeError,
             "out: all unicode or all object arrays"),
        ]
        for label, out, kwargs, error, message in cases:
            with self.subTest(label):
                kwargs = {"scale": 25000, **kwargs}
                scale = kwargs.pop("scale")
                with self.assertRaises(error) as e:
                    nomen.names(lon, lat, scale, out=out, **kwargs)
                self.assertIn(message, str(e.exception))
        # Slots of a 2-D array's column are not one stride apart.
        with self.assertRaises(ValueError) as e:
            nomen.names(np.zeros((2, 2)) + 37.6, np.zeros((2, 2)) + 55.7, 25000,
                        out=np.empty((2, 3), "<U28")[:, :2])
        self.assertIn("not one stride apart", str(e.exception))

    def test_names_wider_than_out(self):
        # Raised whatever errors says (it is the array that is wrong, not a
        # point), with the points before it named and the rest untouched.
        long = "at index 2: V-6-37-А-а,б,Б-а,б (Ю. П.): too long for out: 26 characters, and its dtype <U12 holds 12"
        for errors, lon, message, names in (
                ("raise", ["37.6173", "37.6173", "-150"], long, ["N-37-4-В-а", "N-37-4-В-а", "", "old"]),
                ("coerce", ["37.6173", "x", "-150"], long, ["N-37-4-В-а", "", "", "old"]),
                ("raise", ["37.6173", "x", "-150"], "at index 1: x: ", ["N-37-4-В-а", "", "old", "old"])):
            with self.subTest(errors=errors, lon=lon):
                out = np.full(4, "old", "<U12")
                with self.assertRaises(nomen.Error) as e:
                    nomen.names(lon, ["55.7558", "55.7558", "-85"], 25000, out=out[:3], errors=errors)
                self.assertTrue(str(e.exception).startswith(message), str(e.exception))
                self.assertEqual(out.tolist(), names)
        # The characters of the longest name are enough, whatever its
        # length in bytes.
        got = nomen.names(["-150"], ["-85"], 25000, out=np.empty(1, "<U26"))
        self.assertEqual(got.tolist(), ["V-6-37-А-а,б,Б-а,б (Ю. П.)"])


class Sheets(unittest.TestCase):
    """One sheet at a time, against the command line's commands."""

    NAMES = ["N-37", "N-37-А", "IX-N-37", "N-37-XXXVI", "N-37-144", "N-37-4-Г", "N-37-4-В-в", "N-37-4-В-в-4",
             "N-37-4-(256)", "N-37-4-(256-и)", "P-37-1,2", "T-45,46,47,48", "U-47-1,2,3,4", "K-18-136-В",
             "A-60-24-Г (Ю. П.)", "Z"]

    def test_bounds_names_and_relations(self):
        rows = cli_csv("bounds", "-i", "-", input="\n".join(self.NAMES) + "\n")
        for want in rows:
            s = nomen.Sheet(want["input"])
            with self.subTest(want["input"]):
                self.assertEqual(s.name, want["name"])
                self.assertEqual(s.scale, int(want["scale"]))
                self.assertEqual([f"{v:.10f}" for v in s.bounds], [want[k] for k in ("west", "south", "east", "north")])
                self.assertEqual(s.latin, cli("name", s.name, "--latin").strip())
                self.assertEqual(pickle.loads(pickle.dumps(s)), s)
                self.assertEqual(hash(nomen.Sheet(s.latin, hint="latin")), hash(s))
                self.assertEqual([n.name for n in s.neighbours()],
                                 [line.split("  ")[0] for line in cli("neighbours", s.name).splitlines()])
        s = nomen.Sheet("N-37-4-В-в")
        self.assertEqual(s.spelled("old"), cli("name", s.name, "--old").strip())
        self.assertEqual(s.parent(200000).name, cli("parent", s.name, "--scale", "200000").strip())
        self.assertEqual([c.name for c in nomen.Sheet("N-37-4").children(25000)],
                         cli("children", "N-37-4", "--scale", "25000").split())
        self.assertEqual(nomen.sheet(37.5, 56, 100000), nomen.Sheet("O-37-136"))
        self.assertEqual([t.name for t in nomen.touching("37.5", "56", 100000)],
                         cli("sheet", "37.5", "56", "--scale", "100000", "--touching").split())
        ring = nomen.Sheet("N-37-4").outline(0.1)
        self.assertEqual(ring[0], ring[-1])
        self.assertEqual(min(p[0] for p in ring), 37.5)

    def test_parent_and_children_without_a_scale_as_the_command_line(self):
        # Every scale, the 1:300,000 grid that nests in no 1:500,000 sheet,
        # combined sheets, the south, the cap; and the ends of the chain
        # (1:1,000,000 has no parent, 1:2,000 no children), which fail with
        # the command line's message.
        names = self.NAMES + ["N-37-4-(1)", "U-45-В,Г,46-В,Г", "U-46-XXXI,XXXII,XXXIII"]
        for command in ("parent", "children"):
            for name in names:
                with self.subTest(command=command, name=name):
                    r = cli(command, name, check=False)
                    call = getattr(nomen.Sheet(name), command)
                    if r.returncode != 0:
                        with self.assertRaises(nomen.Error) as e:
                            call()
                        self.assertIn(f": {e.exception}\n", r.stderr)
                        continue
                    got = call()
                    got = [got] if command == "parent" else got
                    self.assertEqual([s.name for s in got], r.stdout.splitlines())

    def test_errors_have_the_command_lines_messages(self):
        cases = [
            (lambda: nomen.Sheet("N-37-145"), ["name", "N-37-145"], nomen.Error),
            (lambda: nomen.sheet(37, 55, 30000), ["sheet", "37", "55", "--scale", "30000"], nomen.Error),
            (lambda: nomen.sheet("137.5", "95", 25000), ["sheet", "137.5", "95", "--scale", "25000"], nomen.Error),
            (lambda: nomen.sheet(10, 89, 500000), ["sheet", "10", "89", "--scale", "500000"], nomen.Error),
            (lambda: nomen.Sheet("N-37-4-В-в-4").spelled("old"), ["name", "N-37-4-В-в-4", "--old"], nomen.Error),
            (lambda: nomen.Sheet("Z").children(500000), ["children", "Z", "--scale", "500000"], nomen.Error),
            (lambda: nomen.to_grid(37, 55, zone=99), ["grid", "37", "55", "--zone", "99"], nomen.GeodesyError),
            (lambda: nomen.cover("POLYGON((37 55, 38 55", 100000), ["cover", "--scale", "100000", "--wkt",
                                                                     "POLYGON((37 55, 38 55"], nomen.GisError),
        ]
        for call, args, kind in cases:
            with self.subTest(args):
                r = cli(*args, check=False)
                self.assertNotEqual(r.returncode, 0)
                with self.assertRaises(kind) as e:
                    call()
                self.assertIsInstance(e.exception, nomen.Error)
                self.assertIsInstance(e.exception, ValueError)
                # The command line words a bad option's value as
                # "--scale: message".
                self.assertIn(f": {e.exception}\n", r.stderr.splitlines(keepends=True)[0])
        with self.assertRaises(TypeError):
            nomen.sheet(37, 55, "25000")

    def test_version_is_the_command_lines(self):
        self.assertEqual(f"nomen {nomen.__version__}\n", cli("--version"))


class Geodesy(unittest.TestCase):
    def test_grid_datum_and_corners_as_the_command_line(self):
        pts = [("37.6173", "55.7558"), ("-73.98", "40.75"), ("131.9", "43.1"), ("20.5", "54.7")]
        text = "".join(f"{a} {b}\n" for a, b in pts)
        grid = cli_csv("grid", "-i", "-", input=text)
        x, y = nomen.to_grid(np.array([float(a) for a, _ in pts]), np.array([float(b) for _, b in pts]))
        self.assertEqual([f"{v:.3f}" for v in x], [r["x"] for r in grid])
        self.assertEqual([f"{v:.3f}" for v in y], [r["y"] for r in grid])
        back = cli_csv("sheet", "--grid", "-i", "-", "--scale", "25000",
                       input="".join(f"{r['y']} {r['x']}\n" for r in grid))
        lon, lat = nomen.from_grid([float(r["x"]) for r in grid], [float(r["y"]) for r in grid])
        self.assertEqual([f"{v:.9f}" for v in lon], [r["sk42_lon"] for r in back])
        self.assertEqual([f"{v:.9f}" for v in lat], [r["sk42_lat"] for r in back])
        self.assertEqual(nomen.names(lon, lat, 25000).tolist(), [r["sheet_25000"] for r in back])
        self.assertEqual(nomen.grid_label(grid[0]["zone"] and int(grid[0]["zone"])), grid[0]["grid"])
        # A zone given: the easting without the zone's millions.
        self.assertEqual(nomen.from_grid(6170000, 412000, zone=7), nomen.from_grid(6170000, 7412000))

        wgs = cli_csv("sheet", "--datum", "wgs84", "-i", "-", "--scale", "25000", input=text)
        lon, lat = nomen.to_sk42([float(a) for a, _ in pts], [float(b) for _, b in pts])
        self.assertEqual([f"{v:.9f}" for v in lon], [r["sk42_lon"] for r in wgs])
        self.assertEqual(nomen.names([a for a, _ in pts], [b for _, b in pts], 25000, datum="wgs84").tolist(),
                         [r["sheet_25000"] for r in wgs])
        self.assertEqual([nomen.sheet(float(a), float(b), 25000, datum="wgs84").name for a, b in pts],
                         [r["sheet_25000"] for r in wgs])
        w_lon, w_lat = nomen.to_wgs84(lon, lat)
        self.assertLess(np.max(np.abs(w_lon - [float(a) for a, _ in pts])), 1e-8)

        rows = cli_csv("corners", "N-37-4")  # a row a corner: NW, NE, SE, SW
        got = nomen.Sheet("N-37-4").corners()
        self.assertEqual((got["zone"], got["grid"]), (int(rows[0]["zone"]), rows[0]["grid"]))
        for c, want in zip(("nw", "ne", "se", "sw"), rows):
            self.assertEqual(want["corner"], c.upper())
            self.assertEqual([f"{v:.3f}" for v in got[c]["grid"]], [want["x"], want["y"]])
            self.assertEqual([f"{v:.9f}" for v in got[c]["wgs84"]], [want["wgs84_lon"], want["wgs84_lat"]])


class Cover(unittest.TestCase):
    def test_cover_as_the_command_line(self):
        wkt = "POLYGON ((37.1 55.1, 38.3 55.4, 37.6 56.2, 37.1 55.1))"
        for scale in (100000, 50000):
            want = [r["name"] for r in cli_csv("cover", "--scale", str(scale), "--wkt", wkt)]
            self.assertEqual([s.name for s in nomen.cover(wkt, scale)], want)
        want = [r["name"] for r in cli_csv("cover", "--scale", "100000", "--wkt", wkt, "--datum", "wgs84")]
        self.assertEqual([s.name for s in nomen.cover(wkt, 100000, datum="wgs84")], want)
        want = [r["name"] for r in cli_csv("cover", "--scale", "200000", "--box", "36", "54", "42", "58")]
        self.assertEqual([s.name for s in nomen.cover((36, 54, 42, 58), 200000)], want)
        # A point on a border that binary cannot hold (55°40'), given as
        # text: decided exactly, in the sheet the border rule gives (a
        # binary 55°40' would fall on one side or the other).
        want = [r["name"] for r in cli_csv("cover", "--scale", "100000", "--box", "37.6", "55°40'", "37.6", "55°40'")]
        self.assertEqual(want, ["N-37-4"])
        self.assertEqual([s.name for s in nomen.cover(("37.6", "55°40'", "37.6", "55°40'"), 100000)], want)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "track.geojson")
            with open(path, "w") as f:
                f.write('{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {}, '
                        '"geometry": {"type": "LineString", "coordinates": [[37.1, 55.1], [37.9, 55.9]]}}]}')
            import pathlib
            want = [r["name"] for r in cli_csv("cover", "--scale", "100000", path)]
            self.assertEqual([s.name for s in nomen.cover(pathlib.Path(path), 100000)], want)
            self.assertEqual([s.name for s in nomen.cover(pathlib.Path(path), 100000, datum="wgs84")], want)
            with self.assertRaisesRegex(nomen.Error, 'states its CRS, «WGS 84», on WGS 84: datum="sk42" says otherwise'):
                nomen.cover(pathlib.Path(path), 100000, datum="sk42")
            # A file that states no CRS (GML without srsName): the datum
            # must be given, and then decides as --datum does.
            path = os.path.join(d, "track.gml")
            with open(path, "w") as f:
                f.write('<?xml version="1.0" encoding="utf-8" ?>\n'
                        '<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" '
                        'xmlns:gml="http://www.opengis.net/gml"><gml:featureMember><ogr:t fid="t.0">'
                        '<ogr:geometryProperty><gml:LineString><gml:coordinates>37.1,55.1 37.9,55.9'
                        '</gml:coordinates></gml:LineString></ogr:geometryProperty></ogr:t></gml:featureMember>'
                        '</ogr:FeatureCollection>\n')
            with self.assertRaisesRegex(nomen.Error, 'states no CRS: .* datum="sk42" or datum="wgs84"'):
                nomen.cover(pathlib.Path(path), 100000)
            for datum in ("sk42", "wgs84"):
                want = [r["name"] for r in cli_csv("cover", "--scale", "100000", path, "--datum", datum)]
                self.assertEqual([s.name for s in nomen.cover(pathlib.Path(path), 100000, datum=datum)], want)


class Docstrings(unittest.TestCase):
    def test_examples(self):
        globs = {"nomen": nomen, "_np": np}
        self.assertEqual(doctest.testmod(nomen, extraglobs=globs).failed, 0)
        runner = doctest.DocTestRunner()
        finder = doctest.DocTestParser()
        for name, member in vars(nomen.Sheet).items():
            doc = getattr(member, "__doc__", None) or ""
            if ">>>" in doc:
                runner.run(finder.get_doctest(doc, dict(globs), f"Sheet.{name}", None, 0))
        self.assertEqual(runner.failures, 0)
        self.assertGreater(runner.tries, 5)

    def test_stubs_declare_the_public_names(self):
        import ast
        here = os.path.dirname(nomen.__file__)
        for module, stub in ((nomen, "__init__.pyi"), (nomen._nomen, "_nomen.pyi")):
            with open(os.path.join(here, stub)) as f:
                tree = ast.parse(f.read())
            declared = {n.name for n in tree.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
            declared |= {t.id for n in tree.body if isinstance(n, ast.AnnAssign) for t in [n.target]}
            declared |= {a.asname or a.name for n in tree.body if isinstance(n, ast.ImportFrom) for a in n.names}
            public = set(getattr(module, "__all__", [n for n in dir(module) if not n.startswith("_")]))
            self.assertEqual(public - declared, set(), stub)
        # The last stub read is the extension's.
        sheet = {n.name for c in tree.body if isinstance(c, ast.ClassDef) and c.name == "Sheet" for n in c.body if isinstance(n, ast.FunctionDef)}
        self.assertEqual({n for n in vars(nomen.Sheet) if not n.startswith("_")} - sheet, set())


if __name__ == "__main__":
    unittest.main(verbosity=2)
