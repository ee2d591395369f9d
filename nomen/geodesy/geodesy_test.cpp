// The grids and the datum transformation against PROJ's own command-line
// tools (cs2cs, cct) and pyproj, each run as a separate program on a table
// of points, and the pitfalls: axis order, the zone numbering, the sign of
// the datum rotations.
#include "nomen/geodesy.h"

#include <gtest/gtest.h>
#include <proj.h>
#include <proj_experimental.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/process.h"

namespace nomen::geodesy {
namespace {

// The words of a command line, split at blanks.
std::vector<std::string> words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

// Runs a program with `input` as its standard input; its standard output.
std::string run(const std::vector<std::string>& argv, const std::string& input) {
  e2e::RunOptions options;
  options.input = input;
  const e2e::RunResult r = e2e::run_process(argv, options);
  EXPECT_EQ(r.status, 0) << argv[0] << "\n" << r.err;
  return r.out;
}

std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  for (double d; in >> d;) v.push_back(d);
  return v;
}

// Metres between two points a few metres apart at most.
double metres_apart(const Geographic& a, const Geographic& b) {
  const double m = 111320.0;
  const double dlat = (a.lat - b.lat) * m;
  const double dlon = (a.lon - b.lon) * m * std::cos(a.lat * M_PI / 180.0);
  return std::hypot(dlat, dlon);
}

std::string tmerc(const Zone& z) {
  return "+proj=tmerc +lat_0=0 +lon_0=" + std::to_string(central_meridian(z)) +
         " +k=1 +x_0=" + std::to_string(z.number * 1000000 + 500000) + " +y_0=0 +ellps=krass";
}

// Points of a zone: on its central meridian, a hundredth of a degree inside
// each edge, across the northern range, and one south of the equator.
std::vector<Geographic> zone_points(const Zone& z) {
  const double l0 = central_meridian(z);
  const double half = z.width / 2.0;
  std::vector<Geographic> pts;
  for (double lat : {41.3, 55.75, 64.1, 71.9}) {
    for (double dl : {0.0, -half + 0.01, half - 0.01, 1.234}) pts.push_back({l0 + dl, lat});
  }
  pts.push_back({l0 + 1.5, -33.9});
  return pts;
}

const std::vector<int> kZones = {1, 4, 7, 12, 20, 32, 33, 45, 60};

TEST(Grid, MatchesCs2csBothWaysWithinAMillimetre) {
  Geodesy g;
  for (int n : kZones) {
    const Zone z(ZoneWidth(6), n);
    const auto pts = zone_points(z);
    // Zones with an EPSG code through their code, latitude and northing
    // first as the registry orders them; the others through the same
    // projection written out, longitude and easting first.
    const bool coded = n >= 2 && n <= 32;
    std::string in;
    for (const auto& p : pts) {
      char line[80];
      std::snprintf(line, sizeof line, "%.12f %.12f\n", coded ? p.lat : p.lon, coded ? p.lon : p.lat);
      in += line;
    }
    const std::string cmd = coded ? std::string(CS2CS) + " -f %.6f EPSG:4284 EPSG:" + std::to_string(28400 + n)
                                  : std::string(CS2CS) + " -f %.6f +proj=longlat +ellps=krass +to " + tmerc(z);
    const auto v = numbers(run(words(cmd), in));
    ASSERT_EQ(v.size(), 3 * pts.size()) << cmd;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const GridPoint ref = coded ? GridPoint{Northing{v[3 * i]}, Easting{v[3 * i + 1]}}
                                  : GridPoint{Northing{v[3 * i + 1]}, Easting{v[3 * i]}};
      const GridPoint got = g.to_grid(pts[i], z);
      EXPECT_NEAR(got.northing(), ref.northing(), 1e-3) << "zone " << n << " point " << i;
      EXPECT_NEAR(got.easting(), ref.easting(), 1e-3) << "zone " << n << " point " << i;
      // PROJ's grid coordinates back to the point.
      EXPECT_LT(metres_apart(g.to_geographic(ref, z), pts[i]), 1e-3) << "zone " << n << " point " << i;
    }
  }
}

