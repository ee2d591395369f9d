"""nomen.geo against the command line: sheets of points given on SK-42, on
its Gauss–Krüger grid and on WGS 84 (in Web Mercator), covers and grids of
areas on any CRS, and the refusal of data without a CRS.

Exit status 77 (a skip) when GeoPandas is missing."""

import doctest
import os
import sys
import unittest

try:
    import geopandas as gpd
    import numpy as np
    import pyproj
    import shapely.geometry as geometry
    import shapely.wkt
except ImportError as e:
    print(f"skipped: {e.name} is not installed (Debian: python3-geopandas, python3-pyproj)")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(__file__))
from test_module import cli, cli_csv  # noqa: E402

import nomen  # noqa: E402
import nomen.geo  # noqa: E402

POINTS = [("37.6173", "55.7558"), ("-73.98", "40.75"), ("131.9", "43.1"), ("20.5", "54.7"), ("37.5", "55.75"),
          ("-0.12", "51.5")]


def lonlat(points):
    return [float(a) for a, _ in points], [float(b) for _, b in points]


class SheetsOf(unittest.TestCase):
    def test_each_crs_gives_the_command_lines_sheets(self):
        text = "".join(f"{a} {b}\n" for a, b in POINTS)
        lon, lat = lonlat(POINTS)
        # SK-42 longitude and latitude: as given.
        frame = gpd.GeoDataFrame({"id": range(len(POINTS))}, geometry=gpd.points_from_xy(lon, lat), crs=4284)
        want = cli_csv("sheet", "-i", "-", input=text)
        got = nomen.geo.sheets_of(frame)
        for s in nomen.SCALES:
            self.assertEqual(got[f"sheet_{s}"].tolist(), [r[f"sheet_{s}"] for r in want])
        self.assertEqual(got["id"].tolist(), list(range(len(POINTS))))
        self.assertNotIn("sheet_25000", frame)

        # WGS 84 points in Web Mercator: to WGS 84 by pyproj, to SK-42 by
        # EPSG:5044.
        merc = frame.set_crs(4326, allow_override=True).to_crs(3857)
        want = cli_csv("sheet", "--datum", "wgs84", "-i", "-", "--scale", "25000", "--scale", "2000", input=text)
        got = nomen.geo.sheets_of(merc, [25000, 2000], spelling="latin")
        latin = cli_csv("sheet", "--datum", "wgs84", "-i", "-", "--scale", "25000", "--latin", input=text)
        self.assertEqual(got["sheet_25000"].tolist(), [r["sheet_25000"] for r in latin])
        self.assertEqual(nomen.geo.sheets_of(merc, 2000)["sheet_2000"].tolist(), [r["sheet_2000"] for r in want])

        # Gauss–Krüger zone 7 of SK-42: a projection of the sheets' datum.
        gk = frame.iloc[[0, 4]].to_crs(28407)
        want = cli_csv("sheet", "--grid", "-i", "-", "--scale", "10000",
                       input="".join(f"{p.x!r} {p.y!r}\n" for p in gk.geometry))
        self.assertEqual(nomen.geo.sheets_of(gk, 10000)["sheet_10000"].tolist(), [r["sheet_10000"] for r in want])

    def test_refusals_and_coerced_errors(self):
        points = gpd.GeoSeries([geometry.Point(37.6, 55.7), geometry.Point(10, 89)])
        with self.assertRaisesRegex(ValueError, "no CRS"):
            nomen.geo.sheets_of(gpd.GeoDataFrame(geometry=points), 25000)
        frame = gpd.GeoDataFrame(geometry=points, crs=4284)
        with self.assertRaises(nomen.Error):
            nomen.geo.sheets_of(frame, 25000)
        self.assertEqual(nomen.geo.sheets_of(frame, 25000, errors="coerce")["sheet_25000"].tolist(),
                         ["N-37-4-В-в", None])
        line = gpd.GeoDataFrame(geometry=[geometry.LineString([(37, 55), (38, 56)])], crs=4284)
        with self.assertRaisesRegex(ValueError, "cover"):
            nomen.geo.sheets_of(line, 25000)


class Cover(unittest.TestCase):
    def test_cover_and_grid_as_the_command_line(self):
        shapes = [geometry.Polygon([(37.1, 55.1), (38.3, 55.4), (37.6, 56.2)]),
                  geometry.LineString([(39.0, 54.0), (40.2, 54.6)])]
        frame = gpd.GeoDataFrame({"n": [1, 2]}, geometry=shapes, crs=4326)
        wkt = "GEOMETRYCOLLECTION (" + ", ".join(shapely.wkt.dumps(g, rounding_precision=-1) for g in shapes) + ")"
        want = {s: cli_csv("cover", "--scale", str(s), "--wkt", wkt, "--datum", "wgs84") for s in (100000, 200000)}
        got = nomen.geo.cover(frame, [100000, 200000])
        self.assertEqual(got.crs, frame.crs)
        self.assertEqual(got["name"].tolist(), [r["name"] for s in (100000, 200000) for r in want[s]])
        self.assertEqual([f"{v:.10f}" for v in got["south"]], [r["south"] for s in want for r in want[s]])
        self.assertEqual(got["name_latin"][0], cli("name", got["name"][0], "--latin").strip())
        # Each outline, on WGS 84 here, goes back into its own SK-42 bounds.
        for row in got.itertuples():
            c = row.geometry.representative_point()
            lon, lat = nomen.to_sk42(c.x, c.y)
            self.assertTrue(row.west < lon < row.east and row.south < lat < row.north, row.name)

        # The same sheets in Web Mercator, and on SK-42 itself.
        self.assertEqual(nomen.geo.cover(frame.to_crs(3857), 100000)["name"].tolist(),
                         [r["name"] for r in want[100000]])
        on_sk42 = nomen.geo.cover(frame, 100000, crs=4284)
        self.assertEqual(on_sk42.geometry.iloc[0].bounds,
                         tuple(nomen.Sheet(on_sk42["name"][0]).bounds))

        box = cli_csv("cover", "--scale", "50000", "--box", "37.2", "55.3", "37.9", "55.8")
        self.assertEqual(nomen.geo.grid((37.2, 55.3, 37.9, 55.8), 50000)["name"].tolist(), [r["name"] for r in box])

        # A box on Web Mercator: the area it shows, moved to WGS 84.
        x0, y0, x1, y1 = 4150000, 7400000, 4250000, 7500000
        grid = nomen.geo.grid((x0, y0, x1, y1), 100000, bbox_crs=3857)
        self.assertEqual(grid.crs, pyproj.CRS(3857))
        to_wgs = pyproj.Transformer.from_crs(3857, 4326, always_xy=True)
        t = np.linspace(0, 1, 101)
        ring = ([(x0 + (x1 - x0) * k, y0) for k in t] + [(x1, y0 + (y1 - y0) * k) for k in t] +
                [(x1 - (x1 - x0) * k, y1) for k in t] + [(x0, y1 - (y1 - y0) * k) for k in t])
        ring = [to_wgs.transform(x, y) for x, y in ring]
        area = "POLYGON ((" + ", ".join(f"{x!r} {y!r}" for x, y in ring) + "))"
        want = cli_csv("cover", "--scale", "100000", "--wkt", area, "--datum", "wgs84")
        self.assertEqual(grid["name"].tolist(), [r["name"] for r in want])
        self.assertGreater(len(grid), 4)


class Docstrings(unittest.TestCase):
    def test_examples(self):
        self.assertEqual(doctest.testmod(nomen.geo, extraglobs={"nomen": nomen}).failed, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
