"""The jobs `nomen cover` and `nomen kmgrid` do for a GIS user, end to end:
files written by the test or by GDAL (ogr2ogr), run through the built
program, and its layers read back with GeoPandas and checked with shapely
and pyproj, not against the program's own other outputs.

Run: /usr/bin/python3 cover_jobs_test.py --nomen build/nomen/cli/nomen
"""
import argparse
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

import fiona
import geopandas
import pyproj
import shapely.wkt
from shapely.geometry import Point, box
from shapely.ops import unary_union

NOMEN = None
SK42 = "EPSG:4284"


def nomen(*args, check=True):
    r = subprocess.run([NOMEN, *args], capture_output=True, text=True)
    if check and r.returncode != 0:
        raise AssertionError(f"nomen {' '.join(args)}: status {r.returncode}: {r.stderr}")
    return r


def csv_rows(*args):
    return list(csv.DictReader(io.StringIO(nomen(*args, "--format", "csv").stdout)))


def sheet_box(row):
    return box(float(row["west"]), float(row["south"]), float(row["east"]), float(row["north"]))


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)


class Overlap(Work):
    def test_area_lists_only_the_sheets_it_overlaps(self):
        # The figures: 88 sheets touch the box, 54 overlap it; the
        # small box 20 and 6.
        for bounds, touching, overlapping in ((("36", "54", "39", "57"), 88, 54), (("36", "54", "37", "55"), 20, 6)):
            area = box(*map(float, bounds))
            nomen("cover", "--box", *bounds, "-s", "100k", "--layer", self.path("all.gpkg"), "--touching",
                  "--overwrite")
            nomen("cover", "--box", *bounds, "-s", "100k", "--layer", self.path("some.gpkg"), "--overwrite")
            every = geopandas.read_file(self.path("all.gpkg"))
            some = geopandas.read_file(self.path("some.gpkg"))
            self.assertEqual(len(every), touching)
            self.assertEqual(len(some), overlapping)
            shared = {n for n, g in zip(every.name, every.geometry) if g.intersection(area).area > 1e-12}
            self.assertEqual(set(some.name), shared)

    def test_track_along_a_border_lists_both_sides_and_not_a_corner_it_crosses(self):
        # Along 36°30' (a border of 1:100,000 sheets), and diagonally
        # through the corner 38°E 55°N (binary holds both exactly).
        wkt = "MULTILINESTRING((36.5 55.1, 36.5 55.5), (37.75 54.75, 38.25 55.25))"
        nomen("cover", "--wkt", wkt, "-s", "100k", "--layer", self.path("all.gpkg"), "--touching")
        nomen("cover", "--wkt", wkt, "-s", "100k", "--layer", self.path("some.gpkg"))
        track = shapely.wkt.loads(wkt)
        every = geopandas.read_file(self.path("all.gpkg"))
        some = geopandas.read_file(self.path("some.gpkg"))
        along = {n for n, g in zip(every.name, every.geometry) if g.intersection(track).length > 1e-9}
        self.assertEqual(set(some.name), along)
        # Both sides of 36°30' at 55.1°–55.5°; the two sheets the diagonal
        # only passes at their corner are touched, not listed.
        self.assertTrue({"N-37-13", "N-37-14", "N-37-25", "N-37-26"} <= set(some.name), set(some.name))
        self.assertTrue({"N-37-28", "N-37-41"} <= set(every.name) - set(some.name), set(some.name))


