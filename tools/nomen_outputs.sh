#!/usr/bin/python3
# Runs a fixed set of nomen commands and records, for each, its standard
# output, standard error and exit status in a directory, so that two builds
# of nomen can be compared with `diff -r`:
#
#     tools/nomen_outputs.sh build-a/nomen/cli/nomen /tmp/a
#     tools/nomen_outputs.sh build-b/nomen/cli/nomen /tmp/b
#     diff -r /tmp/a /tmp/b
#
# The set covers every subcommand, every --format and spelling, batch files
# (written by the script into a scratch directory), bad inputs and usage
# errors, grid input and the linear rule beside the exact one, covers of a
# box, a WKT text and a small GeoJSON, and layers (recorded as ogrinfo's
# listing of them, not their bytes, which hold timestamps).
import os
import shutil
import subprocess
import sys
import tempfile

if len(sys.argv) != 3:
    sys.exit("usage: nomen_outputs.sh NOMEN OUTPUT_DIR")
nomen = os.path.abspath(sys.argv[1])
out_dir = os.path.abspath(sys.argv[2])
os.makedirs(out_dir, exist_ok=True)
scratch = tempfile.mkdtemp(prefix="nomen_outputs.")

FILES = {
    "points.csv": "lon,lat\n37.6173,55.7558\n30.3,59.95\n-73.98,40.75\n",
    "points_bad.csv": "lon,lat\n37.6173,55.7558\nabc,55\n37,95\n\n30,60\n",
    "points_cols.tsv": "id\tlat\tlon\n1\t55.7558\t37.6173\n2\t-33.9\t151.2\n",
    "names.txt": "N-37\nN-37-4-В-а\nn-37-004-v-a\nP-47-9,10\nZ\nN-37-145\nN-37-Б (Ю. П.)\n",
    "names_cols.csv": "id,sheet\n1,N-37-4\n2,M-36-А\n",
    "grid.csv": "easting,northing\n7412000,6170000\n8500000,6000000\n",
    "control.txt": "N-37\x01\x1b[31m\nN-37-4\x7f\n\xc2\x85X\n",
    "area.geojson": '{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},'
                    '"geometry":{"type":"LineString","coordinates":[[37.1,55.2],[37.9,55.8],[38.3,55.9]]}}]}\n',
}
for name, text in FILES.items():
    with open(os.path.join(scratch, name), "wb") as f:
        f.write(text.encode("utf-8", "surrogateescape") if name != "control.txt" else text.encode("latin-1"))

CASES = []


def case(label, *args, stdin=None):
    # `sheet` takes --scale more than once, so "-s S LON LAT" would read the
    # point as scales: the point is put after "--".
    args = list(args)
    if (args[:1] == ["sheet"] and not label.endswith("-swallowed") and "--" not in args
            and "-i" not in args and len(args) > 2 and not args[-1].startswith("-")):
        args[-2:-2] = ["--"]
    CASES.append((label, args, stdin))


# Usage, help, version.
case("no-args")
case("help", "--help")
case("version", "--version")
case("unknown-command", "frobnicate")
for sub in ["sheet", "bounds", "neighbours", "parent", "children", "name", "grid", "corners", "cover"]:
    case("help-" + sub, sub, "--help")

# sheet: every format and spelling.
for fmt in ["text", "csv", "jsonl", "geojson", "wkt"]:
    case("sheet-" + fmt, "sheet", "-f", fmt, "-s", "25k", "37.6173", "55.7558")
    case("sheet-all-" + fmt, "sheet", "--format", fmt, "37.6173", "55.7558")
for sp in ["--cyrillic", "--latin", "--old"]:
    case("sheet" + sp, "sheet", sp, "37.6173", "55.7558")
