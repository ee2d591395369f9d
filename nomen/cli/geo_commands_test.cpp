// nomen on real coordinates, run as a program: grid input, the datum, the
// old linear rule beside the exact one, corners, covers and layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nomen/geodesy.h>

#include "tests/process.h"

namespace nomen::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Result = e2e::RunResult;

// Runs a program; `args` are its arguments separated by blanks.
Result run(const std::string& program, const std::string& args) {
  std::vector<std::string> argv{program};
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  return e2e::run_process(argv);
}

Result nomen(const std::string& args) { return run(NOMEN_PATH, args); }

// The rows of a --format jsonl output.
std::vector<json> rows(const std::string& args) {
  const Result r = nomen(args + " --format jsonl");
  EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
  EXPECT_EQ(r.err, "") << args;
  std::vector<json> out;
  std::size_t start = 0;
  for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(json::parse(r.out.substr(start, end - start)));
  }
  return out;
}

std::vector<std::string> names(const std::vector<json>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r["name"]);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Coordinates, WorkedExampleExactAndLinear) {
  // 7412 km / 6170 km: exactly 55.6447° N 37.6023° E, below the 55°40'
  // border of N-37-4, in N-37-16 at 1:100,000; the old rule's 55.67587 /
  // 37.5956 is above it, in N-37-4.
  const auto r = rows("sheet --grid 7412 6170 --units km --scale 100000 --scale 1000000 --compare-linear");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["sheet_100000"], "N-37-16");
  EXPECT_EQ(r[0]["sheet_1000000"], "N-37");
  EXPECT_NEAR(r[0]["sk42_lat"].get<double>(), 55.6447, 5e-5);
  EXPECT_NEAR(r[0]["sk42_lon"].get<double>(), 37.6023, 5e-5);
  EXPECT_EQ(r[0]["zone"], 7);
  EXPECT_EQ(r[0]["grid"], "EPSG:28407");
  EXPECT_EQ(r[0]["datum"], "SK-42");
  EXPECT_EQ(r[0]["linear_lat"], "55.67587");
  EXPECT_EQ(r[0]["linear_lon"], "37.5956");
  EXPECT_EQ(r[0]["linear_100000"], "N-37-4");
  EXPECT_EQ(r[0]["linear_1000000"], "N-37");
  EXPECT_EQ(r[0]["differs"], "yes");
  // The input is echoed under the names of what it is.
  EXPECT_EQ(r[0]["easting"], "7412");
  EXPECT_EQ(r[0]["northing"], "6170");
  EXPECT_FALSE(r[0].contains("lon"));
  // The same point in metres, and with its zone given instead of its
  // prefix, is the same point.
  for (const char* args : {"sheet --grid 7412000 6170000 --scale 100000", "sheet --grid 412000 6170000 --zone 7 --scale 100000"}) {
    const auto m = rows(args);
    ASSERT_EQ(m.size(), 1u) << args;
    EXPECT_EQ(m[0]["sk42_lat"], r[0]["sk42_lat"]) << args;
    EXPECT_EQ(m[0]["sk42_lon"], r[0]["sk42_lon"]) << args;
  }
  // A row where both rules agree is not marked.
  const auto same = rows("sheet --grid 7500 5541 --units km --scale 1000000 --compare-linear");
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0]["differs"], "no");
}