TEST(Grid, MatchesPyproj) {
  Geodesy g;
  std::string script =
      "import sys\nfrom pyproj import CRS, Transformer\n"
      "for line in sys.stdin:\n"
      "    src, lon, lat = line.split()\n"
      "    crs = CRS.from_user_input(int(src)) if src.isdigit() else CRS.from_proj4(src.replace(',', ' '))\n"
      "    t = Transformer.from_crs(CRS.from_epsg(4284), crs, always_xy=True)\n"
      "    e, n = t.transform(float(lon), float(lat))\n"
      "    print('%.6f %.6f' % (e, n))\n";
  std::string in;
  std::vector<std::pair<Zone, Geographic>> all;
  for (int n : kZones) {
    const Zone z(ZoneWidth(6), n);
    std::string src = n >= 2 && n <= 32 ? std::to_string(28400 + n) : tmerc(z);
    for (char& c : src) c = c == ' ' ? ',' : c;
    for (const auto& p : zone_points(z)) {
      char line[200];
      std::snprintf(line, sizeof line, "%s %.12f %.12f\n", src.c_str(), p.lon, p.lat);
      in += line;
      all.push_back({z, p});
    }
  }
  const auto v = numbers(run({SYSTEM_PYTHON, "-c", script}, in));
  ASSERT_EQ(v.size(), 2 * all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const GridPoint got = g.to_grid(all[i].second, all[i].first);
    EXPECT_NEAR(got.easting(), v[2 * i], 1e-3) << "zone " << all[i].first.number << " point " << i;
    EXPECT_NEAR(got.northing(), v[2 * i + 1], 1e-3) << "zone " << all[i].first.number << " point " << i;
  }
}

TEST(Grid, NorthingIsXAndTheEastingCarriesTheZone) {
  Geodesy g;
  // On zone 7's central meridian the easting is exactly the false easting
  // and the northing is the meridian arc: 55° N is about 6,097 km.
  const GridPoint c = g.to_grid({39.0, 55.0}, Zone(ZoneWidth(6), 7));
  EXPECT_NEAR(c.easting(), 7500000.0, 1e-6);
  EXPECT_NEAR(c.northing(), 6097000.0, 2000.0);
  // West of it the easting is smaller; the zone stays in the millions.
  const GridPoint w = g.to_grid({37.6, 55.6}, Zone(ZoneWidth(6), 7));
  EXPECT_LT(w.easting(), 7500000.0);
  EXPECT_EQ(zone_of_easting(w.easting()).number, 7);
  // A zone without an EPSG code is built with the same formulas: on its
  // central meridian a latitude has the same northing as in zone 7.
  const GridPoint far = g.to_grid({-141.0, 55.0}, Zone(ZoneWidth(6), 37));
  EXPECT_NEAR(far.easting(), 37500000.0, 1e-6);
  EXPECT_NEAR(far.northing(), c.northing(), 1e-6);
}

TEST(Grid, WorkedExampleOfTheOldProgram) {
  // 7412 km / 6170 km in zone 7: exactly about 55.6447° N 37.6023° E.
  Geodesy g;
  const Geographic p = g.to_geographic({Northing{6170000.0}, Easting{7412000.0}}, zone_of_easting(7412000.0));
  EXPECT_NEAR(p.lat, 55.6447, 5e-5);
  EXPECT_NEAR(p.lon, 37.6023, 5e-5);
}

TEST(Grid, ThreeDegreeZonesWherePROJHasThem) {
  Geodesy g;
  // Zone 13 of the 3° system is centred on 39° E (EPSG:2529).
  const Zone z(ZoneWidth(3), 13);
  EXPECT_EQ(g.grid_label(z), "EPSG:2529");
  const auto v = numbers(run(words(std::string(CS2CS) + " -f %.6f EPSG:4284 EPSG:2529"), "55.6 38.2\n"));
  ASSERT_EQ(v.size(), 3u);
  const GridPoint got = g.to_grid({38.2, 55.6}, z);
  EXPECT_NEAR(got.northing(), v[0], 1e-3);
  EXPECT_NEAR(got.easting(), v[1], 1e-3);
  EXPECT_EQ(g.grid_label(Zone(ZoneWidth(6), 7)), "EPSG:28407");
  EXPECT_EQ(g.grid_label(Zone(ZoneWidth(6), 40)), "Pulkovo 1942 / Gauss-Kruger zone 40 (no EPSG code)");
  EXPECT_THROW(g.to_grid({9.0, 50.0}, Zone(ZoneWidth(3), 3)), Error);
}

