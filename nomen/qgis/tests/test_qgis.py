"""The QGIS plugin headless: each Processing algorithm of "Map sheets" on a
small layer, in a project on Web Mercator (EPSG:3857), gives the command
line's sheets; the map tool's panel shows a clicked point's sheets and
copies a name. Exit status 77 (a skip) when QGIS's Python is missing.

The project names EPSG:5044 as its WGS 84 to SK-42 transformation, the one
nomen's command line uses, so that the sheets must be the same ones."""

import csv
import io
import os
import re
import subprocess
import sys
import unittest

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from qgis.core import (QgsApplication, QgsCoordinateReferenceSystem, QgsCoordinateTransform, QgsFeature,
                           QgsGeometry, QgsPointXY, QgsProject, QgsVectorLayer)
except ImportError:
    print("skipped: QGIS's Python is not installed (Debian: qgis, python3-qgis)")
    sys.exit(77)
import pyproj

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
NOMEN = os.environ["NOMEN"]

QgsApplication.setPrefixPath("/usr", True)
app = QgsApplication([], True)
app.initQgis()
sys.path.append(os.path.join(QgsApplication.pkgDataPath(), "python", "plugins"))
import processing  # noqa: E402
from processing.core.Processing import Processing  # noqa: E402

from nomen_sheets.maptool import SheetMapTool, SheetPanel, sheet_lines  # noqa: E402
from nomen_sheets.provider import MapSheetsProvider  # noqa: E402

Processing.initialize()
PROVIDER = MapSheetsProvider()  # the registry does not keep the Python object alive
assert QgsApplication.processingRegistry().addProvider(PROVIDER)

POINTS = [("37.6173", "55.7558"), ("-73.98", "40.75"), ("131.9", "43.1"), ("20.5", "54.7"), ("-0.12", "51.5"),
          ("151.2", "-33.9")]
WGS84, MERCATOR = "EPSG:4326", "EPSG:3857"


def cli_csv(*args, input=None):
    r = subprocess.run([NOMEN, *args, "--format", "csv"], input=input, capture_output=True, text=True, check=True)
    return list(csv.DictReader(io.StringIO(r.stdout)))


def use_epsg_5044(project):
    """Names EPSG:5044 (its Helmert step, from PROJ's database) for WGS 84
    and Web Mercator to SK-42 in the project's transformations."""
    helmert = re.search(r"\+proj=helmert[^+]*(?:\+(?!step)[^+]*)*", pyproj.crs.CoordinateOperation.from_epsg(5044)
                        .to_proj4()).group(0).strip()
    tail = (f"+step +proj=push +v_3 +step +proj=cart +ellps=WGS84 +step +inv {helmert} +step +inv +proj=cart "
            "+ellps=krass +step +proj=pop +v_3 +step +proj=unitconvert +xy_in=rad +xy_out=deg")
    pipelines = {
        WGS84: f"+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad {tail}",
        MERCATOR: f"+proj=pipeline +step +inv +proj=webmerc +lat_0=0 +lon_0=0 +x_0=0 +y_0=0 +ellps=WGS84 {tail}",
    }
    context = project.transformContext()
    for source, pipeline in pipelines.items():
        ok = context.addCoordinateOperation(QgsCoordinateReferenceSystem(source),
                                            QgsCoordinateReferenceSystem("EPSG:4284"), pipeline)
        assert ok, pipeline
    project.setTransformContext(context)


def layer(kind, crs, geometries, name="input"):
    lyr = QgsVectorLayer(f"{kind}?crs={crs}&field=id:integer", name, "memory")
    features = []
    for i, g in enumerate(geometries):
        f = QgsFeature(lyr.fields())
        f.setAttributes([i])
        f.setGeometry(g)
        features.append(f)
    lyr.dataProvider().addFeatures(features)
    return lyr


def mercator(lon, lat):
    return pyproj.Transformer.from_crs(WGS84, MERCATOR, always_xy=True).transform(lon, lat)