TEST(Coordinates, GridErrors) {
  struct Case {
    const char* args;
    int status;
    const char* err;
  };
  for (const Case& c : {
           Case{"sheet --grid 412 6170 --units km", 1,  // no zone in the easting
                "nomen: the easting's millions are the zone (7,412,000 m is zone 7); this one gives no 6° zone\n"},
           Case{"sheet --grid 7412 6170 --units km --zone 8", 1,
                "nomen: the easting's millions say zone 7, --zone says 8\n"},
           Case{"sheet --grid 7412 north --units km", 1, "nomen: «north» is not a number (the northing)\n"},
           Case{"sheet 37.6 55.7 --compare-linear", 2,
                "--compare-linear requires --grid\nRun with --help for more information.\n"},
       }) {
    const Result r = nomen(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

TEST(Coordinates, Wgs84InputIsMovedToSk42BeforeTheSheetIsChosen) {
  geodesy::Geodesy g;
  const geodesy::Geographic sk42 = g.to_sk42({37.6023, 55.6447});
  const auto r = rows("sheet 37.6023 55.6447 --datum wgs84 --scale 25000");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["datum"], "WGS 84 to SK-42 (EPSG:5044)");
  EXPECT_NEAR(r[0]["sk42_lon"].get<double>(), sk42.lon, 1e-9);
  EXPECT_NEAR(r[0]["sk42_lat"].get<double>(), sk42.lat, 1e-9);
  // A point 0.001° west of the 37°30' meridian on WGS 84 lies east of it on
  // SK-42 (the datums are some 120 m apart there, mostly east-west).
  EXPECT_EQ(rows("sheet 37.499 55.8 --scale 100000")[0]["sheet_100000"], "N-37-3");
  EXPECT_EQ(rows("sheet 37.499 55.8 --datum wgs84 --scale 100000")[0]["sheet_100000"], "N-37-4");
}

TEST(Coordinates, GridOfAPointAndCornersOfASheet) {
  geodesy::Geodesy g;
  const auto p = rows("grid 37.6023 55.6447");
  ASSERT_EQ(p.size(), 1u);
  const geodesy::GridPoint want = g.to_grid({37.6023, 55.6447}, geodesy::Zone(geodesy::ZoneWidth(6), 7));
  EXPECT_EQ(p[0]["zone"], 7);
  EXPECT_NEAR(p[0]["x"].get<double>(), want.northing(), 1e-3);
  EXPECT_NEAR(p[0]["y"].get<double>(), want.easting(), 1e-3);
  EXPECT_NEAR(rows("grid 37.6023 55.6447 --units km")[0]["y"].get<double>(), want.easting() / 1000, 1e-6);

  // N-37-4's north-west corner is 37°30' E 56° N: the first of its four
  // rows.
  const auto c = rows("corners N-37-4");
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0]["corner"], "NW");
  EXPECT_EQ(c[0]["zone"], 7);
  const geodesy::GridPoint nw = g.to_grid({37.5, 56.0}, geodesy::Zone(geodesy::ZoneWidth(6), 7));
  const geodesy::Geographic nw84 = g.to_wgs84({37.5, 56.0});
  EXPECT_NEAR(c[0]["x"].get<double>(), nw.northing(), 1e-3);
  EXPECT_NEAR(c[0]["y"].get<double>(), nw.easting(), 1e-3);
  EXPECT_NEAR(c[0]["wgs84_lon"].get<double>(), nw84.lon, 1e-9);
  EXPECT_NEAR(c[0]["wgs84_lat"].get<double>(), nw84.lat, 1e-9);
  const Result cap = nomen("corners Z");
  EXPECT_EQ(cap.status, 1);
  EXPECT_EQ(cap.err, "nomen: the polar cap has no Gauss-Krüger zone\n");
}

class CoverFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("geo_commands_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(CoverFiles, GpxTrackAndLayer) {
  // On WGS 84, as every GPX is: east along 55.9° from 37.2° to 37.7°,
  // then south along 37.7° to 55.5° (the vertices are kilometres from any
  // sheet border, so the move to SK-42 keeps them in their sheets): N-37-3
  // and N-37-4 on the way east, N-37-16 on the way south; its box would
  // add N-37-15.
  std::ofstream(path("route.gpx")) << R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
<trkpt lat="55.9" lon="37.2"/><trkpt lat="55.9" lon="37.7"/><trkpt lat="55.5" lon="37.7"/>
</trkseg></trk></gpx>
)";
  const auto r = rows("cover --scale 100000 " + path("route.gpx") + " --layer " + path("sheets.gpkg") + " --datum wgs84 --crs wgs84");
  EXPECT_EQ(names(r), (std::vector<std::string>{"N-37-16", "N-37-3", "N-37-4"}));
  for (const auto& row : r) EXPECT_EQ(row["datum"], "SK-42");
  std::string info;
  const Result ogrinfo = run("ogrinfo", "-al -so " + path("sheets.gpkg"));
  EXPECT_EQ(ogrinfo.status, 0) << ogrinfo.err;
  info = ogrinfo.out;
  EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("WGS 84"), std::string::npos) << info;

  // The grid of a scale over an area: a box, on SK-42.
  const auto grid = rows("cover --scale 1000000 --box 31 50 40 58");
  EXPECT_EQ(names(grid), (std::vector<std::string>{"M-36", "M-37", "N-36", "N-37", "O-36", "O-37"}));
  const Result missing = nomen("cover --scale 100000 " + path("missing.gpx"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "nomen: " + path("missing.gpx") + ": no such file\n");
  const Result no_shape = nomen("cover --scale 100000");
  EXPECT_EQ(no_shape.status, 2);
  EXPECT_EQ(no_shape.err, "a FILE, --input, --wkt or --box is required\nRun with --help for more information.\n");
}