TEST(Zones, NumbersAndCentralMeridians) {
  struct Case {
    double lon;
    int width, zone;
    double l0;
  };
  for (const Case& c : std::vector<Case>{{37.0, 6, 7, 39},
                                         {34.0, 6, 6, 33},
                                         {6.0, 6, 2, 9},
                                         {0.0, 6, 1, 3},
                                         {-1e-10, 6, 60, -3},
                                         {-73.5, 6, 48, -75},
                                         {180.0, 6, 31, -177},
                                         {-180.0, 6, 31, -177},
                                         {38.9, 3, 13, 39},
                                         {37.5, 3, 13, 39},
                                         {37.4999, 3, 12, 36},
                                         {-1.0, 3, 120, 0}}) {
    const Zone z = zone_at(c.lon, c.width);
    EXPECT_EQ(z.number, c.zone) << c.lon;
    EXPECT_EQ(central_meridian(z), c.l0) << c.lon;
  }
  EXPECT_EQ(zone_of_easting(7412000.0).number, 7);
  EXPECT_EQ(zone_of_easting(48800000.0).number, 48);
  EXPECT_EQ(zone_of_easting(13400000.0, 3).number, 13);
  EXPECT_THROW(zone_of_easting(412000.0), Error);
  EXPECT_THROW(zone_of_easting(61000000.0), Error);
  EXPECT_THROW(zone_of_easting(-7000000.0), Error);
  EXPECT_THROW(check_zone(Zone(ZoneWidth(6), 61)), Error);
}

// The datum: SK-42 to WGS 84 with EPSG:5044, as PROJ's cct and pyproj
// compute it, on points across Russia.
const std::vector<Geographic> kDatumPoints = {
    {37.6023, 55.6447}, {30.3, 59.9}, {44.0, 43.1}, {82.9, 55.0}, {104.3, 52.3}, {135.1, 48.5}, {158.6, 53.0}, {69.0, 68.9}};

std::vector<double> cct(const std::string& op, bool inverse, const std::vector<Geographic>& pts) {
  std::string in;
  for (const auto& p : pts) {
    char line[80];
    std::snprintf(line, sizeof line, "%.12f %.12f 0 0\n", p.lat, p.lon);
    in += line;
  }
  return numbers(run(words("cct -d 12 " + std::string(inverse ? "-I " : "") + op), in));
}

TEST(Datum, MatchesCctAndPyprojWithinAMillimetre) {
  Geodesy g;
  g.use_operation("EPSG:5044");
  const auto fwd = cct("EPSG:5044", false, kDatumPoints);
  const auto inv = cct("EPSG:5044", true, kDatumPoints);
  ASSERT_EQ(fwd.size(), 4 * kDatumPoints.size());
  ASSERT_EQ(inv.size(), 4 * kDatumPoints.size());
  std::string in;
  for (const auto& p : kDatumPoints) in += std::to_string(p.lat) + " " + std::to_string(p.lon) + "\n";
  const auto py = numbers(run({SYSTEM_PYTHON, "-c",
                               "import sys; from pyproj import Transformer; t = Transformer.from_pipeline('EPSG:5044')\n"
                               "for l in sys.stdin: print('%.12f %.12f' % t.transform(*map(float, l.split())))"},
                              in));
  ASSERT_EQ(py.size(), 2 * kDatumPoints.size());
  for (std::size_t i = 0; i < kDatumPoints.size(); ++i) {
    const Geographic& p = kDatumPoints[i];
    const Geographic w = g.to_wgs84(p);
    EXPECT_LT(metres_apart(w, {fwd[4 * i + 1], fwd[4 * i]}), 1e-3) << i;
    EXPECT_LT(metres_apart(w, {py[2 * i + 1], py[2 * i]}), 1e-3) << i;
    EXPECT_LT(metres_apart(g.to_sk42(p), {inv[4 * i + 1], inv[4 * i]}), 1e-3) << i;
    EXPECT_LT(metres_apart(g.to_sk42(w), p), 1e-3) << i;
    // The shift itself is real: tens of metres.
    EXPECT_GT(metres_apart(w, p), 50.0) << i;
  }
}