class Points(Work):
    POINTS = [(37.61, 55.75), (37.62, 55.76), (37.9, 55.9), (36.3, 55.2), (37.61, 55.2), (37.62, 55.21)]

    def check_counts(self, layer):
        sheets = geopandas.read_file(layer)
        self.assertEqual(sum(sheets.points), len(self.POINTS))
        for geometry, count in zip(sheets.geometry, sheets.points):
            self.assertEqual(sum(geometry.contains(Point(p)) for p in self.POINTS), count)
        return sheets

    def test_a_csv_of_points_gives_each_sheet_once_with_its_count(self):
        with open(self.path("points.csv"), "w") as f:
            f.write("id,lon,lat\n" + "".join(f"{i},{x},{y}\n" for i, (x, y) in enumerate(self.POINTS)))
        rows = csv_rows("cover", "-i", self.path("points.csv"), "-s", "100k", "--layer", self.path("p.gpkg"))
        sheets = self.check_counts(self.path("p.gpkg"))
        self.assertEqual(len(rows), len(sheets))
        self.assertEqual({r["name"]: int(r["points"]) for r in rows}, dict(zip(sheets.name, sheets.points)))
        # GeoJSON on standard output carries the count as a property.
        doc = json.loads(nomen("cover", "-i", self.path("points.csv"), "-s", "100k", "-f", "geojson").stdout)
        self.assertEqual(sum(f["properties"]["points"] for f in doc["features"]), len(self.POINTS))

    def test_a_point_layer_gdal_reads_is_counted_the_same(self):
        # A GeoPackage of the points on SK-42, written by GDAL.
        with open(self.path("points.csv"), "w") as f:
            f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in self.POINTS))
        subprocess.run(["ogr2ogr", "-oo", "X_POSSIBLE_NAMES=x", "-oo", "Y_POSSIBLE_NAMES=y", "-a_srs", SK42,
                        self.path("points.gpkg"), self.path("points.csv")], check=True)
        nomen("cover", self.path("points.gpkg"), "-s", "100k", "--layer", self.path("p.shp"))
        self.check_counts(self.path("p.shp"))

    def test_a_row_that_cannot_be_read_ends_the_cover(self):
        with open(self.path("bad.csv"), "w") as f:
            f.write("lon,lat\n37.6,55.7\n37.6,north\n")
        r = nomen("cover", "-i", self.path("bad.csv"), "-s", "100k", check=False)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        self.assertTrue(r.stderr.startswith("nomen: line 3: "), r.stderr)


class Scales(Work):
    def test_a_layer_per_scale_in_a_geopackage(self):
        nomen("cover", "--box", "36", "54", "37", "55", "-s", "100k", "-s", "50k", "--layer", self.path("m.gpkg"),
              "--layer-name", "grid")
        self.assertEqual(set(fiona.listlayers(self.path("m.gpkg"))), {"grid_100k", "grid_50k"})
        area = box(36, 54, 37, 55)
        for name, scale, count in (("grid_100k", 100000, 6), ("grid_50k", 50000, 24)):
            sheets = geopandas.read_file(self.path("m.gpkg"), layer=name)
            self.assertEqual(len(sheets), count)
            self.assertEqual(set(sheets["scale"]), {scale})
            # The sheets of each scale tile the box: no gaps, no overlaps.
            self.assertAlmostEqual(unary_union(sheets.geometry).area, area.area, places=9)
            self.assertAlmostEqual(sum(g.area for g in sheets.geometry), area.area, places=9)

    def test_one_list_with_a_scale_column(self):
        rows = csv_rows("cover", "--box", "36", "54", "37", "55", "-s", "1M", "-s", "200k")
        self.assertEqual([(r["name"], r["scale"]) for r in rows],
                         [("N-37", "1000000"), ("N-37-VII", "200000"), ("N-37-XIII", "200000")])
        r = nomen("cover", "--box", "36", "54", "37", "55", "-s", "1M", "-s", "1:1000000", check=False)
        self.assertEqual(r.returncode, 2)


class ProjectedInput(Work):
    # A quadrilateral on SK-42 whose vertices lie kilometres from any
    # 1:100,000 border.
    RING = [(36.2, 54.1), (36.85, 54.15), (36.8, 54.8), (36.25, 54.7), (36.2, 54.1)]

    def write(self, name, crs, source_crs=SK42):
        src = self.path("ring.geojson")
        doc = {"type": "FeatureCollection", "features": [
            {"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": [self.RING]}}]}
        with open(src, "w") as f:
            json.dump(doc, f)
        subprocess.run(["ogr2ogr", "-s_srs", source_crs, "-t_srs", crs, self.path(name), src], check=True)
        return self.path(name)

    def covered(self, path):
        nomen("cover", path, "-s", "100k", "--layer", self.path("c.gpkg"), "--overwrite")
        sheets = geopandas.read_file(self.path("c.gpkg"))
        # The file read back by GeoPandas and moved to SK-42 by pyproj.
        shape = geopandas.read_file(path).to_crs(SK42).geometry.iloc[0]
        for geometry in sheets.geometry:
            self.assertGreater(geometry.intersection(shape).area, 1e-6)
        return set(sheets.name), shape

    def test_gauss_kruger_utm_and_web_mercator(self):
        want, _ = self.covered(self.write("sk42.geojson", SK42))
        self.assertGreater(len(want), 1)
        for name, crs, move in (("gk7.gpkg", "EPSG:28407", "Gauss-Kruger zone 7» to SK-42"),
                                ("utm.geojson", "EPSG:32637", "UTM zone 37N» to WGS 84"),
                                ("mercator.shp", "EPSG:3857", "Pseudo-Mercator» to WGS 84")):
            got, shape = self.covered(self.write(name, crs))
            self.assertEqual(got, want, name)
            # The union of the sheets holds the shape: none is missing.
            self.assertTrue(unary_union(geopandas.read_file(self.path("c.gpkg")).geometry).buffer(1e-9)
                            .contains(shape), name)
            rows = csv_rows("cover", self.path(name), "-s", "100k")
            self.assertIn(move, rows[0]["shape_by"])
            # A move through WGS 84 states the datum operation used.
            if "WGS 84" in move:
                self.assertRegex(rows[0]["shape_by"], r"; WGS 84 to SK-42 \(EPSG:\d+\)$")
            else:
                self.assertNotIn("EPSG:", rows[0]["shape_by"])