// A file that states no CRS is read on the --datum given, and refused
// without one; --datum given for a file that states its CRS must agree.
// The area is N-37-16's outline on SK-42, as a layer of nomen's own: on
// SK-42 it is that sheet alone; read as WGS 84 it lies some 100 m away,
// over the sheets beside it.
TEST_F(CoverFiles, AFileWithoutItsCrsNeedsDatumAndDatumMustAgree) {
  ASSERT_EQ(nomen("cover -s 100k --box 37.6 55.5 37.6 55.5 --layer " + path("sk.shp")).status, 0);
  ASSERT_EQ(nomen("cover -s 100k --box 37.6 55.5 37.6 55.5 --layer " + path("bare.shp")).status, 0);
  fs::remove(path("bare.prj"));
  std::ofstream(path("plain.geojson")) << R"({"type": "FeatureCollection", "features": [{"type": "Feature",
    "properties": {}, "geometry": {"type": "Point", "coordinates": [37.6, 55.5]}}]})";
  const std::string bare = "«" + path("bare.shp") + "»", sk = "«" + path("sk.shp") + "»";
  const std::string plain = "«" + path("plain.geojson") + "»";
  struct Reading {
    std::string args;
    std::string err;  // empty: read, N-37-16 among its sheets
  };
  const Reading cases[] = {
      {path("bare.shp"), bare + " states no CRS: its longitudes and latitudes may be on SK-42 or on WGS 84 (a "
                                "GPS's); say which with --datum sk42 or --datum wgs84 (a file in a projection must "
                                "state it: a .prj beside a shapefile)"},
      {path("bare.shp") + " --datum sk42", ""},
      {path("bare.shp") + " --datum wgs84", ""},
      {path("sk.shp") + " --datum sk42", ""},
      {path("sk.shp") + " --datum wgs84", sk + " states its CRS, «Pulkovo 1942», on SK-42: --datum wgs84 says "
                                               "otherwise; leave --datum out for a file that states its CRS"},
      // GeoJSON without a crs member is WGS 84 (RFC 7946).
      {path("plain.geojson"), ""},
      {path("plain.geojson") + " --datum wgs84", ""},
      {path("plain.geojson") + " --datum sk42", plain + " states its CRS, «WGS 84», on WGS 84: --datum sk42 says "
                                                        "otherwise; leave --datum out for a file that states its "
                                                        "CRS"},
  };
  for (const Reading& c : cases) {
    const Result r = nomen("cover -s 100k --format csv " + c.args);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err, c.err.empty() ? "" : "nomen: " + c.err + "\n") << c.args;
    if (c.err.empty()) {
      EXPECT_NE(r.out.find("\nN-37-16,"), std::string::npos) << c.args << "\n" << r.out;
    }
  }
  // The two readings of the bare file differ: the datum decides.
  EXPECT_EQ(names(rows("cover -s 100k --datum sk42 " + path("bare.shp"))), std::vector<std::string>{"N-37-16"});
  EXPECT_GT(rows("cover -s 100k --datum wgs84 " + path("bare.shp")).size(), 1u);
}

// A corner's SK-42 grid coordinates in zone 7 (northing, easting) as
// PROJ's own cs2cs gives them; `lat_lon` latitude first, as EPSG:4284 has it.
std::array<double, 2> cs2cs_zone7(const std::string& lat_lon) {
  e2e::RunOptions o;
  o.input = lat_lon + "\n";
  const Result r = e2e::run_process({CS2CS, "-f", "%.4f", "EPSG:4284", "EPSG:28407"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  std::array<double, 2> v{};
  std::istringstream(r.out) >> v[0] >> v[1];
  return v;
}

TEST(Corners, ARowACornerWithXAndYApart) {
  const Result r = nomen("corners N-37-4-В --format csv");
  ASSERT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "input,name,corner,zone,grid,x,y,sk42_lon,sk42_lat,wgs84_lon,wgs84_lat,wgs84_by");
  // The corners in the zone-7 grid as PROJ's own cs2cs gives them.
  const char* const corners[] = {"NW", "NE", "SE", "SW"};
  const char* const sk42[] = {"55.83333333333333 37.5", "55.83333333333333 37.75", "55.66666666666667 37.75",
                              "55.66666666666667 37.5"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string c; std::getline(split, c, ',');) cells.push_back(c);
    ASSERT_EQ(cells.size(), 12u) << line;
    EXPECT_EQ(cells[11], "EPSG:5044");
    EXPECT_EQ(cells[2], corners[i]);
    EXPECT_EQ(cells[4], "EPSG:28407");
    const auto [x, y] = cs2cs_zone7(sk42[i]);
    EXPECT_NEAR(std::stod(cells[5]), x, 1e-3) << corners[i];
    EXPECT_NEAR(std::stod(cells[6]), y, 1e-3) << corners[i];
  }
}