TEST(Datum, RotationsAreCoordinateFrameNotPositionVector) {
  // The same parameters with the rotations applied the other way round
  // (PROJ's own pipeline for EPSG:5044 with its convention switched) land
  // 8 to 30 m away across Russia; the transformation must give the
  // coordinate-frame answer.
  std::string pipeline = run(words("projinfo -k operation EPSG:5044 -o PROJ -q --single-line"), "");
  while (!pipeline.empty() && (pipeline.back() == '\n' || pipeline.back() == ' ')) pipeline.pop_back();
  const std::string cf = "+convention=coordinate_frame";
  const auto at = pipeline.find(cf);
  ASSERT_NE(at, std::string::npos) << pipeline;
  pipeline.replace(at, cf.size(), "+convention=position_vector");
  const auto pv = cct(pipeline, false, kDatumPoints);
  ASSERT_EQ(pv.size(), 4 * kDatumPoints.size());
  Geodesy g;
  for (std::size_t i = 0; i < kDatumPoints.size(); ++i) {
    const double apart = metres_apart(g.to_wgs84(kDatumPoints[i]), {pv[4 * i + 1], pv[4 * i]});
    EXPECT_GT(apart, 5.0) << i;
    EXPECT_LT(apart, 40.0) << i;
  }
}

// Without an operation named, each point is moved as cs2cs moves it: by
// the operation PROJ chooses there by area of use, which is named.
TEST(Datum, PROJChoosesTheOperationByAreaOfUseAsCs2csDoes) {
  const std::vector<Geographic> points = {{37.6173, 55.7558}, {30.52, 50.45}, {27.56, 53.9}, {76.95, 43.25},
                                          {69.28, 41.31},     {50.0, 44.0},   {40.0, 36.0}};
  std::string in;
  for (const auto& p : points) in += std::to_string(p.lat) + " " + std::to_string(p.lon) + "\n";
  const auto ref = numbers(run(words("cs2cs -d 12 EPSG:4284 EPSG:4326"), in));
  ASSERT_EQ(ref.size(), 3 * points.size());
  Geodesy g;
  std::vector<std::string> used;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Geographic w = g.to_wgs84(points[i]);
    used.push_back(g.last_operation());
    EXPECT_LT(metres_apart(w, {ref[3 * i + 1], ref[3 * i]}), 1e-3) << i;
    EXPECT_LT(metres_apart(g.to_sk42(w), points[i]), 1e-3) << i;
  }
  EXPECT_EQ(used, (std::vector<std::string>{"EPSG:5044", "EPSG:5044", "EPSG:5044", "EPSG:5044", "EPSG:5044",
                                            "EPSG:1303", "EPSG:15865"}));
  // A named operation is used everywhere.
  g.use_operation("epsg:15865");
  const Geographic w = g.to_wgs84(points[0]);
  EXPECT_EQ(g.last_operation(), "EPSG:15865");
  EXPECT_GT(metres_apart(w, {ref[1], ref[0]}), 0.5);
  for (const char* bad : {"5044", "EPSG:28407", "EPSG:1", "EPSG:x"}) EXPECT_THROW(g.use_operation(bad), Error) << bad;
}
// The 6° zones are projected without PROJ's database: every zone's
// points, both ways, are those of the operation PROJ builds from the
// database's CRS (or, for the zones without a code, from the CRS made on
// EPSG:4284), to the bit, and the labels are the database's.
TEST(Grid, SixDegreeZonesAreTheDatabasesToTheBit) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* sk42 = proj_create_from_database(ctx, "EPSG", "4284", PJ_CATEGORY_CRS, 0, nullptr);
  ASSERT_NE(sk42, nullptr);
  Geodesy g;
  for (int n = 1; n <= 60; ++n) {
    const Zone z(ZoneWidth(6), n);
    PJ* crs = nullptr;
    std::string label;
    if (n >= 2 && n <= 32) {
      crs = proj_create_from_database(ctx, "EPSG", std::to_string(28400 + n).c_str(), PJ_CATEGORY_CRS, 0, nullptr);
      ASSERT_NE(crs, nullptr) << n;
      label = std::string(proj_get_id_auth_name(crs, 0)) + ":" + proj_get_id_code(crs, 0);
    } else {
      PJ* conv = proj_create_conversion_transverse_mercator(ctx, 0.0, central_meridian(z), 1.0, n * 1e6 + 5e5, 0.0,
                                                            "degree", 0.0174532925199433, "metre", 1.0);
      PJ* cs = proj_create_cartesian_2D_cs(ctx, PJ_CART2D_NORTHING_EASTING, "metre", 1.0);
      crs = proj_create_projected_crs(ctx, "zone", sk42, conv, cs);
      proj_destroy(conv);
      proj_destroy(cs);
      ASSERT_NE(crs, nullptr) << n;
      label = "Pulkovo 1942 / Gauss-Kruger zone " + std::to_string(n) + " (no EPSG code)";
    }
    PJ* raw = proj_create_crs_to_crs_from_pj(ctx, sk42, crs, nullptr, nullptr);
    PJ* ref = proj_normalize_for_visualization(ctx, raw);
    ASSERT_NE(ref, nullptr) << n;
    EXPECT_EQ(g.grid_label(z), label);
    std::vector<Geographic> pts = zone_points(z);
    for (double lat = -80; lat <= 84; lat += 7.3) pts.push_back({central_meridian(z) - 2.9 + (lat + 80) / 30, lat});
    for (const auto& p : pts) {
      const PJ_COORD want = proj_trans(ref, PJ_FWD, proj_coord(p.lon, p.lat, 0, 0));
      const GridPoint got = g.to_grid(p, z);
      EXPECT_EQ(got.easting(), want.xy.x) << "zone " << n << " at " << p.lon << " " << p.lat;
      EXPECT_EQ(got.northing(), want.xy.y) << "zone " << n << " at " << p.lon << " " << p.lat;
      const PJ_COORD back = proj_trans(ref, PJ_INV, want);
      const Geographic inv = g.to_geographic(got, z);
      EXPECT_EQ(inv.lon, back.xy.x) << "zone " << n << " at " << p.lon << " " << p.lat;
      EXPECT_EQ(inv.lat, back.xy.y) << "zone " << n << " at " << p.lon << " " << p.lat;
    }
    proj_destroy(ref);
    proj_destroy(raw);
    proj_destroy(crs);
  }
  proj_destroy(sk42);
  proj_context_destroy(ctx);
}


