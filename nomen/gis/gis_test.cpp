// Covers worked out by hand on the 1:100,000 grid of N-37, and layers read
// back with ogrinfo as a GIS would read them.
//
// The 1:100,000 sheets of N-37 (36°–42° E, 52°–56° N) are 30' wide and 20'
// high, numbered 1..144 from the north-west corner, 12 to a row: N-37-3 is
// 37°–37°30' × 55°40'–56°, N-37-4 the next one east (37°30'–38°), N-37-5
// 38°–38°30'; the row below starts with N-37-13 at 36°, so N-37-15, N-37-16,
// N-37-17 lie under N-37-3, N-37-4, N-37-5 (55°20'–55°40').
#include "nomen/gis.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/process.h"

namespace nomen::gis {
namespace {

namespace fs = std::filesystem;
namespace sh = nomen::sheets;

std::set<std::string> names(const std::vector<sh::Sheet>& list) {
  std::set<std::string> out;
  for (const auto& s : list) out.insert(sh::name(s));
  return out;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gis_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name)) << text;
    return path(name);
  }
  fs::path dir_;
};

// ogrinfo's report (standard output and error together) on its arguments,
// separated by blanks.
std::string ogrinfo(const std::string& args) {
  std::vector<std::string> argv{OGRINFO};
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  e2e::RunOptions options;
  options.err_to_out = true;
  const e2e::RunResult r = e2e::run_process(argv, options);
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A triangle whose bounding box meets four sheets, N-37-4, -5, -16, -17;
// its long side runs from (38.1, 55.6) to (37.8, 55.75) and crosses the
// meridian 38° at 55.65°, below the 55°40' corner, so it never enters
// N-37-5.
const char* kTriangle = "POLYGON((37.8 55.6, 38.1 55.6, 37.8 55.75, 37.8 55.6))";

TEST_F(Files, PolygonCoverIsExactNotTheBoundingBox) {
  const Shape wkt = Shape::from_wkt(kTriangle);
  EXPECT_EQ(wkt.crs(), Crs::kUnstated);
  const std::set<std::string> want{"N-37-4", "N-37-16", "N-37-17"};
  EXPECT_EQ(names(cover(wkt, sh::Scale::k100000)), want);
  // The same polygon as a GeoJSON file, which is on WGS 84 by its format.
  const Shape json = Shape::read(write("area.geojson", R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {}, "geometry": {"type": "Polygon",
     "coordinates": [[[37.8, 55.6], [38.1, 55.6], [37.8, 55.75], [37.8, 55.6]]]}}]})"));
  EXPECT_EQ(json.crs(), Crs::kWgs84);
  EXPECT_EQ(names(cover(json, sh::Scale::k100000)), want);
  // Its box meets all four.
  const Box e = json.envelope();
  EXPECT_EQ(names(cover(Shape::from_box(e), sh::Scale::k100000)),
            (std::set<std::string>{"N-37-4", "N-37-5", "N-37-16", "N-37-17"}));
}

// A file of one polygon made by GDAL with the driver and the CRS given
// (none: nullptr), the polygon's corners at x0, y0 and x1, y1.
std::string polygon_file(const std::string& path, const char* driver, const OGRSpatialReference* srs, double x0,
                         double y0, double x1, double y1) {
  GDALAllRegister();
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver);
  GDALDatasetUniquePtr ds(d->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer* layer = ds->CreateLayer("area", const_cast<OGRSpatialReference*>(srs), wkbPolygon, nullptr);
  OGRFeature f(layer->GetLayerDefn());
  OGRLinearRing ring;
  for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}) ring.addPoint(x, y);
  OGRPolygon polygon;
  polygon.addRing(&ring);
  f.SetGeometry(&polygon);
  EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
  return path;
}