// A scan of N-37-4-В made up as a real one is: the sheet's frame as the
// Gauss–Krüger trapezoid, at 50 m a pixel, turned 2° on the scanner; a
// 3 x 3 mark of its own grey at each corner.
TEST_F(CoverFiles, ScanGeoreferencedByItsCornersWarpsOntoTheSheet) {
  const char* const sk42[] = {"55.83333333333333 37.5", "55.83333333333333 37.75", "55.66666666666667 37.75",
                              "55.66666666666667 37.5"};
  double north[4], east[4];
  for (int i = 0; i < 4; ++i) {
    const auto grid = cs2cs_zone7(sk42[i]);
    north[i] = grid[0];
    east[i] = grid[1];
  }
  const double turn = 2 * M_PI / 180, metres = 50;
  auto pixel_of = [&](int i) {
    const double e = (east[i] - east[0]) / metres, n = (north[0] - north[i]) / metres;
    return std::array<double, 2>{40.5 + e * std::cos(turn) - n * std::sin(turn),
                                 30.5 + e * std::sin(turn) + n * std::cos(turn)};
  };
  const int width = 400, height = 440;
  std::vector<unsigned char> image(width * height, 0);
  std::string pixels;
  for (int i = 0; i < 4; ++i) {
    const auto [px, py] = pixel_of(i);
    pixels += " " + std::to_string(px) + " " + std::to_string(py);
    const int cx = static_cast<int>(px), cy = static_cast<int>(py);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) image[(cy + dy) * width + cx + dx] = static_cast<unsigned char>(60 * (i + 1));
  }
  e2e::write_file(path("scan.pgm"), "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
                                         std::string(image.begin(), image.end()));
  const std::string args = "corners N-37-4-В --pixels" + pixels + " --scan " + path("scan.pgm") + " --points " +
                           path("scan.pgm.points");
  ASSERT_EQ(nomen(args).status, 0) << args;

  // gdalinfo reads the VRT beside the scan with its four GCPs on the grid.
  const Result gdalinfo = run("gdalinfo", "-json " + path("scan.vrt"));
  ASSERT_EQ(gdalinfo.status, 0) << gdalinfo.err;
  const json info = json::parse(gdalinfo.out);
  ASSERT_EQ(info["gcps"]["gcpList"].size(), 4u);
  EXPECT_EQ(info["gcps"]["gcpList"][0]["id"], "NW");
  EXPECT_NE(info["gcps"]["coordinateSystem"]["wkt"].get<std::string>().find("Gauss-Kruger zone 7"), std::string::npos);
  EXPECT_NEAR(info["gcps"]["gcpList"][2]["x"].get<double>(), east[2], 1e-3);
  EXPECT_NEAR(info["gcps"]["gcpList"][2]["y"].get<double>(), north[2], 1e-3);

  // Warped by gdalwarp from those GCPs into the grid, each corner's mark
  // lands on the sheet's corner to within a pixel.
  ASSERT_EQ(run("gdalwarp", "-q -r near -tr 50 50 " + path("scan.vrt") + " " + path("warped.tif")).status, 0);
  ASSERT_EQ(run("gdal_translate", "-q -of XYZ " + path("warped.tif") + " " + path("warped.xyz")).status, 0);
  std::ifstream xyz(path("warped.xyz"));
  double sx[4] = {}, sy[4] = {};
  int count[4] = {};
  for (double x, y, v; xyz >> x >> y >> v;) {
    const int mark = static_cast<int>(v) / 60 - 1;
    if (v > 0 && static_cast<int>(v) % 60 == 0 && mark < 4) {
      sx[mark] += x;
      sy[mark] += y;
      ++count[mark];
    }
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_GT(count[i], 0) << "corner " << i;
    EXPECT_LT(std::hypot(sx[i] / count[i] - east[i], sy[i] / count[i] - north[i]), metres) << "corner " << i;
  }

  // The Georeferencer's points: its CRS, then the map's x (easting) and y
  // (northing) and the image's x and y, y counted up (negative).
  std::istringstream points(e2e::read_file(path("scan.pgm.points")));
  std::string line;
  std::getline(points, line);
  EXPECT_EQ(line.rfind("#CRS: PROJCRS[\"Pulkovo 1942 / Gauss-Kruger zone 7\"", 0), 0u) << line;
  std::getline(points, line);
  EXPECT_EQ(line, "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual");
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(std::getline(points, line));
    double v[5];
    char comma;
    std::istringstream(line) >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3] >> comma >> v[4];
    EXPECT_NEAR(v[0], east[i], 1e-3);
    EXPECT_NEAR(v[1], north[i], 1e-3);
    EXPECT_NEAR(v[2], pixel_of(i)[0], 1e-5);
    EXPECT_NEAR(v[3], -pixel_of(i)[1], 1e-5);
    EXPECT_EQ(v[4], 1);
  }

  // The files are not replaced unless asked; on WGS 84 the map's x is the
  // longitude.
  const std::string before = e2e::read_file(path("scan.vrt"));
  EXPECT_EQ(nomen(args + " --gcp-crs wgs84").status, 1);
  EXPECT_EQ(e2e::read_file(path("scan.vrt")), before);
  ASSERT_EQ(nomen(args + " --gcp-crs wgs84 --overwrite").status, 0);
  EXPECT_NE(e2e::read_file(path("scan.vrt")), before);
  std::istringstream wgs84(e2e::read_file(path("scan.pgm.points")));
  std::getline(wgs84, line);
  EXPECT_NE(line.find("WGS 84"), std::string::npos);
  std::getline(wgs84, line);
  std::getline(wgs84, line);
  EXPECT_NEAR(std::stod(line), 37.498, 1e-3) << line;  // NW: some 120 m west of 37°30' on SK-42
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_NE(e.path().filename().string().front(), '.') << "a temporary file left: " << e.path();
  }
  EXPECT_EQ(nomen("corners N-37-4-В --scan " + path("scan.pgm")).status, 2);  // no --pixels
}