class Clip(Work):
    def test_each_sheet_holds_the_shapes_part_inside_it(self):
        wkt = "POLYGON((36.2 54.1, 36.85 54.15, 36.8 54.8, 36.25 54.7, 36.2 54.1), (36.4 54.3, 36.6 54.3, 36.5 54.5, 36.4 54.3))"
        shape = shapely.wkt.loads(wkt)
        nomen("cover", "--wkt", wkt, "-s", "100k", "--clip", "--layer", self.path("c.gpkg"))
        parts = geopandas.read_file(self.path("c.gpkg"))
        self.assertEqual(set(parts.geometry.geom_type), {"MultiPolygon"})
        for row in parts.itertuples():
            sheet = box(row.west, row.south, row.east, row.north)
            self.assertTrue(sheet.buffer(1e-9).contains(row.geometry), row.name)
            self.assertAlmostEqual(row.geometry.area, sheet.intersection(shape).area, places=10)
        self.assertAlmostEqual(unary_union(parts.geometry).area, shape.area, places=10)
        self.assertAlmostEqual(sum(parts.geometry.area), shape.area, places=10)

    def test_a_track_is_cut_at_the_borders(self):
        wkt = "LINESTRING(36.2 54.1, 36.8 54.75, 37.3 54.9)"
        track = shapely.wkt.loads(wkt)
        nomen("cover", "--wkt", wkt, "-s", "100k", "--clip", "--layer", self.path("t.shp"))
        parts = geopandas.read_file(self.path("t.shp"))
        self.assertAlmostEqual(sum(parts.geometry.length), track.length, places=10)
        for row in parts.itertuples():
            sheet = box(row.west, row.south, row.east, row.north)
            self.assertTrue(sheet.buffer(1e-9).contains(row.geometry), row.name)
        r = nomen("cover", "--wkt", wkt, "-s", "100k", "--clip", "--touching", "--layer", self.path("x.gpkg"),
                  check=False)
        self.assertEqual(r.returncode, 2)


class KilometreGrid(Work):
    def test_shapefile_in_the_zone_and_kml_on_wgs84(self):
        nomen("kmgrid", "N-37-4-В", "--layer", self.path("g.shp"))
        nomen("kmgrid", "N-37-4-В", "--layer", self.path("g.kml"))
        shp = geopandas.read_file(self.path("g.shp"))
        self.assertEqual(len(shp), 35)
        self.assertEqual(pyproj.CRS(shp.crs).to_epsg(), 28407)
        # GDAL reads the KML (into GeoJSON, which GeoPandas reads).
        subprocess.run(["ogr2ogr", self.path("kml.geojson"), self.path("g.kml")], check=True)
        kml = geopandas.read_file(self.path("kml.geojson"))
        self.assertEqual(len(kml), 35)
        self.assertEqual(pyproj.CRS(kml.crs).to_epsg(), 4326)
        # Moved back into zone 7 by PROJ's choice for the area, every
        # vertex of a KML line lies on its line of the grid.
        back = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:28407", always_xy=True,
                                           area_of_interest=pyproj.aoi.AreaOfInterest(37.5, 55.66, 37.75, 55.84))
        for row in kml.itertuples():
            for line in row.geometry.geoms:
                for lon, lat in line.coords:
                    east, north = back.transform(lon, lat)
                    self.assertLess(abs((north if row.axis == "X" else east) - row.value), 0.01, row.label)

    def test_southern_labels_are_the_distance_from_the_equator(self):
        rows = csv_rows("kmgrid", "L-29-46 (Ю. П.)")
        x = [r for r in rows if r["axis"] == "X"]
        self.assertTrue(all(float(r["value"]) < 0 for r in x))
        self.assertIn(("-4987000.000", "87"), [(r["value"], r["label"]) for r in x])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--nomen", required=True)
    args, rest = parser.parse_known_args()
    NOMEN = os.path.abspath(args.nomen)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