case("sheet-dms", "sheet", "-s", "100000", "37°37'02.3\"E", "55°45'20.9\"N")
case("sheet-south-west", "sheet", "-s", "1:50000", "--", "-73.98", "-40.75")
case("sheet-north-pairs", "sheet", "--old", "30.3", "61.5")
case("sheet-polar", "sheet", "0", "89")
case("sheet-polar-scale", "sheet", "-s", "100k", "0", "89")
case("sheet-touching", "sheet", "-t", "-s", "100k", "37.5", "56")
case("sheet-touching-geojson", "sheet", "-t", "-s", "1M", "-f", "geojson", "180", "0")
case("sheet-scales", "sheet", "-s", "1M", "-s", "200k", "-s", "2000", "37.6173", "55.7558")
case("sheet-bad-lat", "sheet", "37", "95")
case("sheet-bad-lon", "sheet", "abc", "55")
case("sheet-scale-swallowed", "sheet", "-s", "100k", "37", "55")
case("sheet-bad-scale", "sheet", "-s", "12345", "37", "55")
case("sheet-bad-format", "sheet", "-f", "xml", "37", "55")
case("sheet-one-arg", "sheet", "37")
case("sheet-nothing", "sheet")
case("sheet-two-spellings", "sheet", "--latin", "--old", "37", "55")
case("sheet-densify", "sheet", "-s", "1M", "-f", "wkt", "--densify", "2", "37", "55")
case("sheet-densify-bad", "sheet", "-s", "1M", "-f", "wkt", "--densify", "0", "37", "55")
case("sheet-control", "sheet", "37\x1b[31m", "55")
# sheet: grid input, datum, linear rule.
case("sheet-grid", "sheet", "--grid", "-s", "100k", "7412000", "6170000")
case("sheet-grid-km", "sheet", "--grid", "--units", "km", "-s", "100k", "7412", "6170")
case("sheet-grid-zone", "sheet", "--grid", "--zone", "7", "-s", "100k", "412000", "6170000")
case("sheet-grid-bad-zone", "sheet", "--grid", "-s", "100k", "99412000", "6170000")
case("sheet-compare-linear", "sheet", "--grid", "--compare-linear", "-s", "100k", "-s", "25k",
     "7412000", "6170000")
case("sheet-compare-linear-csv", "sheet", "--grid", "--compare-linear", "-f", "csv", "7412000", "6170000")
case("sheet-compare-touching", "sheet", "--compare-linear", "-t", "37", "55")
case("sheet-datum-wgs84", "sheet", "--datum", "wgs84", "-s", "25k", "37.6173", "55.7558")
case("sheet-datum-sk42-jsonl", "sheet", "--datum", "sk42", "-f", "jsonl", "-s", "25k", "37.6173", "55.7558")
case("sheet-datum-bad", "sheet", "--datum", "nad27", "37", "55")
# sheet: batches.
for fmt in ["text", "csv", "jsonl", "geojson", "wkt"]:
    case("sheet-batch-" + fmt, "sheet", "-s", "100k", "-f", fmt, "-i", "points.csv")
case("sheet-batch-bad", "sheet", "-s", "100k", "-i", "points_bad.csv")
case("sheet-batch-columns", "sheet", "-s", "1M", "-i", "points_cols.tsv", "--lon-column", "lon",
     "--lat-column", "2")
case("sheet-batch-column-missing", "sheet", "-i", "points_cols.tsv", "--lon-column", "x")
case("sheet-batch-stdin", "sheet", "-s", "200k", "-i", "-", stdin=b"37.6 55.7\n30 60\n")
case("sheet-batch-missing-file", "sheet", "-i", "no-such-file.csv")
case("sheet-batch-grid", "sheet", "--grid", "-s", "50k", "-i", "grid.csv")
case("sheet-point-and-input", "sheet", "-i", "points.csv", "37", "55")

# The name commands.
for fmt in ["text", "csv", "jsonl", "geojson", "wkt"]:
    case("bounds-" + fmt, "bounds", "-f", fmt, "N-37-4")
    case("neighbours-" + fmt, "neighbours", "-f", fmt, "N-37-4-В")
    case("parent-" + fmt, "parent", "-f", fmt, "-s", "1M", "N-37-4-В-а")
    case("children-" + fmt, "children", "-f", fmt, "-s", "200k", "N-37")
    case("name-" + fmt, "name", "-f", fmt, "N-37-4-V-a")
    case("corners-" + fmt, "corners", "-f", fmt, "N-37-4")