// A layer with --labels: each sheet's label in the spelling asked for
// (GeoPandas reads it back); the fields a GIS shows first are name,
// name_lat, scale.
TEST_F(CoverFiles, LayerWithLabels) {
  ASSERT_EQ(nomen("cover --scale 100000 --box 37.1 55.1 37.9 55.5 --latin --labels --layer " + path("s.gpkg")).status,
            0);
  const Result info = run("ogrinfo", "-so " + path("s.gpkg") + " sheets");
  const auto at = [&](const char* field) { return info.out.find(std::string(field) + ": "); };
  EXPECT_LT(at("name"), at("name_lat"));
  EXPECT_LT(at("name_lat"), at("scale"));
  EXPECT_LT(at("scale"), at("label"));
  EXPECT_LT(at("label"), at("west"));
  e2e::write_file(path("check.py"), R"(import sys, geopandas
sheets = geopandas.read_file(sys.argv[1], layer="sheets")
assert len(sheets) == 4, len(sheets)
assert list(sheets.label) == list(sheets.name_lat), list(sheets.label)
assert all(l.startswith("N-37-") and "-" in l for l in sheets.label), list(sheets.label)
print("ok")
)");
  const Result check = run(SYSTEM_PYTHON, path("check.py") + " " + path("s.gpkg"));
  EXPECT_EQ(check.out, "ok\n") << check.err;

  // The same order in nomen's own GeoJSON.
  const Result g = nomen("bounds N-37-4 --format geojson");
  const auto doc = nlohmann::ordered_json::parse(g.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc["features"][0]["properties"].items()) keys.push_back(key);
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
            (std::vector<std::string>{"name", "name_lat", "scale"}));
}

