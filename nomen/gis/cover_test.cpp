// Covers under the touching rule against the sheets that touch their
// points, both exact: at every
// scale, boxes, points and lines with their edges on sheet borders (the
// equator, 60°, 76°, 88°, 180° and the south among them) and just off
// them, and a cover's cap.
//
// What a cover should hold is worked out here from sheets_touching alone:
// every sheet that meets a box meets it in a rectangle whose corners lie
// on the box's edges or on grid lines, so the sheets touching the points
// where the box's edges and the grid lines cross, and the points between
// them, are the box's sheets; likewise along a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <array>
#include <vector>

#include <ogr_geometry.h>

#include <memory>

#include "nomen/gis.h"

namespace nomen::gis {
namespace {

namespace sh = nomen::sheets;
using sh::Angle;

constexpr std::int64_t kHalf = 180 * Angle::kUnitsPerDegree;
constexpr std::int64_t kTurn = 2 * kHalf;

using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t, bool>;
Key key(const sh::Sheet& s) { return {s.row(), s.column(), s.span(), s.polar()}; }

// A coordinate as an exact fraction of units.
struct Frac {
  std::int64_t num, den;
};

// An unwrapped longitude taken back into -180°..180°.
Angle longitude(Frac x) {
  while (x.num > kHalf * x.den) x.num -= kTurn * x.den;
  while (x.num < -kHalf * x.den) x.num += kTurn * x.den;
  return Angle::from_ratio(x.num, x.den);
}

void add_touching(std::set<Key>& out, Frac x, Frac y, sh::Scale scale) {
  try {
    for (const sh::Sheet& s : sh::sheets_touching({longitude(x), Angle::from_ratio(y.num, y.den)}, scale)) {
      out.insert(key(s));
    }
  } catch (const sh::Error&) {
    // Inside a polar cap at a scale with no sheets there.
  }
}

// from..to (units, whole) with the grid lines between and the middles
// between those, as fractions over 2.
std::vector<Frac> samples(std::int64_t from, std::int64_t to, std::int64_t step, std::int64_t origin) {
  std::vector<std::int64_t> at{from, to};
  for (std::int64_t g = origin + ((from - origin) / step - 1) * step; g <= to; g += step) {
    if (g > from && g < to) at.push_back(g);
  }
  std::sort(at.begin(), at.end());
  std::vector<Frac> out;
  for (std::size_t i = 0; i < at.size(); ++i) {
    out.push_back({2 * at[i], 2});
    if (i + 1 < at.size()) out.push_back({at[i] + at[i + 1], 2});
  }
  return out;
}

std::set<Key> cover_keys(const Shape& shape, sh::Scale scale) {
  std::set<Key> out;
  const std::vector<sh::Sheet> list = cover(shape, scale, Rule::kTouching);
  for (const sh::Sheet& s : list) out.insert(key(s));
  EXPECT_EQ(out.size(), list.size()) << "a sheet listed twice";
  return out;
}

std::string box_text(std::int64_t w, std::int64_t s, std::int64_t e, std::int64_t n) {
  return "units " + std::to_string(w) + " " + std::to_string(s) + " " + std::to_string(e) + " " + std::to_string(n);
}

// Boxes (points and lines among them: no width or no height) near the
// places where the grid changes, their edges on the grid lines of the
// scale or a third of a unit off them.
TEST(CoverProperty, BoxesAgreeWithTouchingAtEveryScale) {
  std::mt19937_64 rng(20261226);
  const std::int64_t lats[] = {0, 60, 76, 88, -60, -76, -88, 44, -20};
  const std::int64_t lons[] = {180, -180, 0, 37, -75};
  for (const sh::Scale scale : sh::kScales) {
    const sh::Grid g = sh::grid_of(scale);
    for (int trial = 0; trial < 120; ++trial) {
      const std::int64_t base_y = lats[rng() % std::size(lats)] * Angle::kUnitsPerDegree;
      const std::int64_t base_x = lons[rng() % std::size(lons)] * Angle::kUnitsPerDegree;
      auto edge = [&](std::int64_t base, std::int64_t step) {
        const auto cells = static_cast<std::int64_t>(rng() % 5) - 2;
        return base + cells * step;
      };
      // Edges in thirds of a unit: on a grid line, or a third off it.
      auto offset = [&]() { return static_cast<std::int64_t>(rng() % 3) - 1; };
      std::int64_t s3 = 3 * edge(base_y, g.height) + offset(), n3 = 3 * edge(base_y, g.height) + offset();
      if (rng() % 4 == 0) n3 = s3;
      if (s3 > n3) std::swap(s3, n3);
      s3 = std::clamp<std::int64_t>(s3, -3 * 90 * 7200, 3 * 90 * 7200);
      n3 = std::clamp<std::int64_t>(n3, -3 * 90 * 7200, 3 * 90 * 7200);
      std::int64_t w3 = 3 * edge(base_x, g.width) + offset(), e3 = 3 * edge(base_x, g.width) + offset();
      if (rng() % 4 == 0) e3 = w3;
      if (w3 > e3) std::swap(w3, e3);
      // The box as written: edges within ±180°, the east one west of the
      // west one where the box crosses 180°.
      const Angle west = longitude({w3, 3}), east = longitude({e3, 3});
      const bool across = e3 - w3 < 3 * kTurn && (west > east);
      const Shape box = Shape::from_box(
          sh::Bounds{west, Angle::from_ratio(s3, 3), east, Angle::from_ratio(n3, 3)});

      std::set<Key> want;
      // In thirds of a unit, the grid lines every 3 w, 3 h.
      for (const Frac& x : samples(w3, e3, 3 * g.width, -3 * kHalf)) {
        for (const Frac& y : samples(s3, n3, 3 * g.height, 0)) add_touching(want, {x.num, x.den * 3}, {y.num, y.den * 3}, scale);
      }
      EXPECT_EQ(cover_keys(box, scale), want)
          << sh::scale_text(scale) << " box in thirds of a unit " << box_text(w3, s3, e3, n3)
          << (across ? " (across 180°)" : "");
    }
  }
}

// The exact crossings of a line from (x0, y0) to (x1, y1), whole units,
// with the grid lines, and the middles between them: the parameters t as
// fractions T / (2 D).
std::set<Key> touching_along(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, sh::Scale scale) {
  const sh::Grid g = sh::grid_of(scale);
  const std::int64_t dx = x1 - x0, dy = y1 - y0;
  const std::int64_t d = std::max<std::int64_t>(std::abs(dx), 1) * std::max<std::int64_t>(std::abs(dy), 1);
  std::vector<std::int64_t> ts{0, d};
  auto crossings = [&](std::int64_t from, std::int64_t delta, std::int64_t step, std::int64_t origin) {
    if (delta == 0) return;
    const std::int64_t lo = std::min(from, from + delta), hi = std::max(from, from + delta);
    for (std::int64_t k = (lo - origin) / step - 1; origin + k * step <= hi; ++k) {
      const std::int64_t line = origin + k * step;
      if (line <= lo || line >= hi) continue;
      ts.push_back((line - from) * (d / delta));  // exact: d / delta is whole
    }
  };
  crossings(x0, dx, g.width, -kHalf);
  crossings(y0, dy, g.height, 0);
  std::sort(ts.begin(), ts.end());
  ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
  std::set<Key> want;
  auto at = [&](std::int64_t t2) {  // t = t2 / (2 d)
    add_touching(want, {2 * d * x0 + dx * t2, 2 * d}, {2 * d * y0 + dy * t2, 2 * d}, scale);
  };
  for (std::size_t i = 0; i < ts.size(); ++i) {
    at(2 * ts[i]);
    if (i + 1 < ts.size()) at(ts[i] + ts[i + 1]);
  }
  return want;
}

// A decimal of whole units: units / 7200 degrees, which every multiple of
// 1/8 degree is; the text a WKT gives.
std::string decimal(std::int64_t units) {
  // units / 7200 = units * 125 / 900000 ... as a decimal of up to 7 places
  // when units is a multiple of 9 (1/800 degree); the cases below are.
  const bool negative = units < 0;
  const std::int64_t m = negative ? -units : units;
  const std::int64_t scaled = m * 10'000'000 / Angle::kUnitsPerDegree;
  EXPECT_EQ(scaled * Angle::kUnitsPerDegree, m * 10'000'000) << units << " units is no short decimal";
  std::string frac = std::to_string(scaled % 10'000'000);
  frac.insert(0, 7 - frac.size(), '0');
  return (negative ? "-" : "") + std::to_string(scaled / 10'000'000) + "." + frac;
}

// Lines and points written as WKT decimals, on and across the grid lines
// that decimals can hold (every longitude border but 1:2,000's, the
// latitudes 0, 60, 76, 88 and their southern twins, and whole degrees), in
// any direction, and across 180°.
TEST(CoverProperty, LinesAndPointsAgreeWithTouchingAtEveryScale) {
  std::mt19937_64 rng(7);
  const std::int64_t lats[] = {0, 60, 76, 88, -60, -76, -88, 56, -32};
  const std::int64_t lons[] = {180, -180, 0, 36, -72};
  constexpr std::int64_t kEighth = 900;  // 1/8 degree in units
  for (const sh::Scale scale : sh::kScales) {
    for (int trial = 0; trial < 60; ++trial) {
      const std::int64_t y = lats[rng() % std::size(lats)] * Angle::kUnitsPerDegree;
      const std::int64_t x = lons[rng() % std::size(lons)] * Angle::kUnitsPerDegree;
      auto near = [&](std::int64_t base, std::int64_t limit) {
        const std::int64_t v = base + (static_cast<std::int64_t>(rng() % 17) - 8) * kEighth;
        return std::clamp(v, -limit, limit);
      };
      const std::int64_t y0 = near(y, 90 * 7200), y1 = rng() % 3 == 0 ? y0 : near(y, 90 * 7200);
      const std::int64_t x0 = near(x, kHalf + 8 * kEighth), x1 = rng() % 3 == 0 ? x0 : near(x, kHalf + 8 * kEighth);
      // Written within ±180°; the line steps across 180° where it is shorter.
      auto written = [](std::int64_t v) { return v > kHalf ? v - kTurn : v < -kHalf ? v + kTurn : v; };
      const bool point = x0 == x1 && y0 == y1;
      const std::string wkt = point ? "POINT(" + decimal(written(x0)) + " " + decimal(y0) + ")"
                                    : "LINESTRING(" + decimal(written(x0)) + " " + decimal(y0) + "," +
                                          decimal(written(x1)) + " " + decimal(y1) + ")";
      EXPECT_EQ(cover_keys(Shape::from_wkt(wkt), scale), touching_along(x0, y0, x1, y1, scale))
          << sh::scale_text(scale) << " " << wkt;
    }
  }
}

// The overlap rule against GEOS: of the sheets a shape touches, those
// whose intersection with it has a positive area (an area) or a positive
// length (a track) are its cover. Coordinates go to GEOS in thirds of a
// unit, whole numbers, so that it computes every vertex and grid line
// exactly; a shape's edges are on grid lines, a third of a unit off them,
// or anywhere (a slanted edge through cells and their corners).
using GeometryPtr = std::unique_ptr<OGRGeometry, void (*)(OGRGeometry*)>;

GeometryPtr geometry(const std::string& wkt) {
  OGRGeometry* g = nullptr;
  const char* text = wkt.c_str();
  EXPECT_EQ(OGRGeometryFactory::createFromWkt(&text, nullptr, &g), OGRERR_NONE) << wkt;
  return GeometryPtr(g, [](OGRGeometry* x) { OGRGeometryFactory::destroyGeometry(x); });
}

// A ring or a line of vertices in thirds of a unit, as WKT in those units.
std::string thirds_wkt(const std::vector<std::array<std::int64_t, 2>>& v, bool polygon) {
  std::string out = polygon ? "POLYGON((" : "LINESTRING(";
  for (std::size_t i = 0; i <= v.size(); ++i) {
    if (i == v.size() && !polygon) break;
    const auto& p = v[i % v.size()];
    out += (i ? "," : "") + std::to_string(p[0]) + " " + std::to_string(p[1]);
  }
  return out + (polygon ? "))" : ")");
}

std::set<Key> overlapping_by_geos(const Shape& shape, const std::string& thirds, bool polygon, sh::Scale scale,
                                  std::int64_t near_x) {
  const GeometryPtr g = geometry(thirds);
  std::set<Key> want;
  for (const sh::Sheet& s : cover(shape, scale, Rule::kTouching)) {
    const sh::Bounds b = sh::bounds(s);
    std::int64_t w = 3 * b.west.floor_units(), e = 3 * b.east.floor_units();
    // The sheet beside the shape, across 180° where that is nearer.
    while ((w + e) / 2 - near_x > 3 * kHalf) w -= 3 * kTurn, e -= 3 * kTurn;
    while (near_x - (w + e) / 2 > 3 * kHalf) w += 3 * kTurn, e += 3 * kTurn;
    const std::int64_t so = 3 * b.south.floor_units(), n = 3 * b.north.floor_units();
    const GeometryPtr cell = geometry(thirds_wkt({{w, so}, {e, so}, {e, n}, {w, n}}, true));
    const GeometryPtr part(g->Intersection(cell.get()), [](OGRGeometry* x) { OGRGeometryFactory::destroyGeometry(x); });
    EXPECT_NE(part, nullptr);
    if (!part) continue;
    if (!part->IsEmpty() && part->getDimension() == (polygon ? 2 : 1)) want.insert(key(s));
  }
  return want;
}

std::set<Key> overlap_keys(const Shape& shape, sh::Scale scale) {
  std::set<Key> out;
  for (const sh::Sheet& s : cover(shape, scale)) EXPECT_TRUE(out.insert(key(s)).second) << "a sheet listed twice";
  return out;
}

TEST(CoverProperty, OverlapAgreesWithGeosAtEveryScale) {
  std::mt19937_64 rng(23);
  const std::int64_t lats[] = {0, 56, 60, 76, -60, -32};
  const std::int64_t lons[] = {37, 0, -72, 180};
  constexpr std::int64_t kEighth = 900;  // 1/8 degree in units: a short decimal
  for (const sh::Scale scale : sh::kScales) {
    const sh::Grid grid = sh::grid_of(scale);
    const std::int64_t spread = static_cast<std::int32_t>(scale) <= 10000 ? 2 : 8;
    for (int trial = 0; trial < 40; ++trial) {
      const std::int64_t y = lats[rng() % std::size(lats)] * Angle::kUnitsPerDegree;
      const std::int64_t x = lons[rng() % std::size(lons)] * Angle::kUnitsPerDegree;
      // A box, its edges on the scale's grid lines or a third of a unit off
      // them (none wide or high is a line along or near a border).
      {
        auto edge = [&](std::int64_t base, std::int64_t step) {
          return 3 * (base + (static_cast<std::int64_t>(rng() % 5) - 2) * step) + static_cast<std::int64_t>(rng() % 3) - 1;
        };
        std::int64_t w3 = edge(x, grid.width), e3 = edge(x, grid.width);
        std::int64_t s3 = edge(y, grid.height), n3 = edge(y, grid.height);
        if (rng() % 4 == 0) e3 = w3;
        if (w3 > e3) std::swap(w3, e3);
        if (s3 > n3) std::swap(s3, n3);
        if (w3 == e3 && s3 == n3) continue;
        const Shape box = Shape::from_box(sh::Bounds{longitude({w3, 3}), Angle::from_ratio(s3, 3),
                                                     longitude({e3, 3}), Angle::from_ratio(n3, 3)});
        const bool area = w3 != e3 && s3 != n3;
        const std::string thirds = area ? thirds_wkt({{w3, s3}, {e3, s3}, {e3, n3}, {w3, n3}}, true)
                                        : thirds_wkt({{w3, s3}, {e3, n3}}, false);
        EXPECT_EQ(overlap_keys(box, scale), overlapping_by_geos(box, thirds, area, scale, w3))
            << sh::scale_text(scale) << " box in thirds of a unit " << box_text(w3, s3, e3, n3);
      }
      // A triangle or a track of three points, in eighths of a degree,
      // away from 180° (written as WKT decimals within ±180°).
      if (x == kHalf) continue;
      std::vector<std::array<std::int64_t, 2>> v;
      std::string wkt;
      const bool polygon = rng() % 2 == 0;
      for (int k = 0; k < 3; ++k) {
        const std::int64_t vx = x + (static_cast<std::int64_t>(rng() % (2 * spread + 1)) - spread) * kEighth;
        const std::int64_t vy = y + (static_cast<std::int64_t>(rng() % (2 * spread + 1)) - spread) * kEighth;
        v.push_back({3 * vx, 3 * vy});
        wkt += (k ? "," : "") + decimal(vx) + " " + decimal(vy);
      }
      wkt = polygon ? "POLYGON((" + wkt + "," + wkt.substr(0, wkt.find(',')) + "))" : "LINESTRING(" + wkt + ")";
      const auto cross = (v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[1][1] - v[0][1]) * (v[2][0] - v[0][0]);
      if (v[0] == v[1] || v[1] == v[2] || (polygon && cross == 0)) continue;  // no area, or a repeated point
      const Shape shape = Shape::from_wkt(wkt);
      EXPECT_EQ(overlap_keys(shape, scale), overlapping_by_geos(shape, thirds_wkt(v, polygon), polygon, scale, v[0][0]))
          << sh::scale_text(scale) << " " << wkt;
    }
  }
}

// Where the overlap rule differs from touching in ways the property test
// above does not reach: the polar caps and points on borders.
TEST(CoverOverlap, CapsAndPoints) {
  struct Case {
    const char* wkt;
    sh::Scale scale;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // A track along 88° runs along the cap's border too; an area below
      // it with an edge there does not reach into it.
      {"LINESTRING(36 88, 42 88)", sh::Scale::k1000000, {"Z", "V-37,38,39,40"}},
      {"POLYGON((36 86, 42 86, 42 88, 36 88, 36 86))", sh::Scale::k1000000, {"V-37,38,39,40"}},
      {"POLYGON((36 86, 42 86, 42 88.5, 36 86))", sh::Scale::k1000000, {"Z", "V-37,38,39,40"}},
      // A point on the corner of four sheets is in the one `sheet` gives.
      {"POINT(36 56)", sh::Scale::k1000000, {"O-37"}},
      {"POINT(37.5 55.8)", sh::Scale::k100000, {"N-37-4"}},
      // A track through a corner holds the two sheets it runs in, not the
      // two it passes at that corner.
      {"LINESTRING(35.5 55.5, 36.5 56.5)", sh::Scale::k1000000, {"O-37", "N-36"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const sh::Sheet& s : cover(Shape::from_wkt(c.wkt), c.scale)) got.push_back(sh::name(s));
    EXPECT_EQ(got, c.want) << c.wkt;
  }
}

TEST(CoverCap, RefusedBeforeAnySheetWithTheCountAndAScaleThatFits) {
  const Shape world = Shape::from_box(Box{-180, -90, 180, 90});
  int handed = 0;
  try {
    cover(world, sh::Scale::k25000, [&](const sh::Sheet&) { ++handed; });
    ADD_FAILURE() << "the world at 1:25,000 was covered";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "the cover at 1:25,000 would have 4,907,520 sheets, more than 4,000,000; "
                 "the largest scale that fits is 1:50,000 (1,226,880 sheets)");
  }
  EXPECT_EQ(handed, 0);
  EXPECT_EQ(cover_count(world, sh::Scale::k50000), 1'226'880);
  // A line may cross a grid far wider than the cap and still have few
  // sheets: only those it meets count. 20°–60° E, 40°–50° N is 1,440 rows
  // of 3,840 sheets at 1:2,000; the diagonal meets a few in each row.
  const Shape line = Shape::from_wkt("LINESTRING(20 40, 60 50)");
  std::int64_t n = 0;
  cover(line, sh::Scale::k2000, [&](const sh::Sheet&) { ++n; });
  EXPECT_EQ(n, cover_count(line, sh::Scale::k2000));
  EXPECT_GT(n, 3840);
  EXPECT_LT(n, 4 * (1440 + 3840));
}

TEST(CoverProgress, EveryRowOnceToTheTotal) {
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  cover(Shape::from_wkt("POLYGON((37 55, 38 55, 38 56, 37 55))"), sh::Scale::k100000,
                          [](const sh::Sheet&) {}, [&](std::int64_t done, std::int64_t total) { seen.emplace_back(done, total); });
  // 55°–56° is three rows of 20' and the rows on both borders: 5.
  ASSERT_EQ(seen.size(), 5u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], std::make_pair(std::int64_t(i + 1), std::int64_t{5}));
}

}  // namespace
}  // namespace nomen::gis