for sp in ["--cyrillic", "--latin", "--old"]:
    case("name" + sp, "name", sp, "n-37-004-в-а")
    case("children" + sp, "children", sp, "-s", "50k", "N-37-4")
for frm in ["cyrillic", "latin", "old"]:
    case("name-from-" + frm, "name", "--from", frm, "N-37-V")
    case("name-from-2-" + frm, "name", "--from", frm, "N-37-2")
case("name-from-bad", "name", "--from", "greek", "N-37")
case("name-blanks", "name", "N-37", "-", "Б", "(Ю.", "П.)")
case("name-old-line", "name", "Eto fragment lista N-37-2 (2km)")
case("name-bad", "name", "N-37-145")
case("name-bad-letter", "name", "Q-99")
case("name-empty", "name", "")
case("name-nothing", "name")
case("name-control", "name", "N-37\x1b[2J")
case("bounds-dms", "bounds", "--dms", "N-37-4-В-а-1")
case("bounds-dms-csv", "bounds", "--dms", "-f", "csv", "F-36-34-(234-б)")
case("bounds-polar", "bounds", "Z")
case("bounds-south-polar", "bounds", "--latin", "Z", "(south)")
case("bounds-5000", "bounds", "N-37-4-(12)")
case("bounds-2000", "bounds", "N-37-4-(12-ж)")
case("neighbours-180", "neighbours", "N-60")
case("neighbours-polar", "neighbours", "U-37")
case("neighbors-alias", "neighbors", "P-47-9,10")
case("parent-none", "parent", "-s", "500k", "N-37-III")
case("parent-no-scale", "parent", "N-37-4")
case("children-polar", "children", "-s", "500k", "Z")
case("children-smaller", "children", "-s", "1M", "N-37-4")
case("corners-polar", "corners", "Z")
case("corners-zone", "corners", "--zone", "8", "--units", "km", "N-37-4")
case("corners-3deg", "corners", "--zone-width", "3", "--zone", "13", "N-37-4")
case("corners-bad-zone", "corners", "--zone", "99", "N-37-4")
for cmd in ["bounds", "neighbours", "name", "corners"]:
    case(cmd + "-batch", cmd, "-i", "names.txt")
case("parent-batch-csv", "parent", "-s", "1M", "-f", "csv", "-i", "names.txt")
case("children-batch-jsonl", "children", "-s", "500k", "-f", "jsonl", "-i", "names.txt")
case("name-batch-column", "name", "--latin", "-f", "csv", "-i", "names_cols.csv", "--name-column", "sheet")
case("name-batch-control", "name", "-i", "control.txt")
case("name-batch-stdin", "name", "--old", "-i", "-", stdin="N-37-4\nN-37-4-В-а\n".encode())
case("name-batch-geojson", "name", "-f", "geojson", "-i", "names_cols.csv", "--name-column", "2")

# grid.
for fmt in ["text", "csv", "jsonl", "geojson", "wkt"]:
    case("grid-" + fmt, "grid", "-f", fmt, "37.6023", "55.6447")
case("grid-wgs84", "grid", "--datum", "wgs84", "37.6173", "55.7558")
case("grid-km-zone", "grid", "--units", "km", "--zone", "8", "37.6", "55.6")
case("grid-3deg", "grid", "--zone-width", "3", "37.6", "55.6")
case("grid-bad-width", "grid", "--zone-width", "4", "37.6", "55.6")
case("grid-bad-units", "grid", "--units", "mi", "37.6", "55.6")
case("grid-far-zone", "grid", "--zone", "1", "179", "55")
case("grid-batch", "grid", "-f", "csv", "-i", "points_bad.csv")

# cover.
for fmt in ["text", "csv", "jsonl", "geojson", "wkt"]:
    case("cover-box-" + fmt, "cover", "-s", "200k", "-f", fmt, "--box", "37", "55", "38.5", "56")