// The kilometre grid of N-37-4-В: in zone 7, its corners' X run from
// 6172266.8 to 6191132.8 and Y from 7405609.3 to 7421674.7, so 19 X lines
// (6173 to 6191 km) and 16 Y lines (7406 to 7421 km), each cut at the
// sheet's frame.
TEST_F(CoverFiles, KilometreGridOfASheetInItsZone) {
  ASSERT_EQ(nomen("kmgrid N-37-4-В --step 1000 --layer " + path("g.gpkg")).status, 0);
  ASSERT_EQ(nomen("kmgrid N-37-4-В --layer " + path("g.geojson")).status, 0);
  const Result info = run("ogrinfo", "-al -so " + path("g.gpkg"));
  EXPECT_NE(info.out.find("Feature Count: 35"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Gauss-Kruger zone 7"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("label: String"), std::string::npos) << info.out;

  const json doc = json::parse(e2e::read_file(path("g.geojson")));
  ASSERT_EQ(doc["features"].size(), 35u);
  std::string ends;  // the lines' ends, easting and northing, for cs2cs
  int xs = 0, ys = 0;
  for (const auto& f : doc["features"]) {
    const auto& p = f["properties"];
    const double value = p["value"];
    const bool x = p["axis"] == "X";
    (x ? xs : ys)++;
    EXPECT_EQ(p["km"].get<double>(), value / 1000);
    char label[8];
    std::snprintf(label, sizeof label, "%02d", static_cast<int>(value / 1000) % 100);
    EXPECT_EQ(p["label"], label);
    const auto& runs = f["geometry"]["coordinates"];
    ASSERT_EQ(runs.size(), 1u);
    for (const auto& v : runs[0]) EXPECT_EQ(v[x ? 1 : 0].get<double>(), value);
    for (const auto& v : {runs[0].front(), runs[0].back()}) {
      ends += std::to_string(v[1].get<double>()) + " " + std::to_string(v[0].get<double>()) + "\n";
    }
  }
  EXPECT_EQ(xs, 19);
  EXPECT_EQ(ys, 16);
  // Back on SK-42 by cs2cs, each end lies on the frame: on 37°30' or
  // 37°45' E, or on 55°40' or 55°50' N.
  e2e::RunOptions o;
  o.input = ends;
  const Result back = e2e::run_process({CS2CS, "-f", "%.9f", "EPSG:28407", "EPSG:4284"}, o);
  std::istringstream geo(back.out);
  int n = 0;
  for (double lat, lon, h; geo >> lat >> lon >> h; ++n) {
    const double off = std::min({std::abs(lon - 37.5), std::abs(lon - 37.75), std::abs(lat - 55 - 40 / 60.0),
                                 std::abs(lat - 55 - 50 / 60.0)});
    EXPECT_LT(off, 1e-6) << lat << " " << lon;
  }
  EXPECT_EQ(n, 70);

  // Every 500 m, an area: the labels say the half kilometre.
  const Result half = nomen("kmgrid --box 37.5 55.7 37.52 55.71 --step 500 --format csv");
  ASSERT_EQ(half.status, 0) << half.err;
  EXPECT_NE(half.out.find("\nX,6176500.000,76.5,EPSG:28407\n"), std::string::npos) << half.out;
  // An existing layer is kept; a name and a box at once is a usage error.
  EXPECT_EQ(nomen("kmgrid N-37-4-В --layer " + path("g.gpkg")).status, 1);
  EXPECT_EQ(nomen("kmgrid N-37-4-В --layer " + path("g.gpkg") + " --overwrite").status, 0);
  EXPECT_EQ(nomen("kmgrid N-37-4-В --box 37 55 38 56").status, 2);
  EXPECT_EQ(nomen("kmgrid N-37 --step 1").status, 1);  // more than 100,000 lines
  // No line at all is no empty answer and no empty layer.
  for (const std::string& more : std::vector<std::string>{"", " --layer " + path("none.gpkg")}) {
    const Result none = nomen("kmgrid N-37-4-В --step 1e9" + more);
    EXPECT_EQ(none.status, 1) << more;
    EXPECT_EQ(none.out, "") << more;
    EXPECT_EQ(none.err, "nomen: no grid line at a step of 1000000000 m crosses the area: take a smaller --step\n");
  }
  EXPECT_FALSE(std::filesystem::exists(path("none.gpkg")));
  // A .dbf of the user's own beside a .shp not yet there is kept.
  {
    std::ofstream(path("k.dbf")) << "user data";
  }
  const Result kept = nomen("kmgrid N-37-4-В --layer " + path("k.shp"));
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "nomen: " + path("k.shp") + ": " + path("k.dbf") +
                          " exists without it and would be replaced by the layer's own; --overwrite replaces it\n");
  std::ifstream dbf(path("k.dbf"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dbf), {}), "user data");
}