OGRSpatialReference epsg(int code) {
  OGRSpatialReference srs;
  srs.importFromEPSG(code);
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// What a file says of its CRS: the name it states and that CRS's datum,
// or nothing (a shapefile without its .prj, a GeoPackage layer of no SRS),
// which the caller must not take for SK-42 or WGS 84.
TEST_F(Files, AFileStatesItsCrsOrNothing) {
  const OGRSpatialReference gk7 = epsg(28407), utm37 = epsg(32637), etrs89 = epsg(4258);
  const std::string geojson = write("area.geojson", R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [37.8, 55.6]}}]})");
  struct Stated {
    std::string file;
    std::string name;  // the CRS stated
    Crs crs, datum;
  };
  const Stated cases[] = {
      {geojson, "WGS 84", Crs::kWgs84, Crs::kWgs84},
      {polygon_file(path("none.shp"), "ESRI Shapefile", nullptr, 37.8, 55.6, 38.1, 55.75), "", Crs::kUnstated,
       Crs::kUnstated},
      {polygon_file(path("none.gpkg"), "GPKG", nullptr, 37.8, 55.6, 38.1, 55.75), "", Crs::kUnstated,
       Crs::kUnstated},
      {polygon_file(path("gk.shp"), "ESRI Shapefile", &gk7, 7400000, 6160000, 7410000, 6170000),
       "Pulkovo 1942 / Gauss-Kruger zone 7", Crs::kSk42, Crs::kSk42},
      {polygon_file(path("utm.gpkg"), "GPKG", &utm37, 400000, 6160000, 410000, 6170000), "WGS 84 / UTM zone 37N",
       Crs::kWgs84, Crs::kWgs84},
      // Another datum is moved to WGS 84, which is not the file's own.
      {polygon_file(path("etrs.gpkg"), "GPKG", &etrs89, 37.8, 55.6, 38.1, 55.75), "ETRS89", Crs::kWgs84,
       Crs::kUnstated},
  };
  for (const Stated& c : cases) {
    SCOPED_TRACE(c.file);
    const Shape s = Shape::read(c.file);
    EXPECT_EQ(s.stated(), c.name);
    EXPECT_EQ(s.crs(), c.crs);
    EXPECT_EQ(s.stated_datum(), c.datum);
  }
  // Projected coordinates with no CRS cannot be read as angles.
  for (const char* driver : {"ESRI Shapefile", "GPKG"}) {
    const std::string file = polygon_file(path(std::string("metres.") + (driver[0] == 'G' ? "gpkg" : "shp")),
                                          driver, nullptr, 7400000, 6160000, 7410000, 6170000);
    try {
      Shape::read(file);
      ADD_FAILURE() << file << " was read";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), file + ": states no CRS, and its coordinates (7400000 6160000, its first "
                                              "corner) are not longitudes and latitudes: state the projection in "
                                              "the file (a .prj beside a shapefile)");
    }
  }
}

TEST_F(Files, TrackCoverFollowsTheTrack) {
  // East along 55.9° from 37.2° to 37.7° (N-37-3, then N-37-4 from 37.5°),
  // then south along 37.7° to 55.5° (N-37-4, then N-37-16 below 55°40').
  // The box would add N-37-15, which the track never enters.
  const std::string gpx = write("route.gpx", R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
 <wpt lat="55.9" lon="37.5"><name>on the border of N-37-3 and N-37-4</name></wpt>
 <trk><name>t</name><trkseg>
  <trkpt lat="55.9" lon="37.2"/><trkpt lat="55.9" lon="37.7"/><trkpt lat="55.5" lon="37.7"/>
 </trkseg></trk>
</gpx>
)");
  const Shape track = Shape::read(gpx);
  EXPECT_EQ(track.crs(), Crs::kWgs84);
  EXPECT_EQ(names(cover(track, sh::Scale::k100000)), (std::set<std::string>{"N-37-3", "N-37-4", "N-37-16"}));
  // At 1:1,000,000 it is one sheet.
  EXPECT_EQ(names(cover(track, sh::Scale::k1000000)), (std::set<std::string>{"N-37"}));
}

TEST_F(Files, PointOnABorderMeetsBothSheetsOnlyWhenTouching) {
  const Shape point = Shape::from_wkt("POINT(37.5 55.8)");
  EXPECT_EQ(names(cover(point, sh::Scale::k100000, Rule::kTouching)), (std::set<std::string>{"N-37-3", "N-37-4"}));
  // By the border rule, as `sheet` answers.
  EXPECT_EQ(names(cover(point, sh::Scale::k100000)), (std::set<std::string>{"N-37-4"}));
  // In a collection, with a line inside N-37-16.
  const Shape both = Shape::from_wkt("GEOMETRYCOLLECTION(POINT(37.5 55.8), LINESTRING(37.6 55.5, 37.7 55.6))");
  EXPECT_EQ(names(cover(both, sh::Scale::k100000, Rule::kTouching)),
            (std::set<std::string>{"N-37-3", "N-37-4", "N-37-16"}));
  EXPECT_EQ(names(cover(both, sh::Scale::k100000)), (std::set<std::string>{"N-37-4", "N-37-16"}));
}

TEST_F(Files, ReprojectMovesEveryVertex) {
  // Half a degree east takes the triangle from N-37-4/-16/-17 to the
  // sheets one column further: N-37-5, N-37-17, N-37-18.
  Shape s = Shape::from_wkt(kTriangle);
  s.reproject([](double lon, double lat) { return std::array<double, 2>{lon + 0.5, lat}; }, Crs::kSk42);
  EXPECT_EQ(s.crs(), Crs::kSk42);
  EXPECT_EQ(names(cover(s, sh::Scale::k100000)), (std::set<std::string>{"N-37-5", "N-37-17", "N-37-18"}));
  // A move that fails is reported with its own message.
  Shape t = Shape::from_wkt(kTriangle);
  EXPECT_THROW(t.reproject([](double, double) -> std::array<double, 2> { throw std::runtime_error("no"); },
                           Crs::kSk42),
               Error);
}