case("cover-box-latin", "cover", "-s", "100k", "--latin", "--box", "37.2", "55.1", "37.8", "55.4")
case("cover-box-dms", "cover", "-s", "1M", "--box", "36°30'", "54", "38", "55°30'")
case("cover-box-180", "cover", "-s", "1M", "--box", "179", "60", "-179", "61")
case("cover-box-wgs84", "cover", "-s", "100k", "--datum", "wgs84", "--box", "37", "55", "37.5", "55.3")
case("cover-wkt", "cover", "-s", "100k", "--wkt", "POLYGON((37 55, 38 55, 38 56, 37 55))")
case("cover-wkt-line", "cover", "-s", "50k", "-f", "csv", "--wkt", "LINESTRING(37.1 55.1, 37.6 55.35)")
case("cover-wkt-bad", "cover", "-s", "100k", "--wkt", "POLYGON((37 55, 38")
case("cover-geojson", "cover", "-s", "100k", "area.geojson")
case("cover-geojson-jsonl", "cover", "-s", "200k", "-f", "jsonl", "area.geojson")
case("cover-missing-file", "cover", "-s", "100k", "no-such.geojson")
case("cover-nothing", "cover", "-s", "100k")
case("cover-no-scale", "cover", "--box", "37", "55", "38", "56")
case("cover-box-three", "cover", "-s", "1M", "--box", "37", "55", "38")
case("cover-box-bad", "cover", "-s", "1M", "--box", "37", "95", "38", "96")
case("cover-wkt-and-box", "cover", "-s", "1M", "--wkt", "POINT(37 55)", "--box", "37", "55", "38", "56")
LAYERS = []
for ext in ["gpkg", "geojson", "kml", "shp"]:
    datum = ["--datum", "wgs84"] if ext == "kml" else []
    layer = "layer-" + ext + "." + ext
    case("cover-layer-" + ext, "cover", "-s", "200k", *datum, "--box", "37", "55", "38", "56",
         "--layer", os.path.join("layers", layer))
    LAYERS.append(layer)
case("cover-layer-wgs84-gpkg", "cover", "-s", "1M", "--datum", "wgs84", "--wkt",
     "LINESTRING(37 55, 45 56)", "--layer", os.path.join("layers", "wgs84.gpkg"))
LAYERS.append("wgs84.gpkg")
case("cover-layer-bad-ext", "cover", "-s", "1M", "--box", "37", "55", "38", "56",
     "--layer", os.path.join("layers", "x.txt"))
case("cover-layer-kml-sk42", "cover", "-s", "1M", "--box", "37", "55", "38", "56",
     "--layer", os.path.join("layers", "sk42.kml"))
case("cover-layer-no-dir", "cover", "-s", "1M", "--box", "37", "55", "38", "56",
     "--layer", os.path.join("no-such-dir", "x.gpkg"))

os.makedirs(os.path.join(scratch, "layers"))
env = dict(os.environ, LC_ALL="C.UTF-8")


def record(label, result):
    for suffix, data in (("out", result.stdout), ("err", result.stderr),
                         ("rc", (str(result.returncode) + "\n").encode())):
        with open(os.path.join(out_dir, label + "." + suffix), "wb") as f:
            f.write(data)


labels = set()
for label, args, stdin in CASES:
    assert label not in labels, label
    labels.add(label)
    argv = [nomen] + [a.encode("utf-8", "surrogateescape") for a in args]
    record(label, subprocess.run(argv, cwd=scratch, input=stdin or b"", capture_output=True, env=env))

# The layers, as ogrinfo lists them (features and fields, not bytes).
if shutil.which("ogrinfo"):
    for layer in LAYERS + ["x.txt", "sk42.kml"]:
        path = os.path.join("layers", layer)
        record("layer-" + layer.replace(".", "-"),
               subprocess.run(["ogrinfo", "-ro", "-al", path], cwd=scratch, capture_output=True, env=env))

shutil.rmtree(scratch)
print(f"{len(CASES)} commands recorded in {out_dir}")