// kmgrid's step in plain words, and a box across 180°: the grid of its
// western zone over both sides, as the two halves give it in that zone.
TEST(KmGrid, StepAndABoxAcross180) {
  const std::string plain = " is not a positive number of metres (1000, the default, gives the kilometre grid)\n"
                            "Run with --help for more information.\n";
  for (const char* step : {"0", "-5", "abc", "inf"}) {
    const Result r = nomen(std::string("kmgrid N-37-4-В --step ") + step);
    EXPECT_EQ(r.status, 2) << step;
    EXPECT_EQ(r.err, std::string("--step: «") + step + "»" + plain);
  }
  // The lines of an output, sorted, each once.
  auto lines = [](const std::string& args) {
    const Result r = nomen("kmgrid --step 10000 --box " + args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const std::vector<std::string> across = lines("179.5 64 -179.5 64.1");
  std::vector<std::string> halves = lines("179.5 64 180 64.1");
  for (const std::string& l : lines("-180 64 -179.5 64.1 --zone 30")) halves.push_back(l);
  std::sort(halves.begin(), halves.end());
  halves.erase(std::unique(halves.begin(), halves.end()), halves.end());
  EXPECT_EQ(across, halves);
  EXPECT_GT(across.size(), 3u);
  const Result none = nomen("kmgrid --box 10 64 10 65");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "nomen: a box is west, south, east, north with south < north and west ≠ east (a west edge "
                      "east of the east edge runs east across 180°)\n");
}

// nomen with these arguments, each as it is (no splitting at blanks).
Result nomen_argv(std::vector<std::string> args) {
  args.insert(args.begin(), NOMEN_PATH);
  return e2e::run_process(args);
}

// The sheets of a cover in the order listed (its jsonl rows).
std::vector<std::string> cover_names(std::vector<std::string> args) {
  args.insert(args.begin(), "cover");
  args.insert(args.end(), {"--format", "jsonl"});
  const Result r = nomen_argv(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(json::parse(r.out.substr(start, end - start))["name"]);
  }
  return out;
}

// Covers on sheet borders and on and across 180°, in the order they are
// listed: with --touching each is what `sheet --touching` says of the same
// point or what the border rule gives the box or line; by default only the
// sheets that share more than a boundary with it (a point's own sheet).
TEST(CoverBorders, ExactAndAcross180) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> touching, overlap;
  } cases[] = {
      // A point on 180° touches the sheets on both sides, as `sheet` says.
      {{"-s", "100k", "--wkt", "POINT(180 65)"},
       {"Q-60-107,108", "Q-1-97,98", "Q-60-119,120", "Q-1-109,110"},
       {"Q-1-97,98"}},
      // A line along 180° runs along the sheets on both sides.
      {{"-s", "1M", "--box", "180", "50", "180", "51"}, {"M-60", "M-1"}, {"M-60", "M-1"}},
      {{"-s", "1M", "--box", "-180", "50", "-180", "51"}, {"M-60", "M-1"}, {"M-60", "M-1"}},
      {{"-s", "1M", "--box", "179", "87", "180", "90"}, {"Z", "V-57,58,59,60", "V-1,2,3,4"}, {"Z", "V-57,58,59,60"}},
      // A box across 180° (west edge east of the east edge), and shapes
      // across it, the short way.
      {{"-s", "1M", "--box", "179", "64", "-179", "66"},
       {"Q-59,60", "Q-1,2", "P-59,60", "P-1,2"},
       {"Q-59,60", "Q-1,2"}},
      {{"-s", "1M", "--wkt", "LINESTRING(179 65,-179 65)"}, {"Q-59,60", "Q-1,2"}, {"Q-59,60", "Q-1,2"}},
      {{"-s", "1M", "--wkt", "POLYGON((170 60,-170 60,-170 70,170 70,170 60))"},
       {"R-59,60", "R-1,2", "Q-59,60", "Q-1,2", "P-59,60", "P-1,2", "O-59", "O-60", "O-1", "O-2"},
       {"R-59,60", "R-1,2", "Q-59,60", "Q-1,2", "P-59,60", "P-1,2"}},
      // West to east in a row, whichever point comes first.
      {{"-s", "300k", "--wkt", "MULTIPOINT(30.2475 -2.0921, 29.7507 -1.8148)"},
       {"VI-A-35 (Ю. П.)", "IV-A-36 (Ю. П.)"},
       {"VI-A-35 (Ю. П.)", "IV-A-36 (Ю. П.)"}},
      // Borders that binary cannot hold, given exactly: 55°40' is the
      // border of N-37-4 and N-37-16, 55°50' of N-37-4-А and N-37-4-В.
      {{"-s", "100k", "--box", "37.6", "55°40'", "37.6", "55°40'"}, {"N-37-4", "N-37-16"}, {"N-37-4"}},
      {{"-s", "50k", "--box", "37.6", "55°50'", "37.7", "55.9"}, {"N-37-4-А", "N-37-4-В"}, {"N-37-4-А"}},
      // 15 threes after the point are north of 45°20' S: the row below it
      // is not met.
      {{"-s", "100000", "--box", "-7.5", "-45.333333333333333", "-7", "-45"},
       {"L-29-33 (Ю. П.)", "L-29-34 (Ю. П.)", "L-29-35 (Ю. П.)", "L-29-45 (Ю. П.)", "L-29-46 (Ю. П.)",
        "L-29-47 (Ю. П.)"},
       {"L-29-46 (Ю. П.)"}},
      // More decimals than a double holds: east of 37°30', in N-37-4 only.
      {{"-s", "100k", "--wkt", "POINT(37.50000000000000000001 55.8)"}, {"N-37-4"}, {"N-37-4"}},
  };
  for (const auto& c : cases) {
    std::string args;
    for (const auto& a : c.args) args += " " + a;
    EXPECT_EQ(cover_names(c.args), c.overlap) << args;
    std::vector<std::string> touching = c.args;
    touching.push_back("--touching");
    EXPECT_EQ(cover_names(touching), c.touching) << args << " --touching";
  }
  // The same as `sheet --touching` of the point, line for line.
  std::string listed;
  for (const auto& name : cover_names({"-s", "100k", "--wkt", "POINT(180 65)", "--touching"})) listed += name + "\n";
  EXPECT_EQ(listed, nomen("sheet 180 65 -s 100k --touching").out);
  // A ring whose steps, each taken the short way, go round the pole has no
  // inside to cover: refused, not covered as something else.
  const Result pole = nomen_argv({"cover", "-s", "1M", "--wkt", "POLYGON((0 80, 120 80, -120 80, 0 80))"});
  EXPECT_EQ(pole.status, 1);
  EXPECT_EQ(pole.out, "");
  EXPECT_EQ(pole.err, "nomen: a ring of the shape goes round a pole; split it at 180°, as GeoJSON does (RFC 7946)\n");
}