class MapSheets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.project = QgsProject.instance()
        cls.project.setCrs(QgsCoordinateReferenceSystem(MERCATOR))
        use_epsg_5044(cls.project)

    def run_alg(self, name, params):
        return processing.run(f"mapsheets:{name}", {**params, "OUTPUT": "memory:"})["OUTPUT"]

    def test_sheet_of_each_point(self):
        text = "".join(f"{a} {b}\n" for a, b in POINTS)
        want = cli_csv("sheet", "--datum", "wgs84", "-i", "-", "--scale", "25000", input=text)
        geoms = [QgsGeometry.fromPointXY(QgsPointXY(*mercator(float(a), float(b)))) for a, b in POINTS]
        points = layer("Point", MERCATOR, geoms + [QgsGeometry()])
        out = self.run_alg("sheetofeachpoint", {"INPUT": points, "SCALE": 6, "SPELLING": 0, "FIELD": "sheet"})
        self.assertEqual(out.crs().authid(), MERCATOR)
        self.assertEqual([f["sheet"] for f in out.getFeatures()], [r["sheet_25000"] for r in want] + [None])
        self.assertEqual([f["id"] for f in out.getFeatures()], list(range(len(POINTS) + 1)))

        latin = cli_csv("sheet", "--datum", "wgs84", "-i", "-", "--scale", "2000", "--latin", input=text)
        out = self.run_alg("sheetofeachpoint", {"INPUT": points, "SCALE": 9, "SPELLING": 1, "FIELD": "s"})
        self.assertEqual([f["s"] for f in out.getFeatures()][:-1], [r["sheet_2000"] for r in latin])

        # On SK-42's own Gauss–Krüger grid of zone 7, and in a polar cap.
        gk = [(7412000.0, 6170000.0), (7455555.5, 6543210.25)]
        want = cli_csv("sheet", "--grid", "-i", "-", "--scale", "10000", input="".join(f"{y} {x}\n" for y, x in gk))
        out = self.run_alg("sheetofeachpoint", {
            "INPUT": layer("Point", "EPSG:28407", [QgsGeometry.fromPointXY(QgsPointXY(y, x)) for y, x in gk]),
            "SCALE": 7, "SPELLING": 0, "FIELD": "sheet"})
        self.assertEqual([f["sheet"] for f in out.getFeatures()], [r["sheet_10000"] for r in want])
        cap = layer("Point", "EPSG:4284", [QgsGeometry.fromPointXY(QgsPointXY(10, 89))])
        out = self.run_alg("sheetofeachpoint", {"INPUT": cap, "SCALE": 1, "SPELLING": 0, "FIELD": "sheet"})
        self.assertEqual([f["sheet"] for f in out.getFeatures()], [None])

    def test_sheets_covering_a_layer(self):
        track = [(37.1, 55.1), (38.3, 55.4), (39.2, 56.1)]
        area = [(30.1, 59.7), (30.6, 59.75), (30.4, 60.1), (30.1, 59.7)]
        shapes = [QgsGeometry.fromPolylineXY([QgsPointXY(*mercator(*p)) for p in track]),
                  QgsGeometry.fromPolygonXY([[QgsPointXY(*mercator(*p)) for p in area]])]
        wkts = ["LINESTRING (" + ", ".join(f"{x} {y}" for x, y in track) + ")",
                "POLYGON ((" + ", ".join(f"{x} {y}" for x, y in area) + "))"]
        layers = [layer("LineString", MERCATOR, shapes[:1]), layer("Polygon", MERCATOR, shapes[1:])]
        for wkt, lyr in zip(wkts, layers):
            want = [r["name"] for s in ("100000", "200000")
                    for r in cli_csv("cover", "--scale", s, "--wkt", wkt, "--datum", "wgs84")]
            out = self.run_alg("sheetscoveringlayer", {"INPUT": lyr, "SCALES": [4, 3], "DENSIFY": 0.1})
            self.assertEqual([f["name"] for f in out.getFeatures()], want)
        self.assertEqual(out.crs().authid(), MERCATOR)
        got = list(out.getFeatures())
        self.assertEqual([f["name"] for f in got], want)
        self.assertEqual({f["scale"] for f in got}, {100000, 200000})
        # Each outline goes back to its sheet's SK-42 corners.
        back = QgsCoordinateTransform(out.crs(), QgsCoordinateReferenceSystem("EPSG:4284"),
                                      self.project.transformContext())
        for f in got:
            ring = f.geometry().asPolygon()[0]
            xs = [back.transform(p).x() for p in ring]
            ys = [back.transform(p).y() for p in ring]
            self.assertAlmostEqual(min(xs), f["west"], delta=1e-7)
            self.assertAlmostEqual(max(ys), f["north"], delta=1e-7)
            self.assertEqual(f["name_latin"], subprocess.run([NOMEN, "name", f["name"], "--latin"],
                                                             capture_output=True, text=True).stdout.strip())

    def test_sheet_grid_of_an_extent(self):
        x0, y0, x1, y1 = 4150000, 7400000, 4250000, 7500000
        to_wgs = pyproj.Transformer.from_crs(MERCATOR, WGS84, always_xy=True)
        t = [k / 100 for k in range(101)]
        ring = ([(x0 + (x1 - x0) * k, y0) for k in t] + [(x1, y0 + (y1 - y0) * k) for k in t] +
                [(x1 - (x1 - x0) * k, y1) for k in t] + [(x0, y1 - (y1 - y0) * k) for k in t])
        wkt = "POLYGON ((" + ", ".join("{!r} {!r}".format(*to_wgs.transform(x, y)) for x, y in ring) + "))"
        want = [r["name"] for r in cli_csv("cover", "--scale", "100000", "--wkt", wkt, "--datum", "wgs84")]
        params = {"EXTENT": f"{x0},{x1},{y0},{y1} [{MERCATOR}]", "SCALE": 4, "DENSIFY": 0.25}
        out = self.run_alg("sheetgridofextent", params)
        self.assertEqual(out.crs().authid(), MERCATOR)
        self.assertEqual([f["name"] for f in out.getFeatures()], want)
        self.assertGreater(len(want), 4)
        # Loaded into the project, the grid is labelled with the names.
        loaded = processing.runAndLoadResults("mapsheets:sheetgridofextent", {**params, "OUTPUT": "memory:"})
        grid = self.project.mapLayer(loaded["OUTPUT"])
        self.assertTrue(grid.labelsEnabled())
        self.assertEqual(grid.labeling().settings().fieldName, "name")
        self.project.removeMapLayer(grid)

    def test_map_tool_panel(self):
        from qgis.gui import QgsMapCanvas

        lon, lat = POINTS[0]
        want = cli_csv("sheet", "--datum", "wgs84", lon, lat)[0]
        canvas = QgsMapCanvas()
        canvas.setDestinationCrs(QgsCoordinateReferenceSystem(MERCATOR))
        panel = SheetPanel()
        tool = SheetMapTool(canvas, panel)
        from qgis.PyQt.QtCore import Qt
        tool.canvasClicked.emit(QgsPointXY(*mercator(float(lon), float(lat))), Qt.LeftButton)
        shown = [panel.list.item(i).text().split("\t") for i in range(panel.list.count())]
        self.assertEqual([name for _, name in shown], [want[k] for k in want if k.startswith("sheet_")])
        self.assertTrue(panel.heading.text().startswith("SK-42 " + want["sk42_lon"][:8]))
        self.assertEqual(panel.copy_name(), want["sheet_2000"])
        self.assertEqual(QgsApplication.clipboard().text(), want["sheet_2000"])
        heading, lines = sheet_lines(QgsPointXY(10, 89), QgsCoordinateReferenceSystem("EPSG:4284"),
                                     self.project.transformContext())
        self.assertEqual([name for _, name in lines], ["Z"] + [""] * 9)

    def test_the_plugin_loads_starts_and_unloads(self):
        from unittest import mock

        import qgis.utils
        from qgis.gui import QgsMapCanvas

        global PROVIDER
        registry = QgsApplication.processingRegistry()
        registry.removeProvider(PROVIDER)  # the plugin registers its own
        canvas = QgsMapCanvas()
        iface = mock.MagicMock()
        iface.mapCanvas.return_value = canvas
        iface.mainWindow.return_value = None
        qgis.utils.iface = iface
        folder = os.path.join(os.path.dirname(__file__), "..")
        found = dict(qgis.utils.findPlugins(folder))
        self.assertEqual(found["nomen_sheets"].get("general", "name"), "Map sheets")
        self.assertTrue(qgis.utils.loadPlugin("nomen_sheets"))
        self.assertTrue(qgis.utils.startPlugin("nomen_sheets"))
        plugin = qgis.utils.plugins["nomen_sheets"]
        self.assertEqual(sorted(a.name() for a in registry.providerById("mapsheets").algorithms()),
                         ["sheetgridofextent", "sheetofeachpoint", "sheetscoveringlayer"])
        plugin.action.trigger()
        self.assertIs(canvas.mapTool(), plugin.tool)
        iface.addToolBarIcon.assert_called_once_with(plugin.action)
        plugin.unload()
        self.assertIsNone(registry.providerById("mapsheets"))
        self.assertIsNot(canvas.mapTool(), plugin.tool)
        PROVIDER = MapSheetsProvider()
        registry.addProvider(PROVIDER)


if __name__ == "__main__":
    result = unittest.main(verbosity=2, exit=False).result
    app.exitQgis()
    sys.exit(0 if result.wasSuccessful() else 1)