// The move is PROJ's own to the bit, and so is the operation named: on a
// net over the globe and on the edges of every area of use PROJ chooses
// by, beside an object of proj_create_crs_to_crs() and what it says it
// used. (The adapter finds PROJ's choice without asking PROJ to clone it.)
TEST(Datum, TheOperationUsedIsPROJsOwnChoiceToTheBit) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* ref = proj_create_crs_to_crs(ctx, "EPSG:4284", "EPSG:4326", nullptr);
  ASSERT_NE(ref, nullptr);
  std::vector<Geographic> points;
  for (double lat = -88; lat <= 88; lat += 4)
    for (double lon = -180; lon < 180; lon += 5) points.push_back({lon, lat});
  // Either side of each edge of the areas of the operations PROJ lists.
  PJ* source = proj_create(ctx, "EPSG:4284");
  PJ* target = proj_create(ctx, "EPSG:4326");
  PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(ctx, nullptr);
  proj_operation_factory_context_set_spatial_criterion(ctx, factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
  PJ_OBJ_LIST* ops = proj_create_operations(ctx, source, target, factory);
  ASSERT_NE(ops, nullptr);
  ASSERT_GT(proj_list_get_count(ops), 1);
  for (int i = 0; i < proj_list_get_count(ops); ++i) {
    PJ* op = proj_list_get(ctx, ops, i);
    double w, s, e, n;
    ASSERT_TRUE(proj_get_area_of_use(ctx, op, &w, &s, &e, &n, nullptr));
    proj_destroy(op);
    const double mid_lon = w <= e ? (w + e) / 2 : 179.5, mid_lat = (s + n) / 2;
    for (double d : {-1e-9, 0.0, 1e-9}) {
      points.push_back({w + d, mid_lat});
      points.push_back({e + d, mid_lat});
      points.push_back({mid_lon, s + d});
      points.push_back({mid_lon, n + d});
    }
  }
  Geodesy g;
  for (const auto& p : points) {
    for (const PJ_DIRECTION dir : {PJ_FWD, PJ_INV}) {
      const Geographic got = dir == PJ_FWD ? g.to_wgs84(p) : g.to_sk42(p);
      const PJ_COORD want = proj_trans(ref, dir, proj_coord(p.lat, p.lon, 0, 0));
      EXPECT_EQ(got.lat, want.xy.x) << p.lon << " " << p.lat << " " << dir;
      EXPECT_EQ(got.lon, want.xy.y) << p.lon << " " << p.lat << " " << dir;
      PJ* used = proj_trans_get_last_used_operation(ref);
      ASSERT_NE(used, nullptr);
      EXPECT_EQ(g.last_operation(), std::string(proj_get_id_auth_name(used, 0)) + ":" + proj_get_id_code(used, 0))
          << p.lon << " " << p.lat << " " << dir;
      proj_destroy(used);
    }
  }
  proj_list_destroy(ops);
  proj_operation_factory_context_destroy(factory);
  proj_destroy(source);
  proj_destroy(target);
  proj_destroy(ref);
  proj_context_destroy(ctx);
}