TEST_F(Files, BadInputIsAnError) {
  EXPECT_THROW(Shape::from_wkt("POLYGON((1 2"), Error);
  EXPECT_THROW(Shape::read(path("missing.gpx")), Error);
  EXPECT_THROW(Shape::read(write("empty.geojson", R"({"type": "FeatureCollection", "features": []})")), Error);
  EXPECT_THROW(Shape::from_box(Box{37, 56, 38, 55}), Error);  // south of north
  EXPECT_THROW(write_layer(path("x.txt"), std::vector<sh::Sheet>{}, {}), Error);
  EXPECT_THROW(write_layer(path("x.kml"), std::vector<sh::Sheet>{}, {}), Error);  // KML is WGS 84 only
}

// The four 1:50,000 sheets of N-37-4, whose letters are Cyrillic.
std::vector<sh::Sheet> quarter_sheets() { return sh::children(sh::parse_name("N-37-4"), sh::Scale::k50000); }

TEST_F(Files, ShapefileLayerReadsBackWithUtf8Attributes) {
  const std::string shp = path("sheets.shp");
  write_layer(shp, quarter_sheets(), {Crs::kSk42, nullptr, 0.01});
  std::ifstream cpg(path("sheets.cpg"));
  std::string encoding;
  std::getline(cpg, encoding);
  EXPECT_EQ(encoding, "UTF-8");
  const std::string info = ogrinfo("-al " + shp);
  EXPECT_NE(info.find("Feature Count: 4"), std::string::npos) << info;
  EXPECT_NE(info.find("Pulkovo 1942"), std::string::npos) << info;
  EXPECT_NE(info.find("name (String) = N-37-4-А"), std::string::npos) << info;
  EXPECT_NE(info.find("name_lat (String) = N-37-4-A"), std::string::npos) << info;
  EXPECT_NE(info.find("name (String) = N-37-4-Г"), std::string::npos) << info;
  EXPECT_EQ(count(info, "scale (Integer) = 50000"), 4u) << info;
  // N-37-4-А is the north-west quarter: 37°30'–37°45' × 55°50'–56°.
  EXPECT_NE(info.find("west (Real) = 37.5"), std::string::npos) << info;
  EXPECT_NE(info.find("north (Real) = 56"), std::string::npos) << info;
  // Each outline has a vertex every 0.01°: 25 along a 15' edge.
  const auto at = info.find("POLYGON ((");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_GT(count(info.substr(at, info.find('\n', at) - at), ","), 20u) << info;
}

TEST_F(Files, EveryFormatOnWgs84) {
  // A stand-in for the datum move: what matters here is that the outlines
  // go through it and the layer says WGS 84.
  const LayerOptions wgs84{Crs::kWgs84, [](double lon, double lat) { return std::array<double, 2>{lon + 0.001, lat}; }};
  for (const char* file : {"sheets.gpkg", "sheets.geojson", "sheets.kml", "sheets.shp"}) {
    const std::string p = path(file);
    write_layer(p, quarter_sheets(), wgs84);
    // Written twice: an existing layer is replaced when asked, not appended to.
    LayerOptions again = wgs84;
    again.existing = Existing::kOverwrite;
    write_layer(p, quarter_sheets(), again);
    const std::string info = ogrinfo("-al " + p);
    EXPECT_NE(info.find("Feature Count: 4"), std::string::npos) << file << "\n" << info;
    EXPECT_NE(info.find("WGS 84"), std::string::npos) << file << "\n" << info;
    EXPECT_NE(info.find("N-37-4-Б"), std::string::npos) << file << "\n" << info;
    EXPECT_NE(info.find("37.501"), std::string::npos) << file << "\n" << info;
  }
}

// Several layers in one GeoPackage (a cover at several scales): each is
// read back, and an --append adds to each by its name.
TEST_F(Files, LayersOfOneGeoPackageWrittenAndAddedToEach) {
  const std::string p = path("scales.gpkg");
  const std::vector<sh::Sheet> quarters = quarter_sheets();
  const sh::Sheet whole = sh::parse_name("N-37-4");
  LayerOptions options;
  options.name = "sheets_100k";
  options.points = true;
  for (const Existing existing : {Existing::kRefuse, Existing::kAppend}) {
    options.existing = existing;
    LayerWriter writer(p, options);
    writer.add(whole, 7);
    writer.next_layer("sheets_50k");
    for (const sh::Sheet& s : quarters) writer.add(s, 2);
    EXPECT_THROW(writer.next_layer("sheets_100k"), Error);  // a name once a run
    writer.commit();
  }
  const std::string one = ogrinfo("-al -q " + p + " sheets_100k"), four = ogrinfo("-al -q " + p + " sheets_50k");
  EXPECT_EQ(count(one, "points (Integer64) = 7"), 2u) << one;
  EXPECT_EQ(count(four, "points (Integer64) = 2"), 8u) << four;
  EXPECT_EQ(count(four, "name (String) = N-37-4-Г"), 2u) << four;
  // Only a GeoPackage holds several layers.
  LayerWriter geojson(path("scales.geojson"), {Crs::kWgs84, [](double lon, double lat) {
                                                 return std::array<double, 2>{lon, lat};
                                               }});
  EXPECT_THROW(geojson.next_layer("sheets_50k"), Error);
}

}  // namespace
}  // namespace nomen::gis