TEST_F(CoverFiles, GeoJsonLineAcross180TheShortWay) {
  // From 170° E to 200° E (160° W), as RFC 7946 lets a line run on past
  // 180°; on WGS 84, far from any border.
  std::ofstream(path("line.geojson")) << R"({"type": "LineString", "coordinates": [[170, 65], [200, 65]]})";
  EXPECT_EQ(cover_names({"-s", "1M", path("line.geojson")}), (std::vector<std::string>{"Q-59,60", "Q-1,2", "Q-3,4"}));
}

TEST(CoverCap, ErrorSaysHowManyAndWhichScaleFits) {
  const Result r = nomen("cover -s 2k --box -180 -90 180 90");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "nomen: the cover at 1:2,000 would have 875,888,640 sheets, more than 4,000,000; the largest scale "
            "that fits is 1:50,000 (1,226,880 sheets)\n");
}

// The peak resident set of a nomen cover when its first line of output
// has come: a cover that is written as it is found has done little by
// then, one written at its end has done everything.
long peak_kib_at_first_line(const std::vector<std::string>& args) {
  std::vector<std::string> argv{NOMEN_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  e2e::PipedProcess p(argv);
  p.close_input();
  if (p.read_line().empty()) return -1;
  long kib = -1;
  std::ifstream status("/proc/" + std::to_string(p.pid()) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) kib = std::stol(line.substr(6));
  }
  return kib;
}

TEST(CoverStream, SheetsGoOutAsTheyAreFound) {
  // 1,664,068 sheets of 1:2,000 against 14,308: kept whole before
  // writing, the first would take some 30 MiB more at least. Both write
  // more than a pipe holds, so neither has ended when it is measured.
  const long small = peak_kib_at_first_line({"cover", "-s", "2k", "--box", "30", "50", "31", "51", "-f", "csv"});
  const long large = peak_kib_at_first_line({"cover", "-s", "2k", "--box", "30", "50", "45", "58", "-f", "csv"});
  ASSERT_GT(small, 0);
  ASSERT_GT(large, 0);
  EXPECT_LT(large, small + 16 * 1024) << small << " KiB against " << large << " KiB";
}

}  // namespace
}  // namespace nomen::cli