TEST(Datum, NamesAndLabels) {
  EXPECT_EQ(parse_datum("sk42"), Datum::kSk42);
  EXPECT_EQ(parse_datum("SK-42"), Datum::kSk42);
  EXPECT_EQ(parse_datum("wgs84"), Datum::kWgs84);
  EXPECT_EQ(parse_datum("WGS 84"), Datum::kWgs84);
  EXPECT_THROW(parse_datum("nad27"), Error);
  EXPECT_EQ(datum_label(Datum::kWgs84), "WGS 84");
}

TEST(Geodesy, ProjVersionIsTheLibraryTheCommandLineRunsOn) {
  // cs2cs without arguments starts its usage with "Rel. 9.1.1, <date>".
  const e2e::RunResult r = e2e::run_process({CS2CS});
  const std::string first = (r.out + r.err).substr(0, (r.out + r.err).find('\n'));
  EXPECT_EQ(first.rfind("Rel. " + Geodesy::proj_version() + ", ", 0), 0u) << first;
}

// The northing and the easting cannot stand in each other's place.
static_assert(std::is_constructible_v<GridPoint, Northing, Easting>);
static_assert(!std::is_constructible_v<GridPoint, Easting, Northing>);
static_assert(!std::is_constructible_v<GridPoint, double, double>);
// A zone's width is named: Zone{6, 7} would not compile.
static_assert(std::is_constructible_v<Zone, ZoneWidth, int>);
static_assert(!std::is_constructible_v<Zone, int, int>);
static_assert(!std::is_convertible_v<double, Northing> && !std::is_convertible_v<double, Easting>);

TEST(Geodesy, MovesWithItsObjects) {
  Geodesy a;
  const GridPoint before = a.to_grid({37.6, 55.6}, Zone(ZoneWidth(6), 7));
  std::vector<Geodesy> kept;
  kept.push_back(std::move(a));
  const GridPoint after = kept[0].to_grid({37.6, 55.6}, Zone(ZoneWidth(6), 7));
  EXPECT_EQ(after.northing(), before.northing());
  EXPECT_EQ(after.easting(), before.easting());
  EXPECT_THROW(a.to_wgs84({37.6, 55.6}), Error);  // NOLINT(bugprone-use-after-move): moved from on purpose
  a = std::move(kept[0]);
  EXPECT_EQ(a.to_grid({37.6, 55.6}, Zone(ZoneWidth(6), 7)).easting(), before.easting());
}

}  // namespace
}  // namespace nomen::geodesy
