#include "nomenclature/designation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/number_text.h"
#include "nomenclature/sheet_grid.h"

namespace nomen {
namespace {

constexpr ScaleRule kRules[] = {ScaleRule::k10, ScaleRule::k5,  ScaleRule::k3,
                                ScaleRule::k2,  ScaleRule::k1,  ScaleRule::k05,
                                ScaleRule::k025};

// The line as the console shows it: prefix, then body.
std::string line(ScaleRule rule, const Point& p) {
  const DesignationLine l = designation(rule, p);
  return Text(l.prefix) + l.body;
}

// Each row height is the Single nearest its fraction p / q and lies above
// it. h * q is exact in long double (24 + 4 significant bits), so the
// comparisons are exact.
TEST(Designation, RowHeightsAreNearestSinglesAboveTheFraction) {
  struct HeightCase {
    const char* grid;
    Grid g;
    long double p, q;
  };
  const HeightCase cases[] = {
      {"1:300,000", kGrid300k, 4, 3}, {"1:200,000", kGrid200k, 2, 3},
      {"1:100,000", kGrid100k, 1, 3}, {"1:50,000", kGrid50k, 1, 6},
      {"1:25,000", kGrid25k, 1, 12},
  };
  for (const HeightCase& c : cases) {
    const long double h = c.g.height;
    const long double below = std::nextafter(c.g.height, 0.0f);
    const long double above = std::nextafter(c.g.height, std::numeric_limits<Single>::max());
    EXPECT_GT(h * c.q, c.p) << c.grid;
    EXPECT_LT(h * c.q - c.p, c.p - below * c.q) << c.grid;
    EXPECT_LT(h * c.q - c.p, above * c.q - c.p) << c.grid;
  }
}

struct PointLines {
  const char* name;
  Point point;
  const char* lines[7];  // for 10, 5, 3, 2, 1, 0.5, 0.25
};

// Longitudes and latitudes such as 37.616665 are the Singles the entry
// stage works out from degrees and minutes (37 degrees 37 minutes).
const PointLines kPoints[] = {
    {"A", {55.75f, 37.616665f, "N-37"},
     {"Eto list N-37", "Eto fragment lista N-37-A (5km)",
      "Eto fragment lista  1 N-37 (3km)", "Eto fragment lista N-37-2 (2km)",
      "Eto fragment lista N-37-4 (1km)", "Eto fragment lista N-37-4-V (0.5km)",
      "Eto fragment lista N-37-4-V-v (0.25km)"}},
    // North of 60: pairs and "-VG". The latitude remainder 0.5 lies on a
    // 1:50,000 and a 1:25,000 row boundary.
    {"B", {64.5f, 40.5f, "Q-37"},
     {"Eto list Q-37", "Eto fragment lista Q-37-VG (5km)",
      "Eto fragment lista  9 Q-37 (3km)", "Eto fragment lista Q-37-35,36 (2km)",
      "Eto fragment lista Q-37-129,130 (1km)",
      "Eto fragment lista Q-37-129,130-V (0.5km)",
      "Eto fragment lista Q-37-129,130-V-a (0.25km)"}},
    // Exactly 60 is already paired.
    {"C", {60.0f, 37.616665f, "P-37"},
     {"Eto list P-37", "Eto fragment lista P-37-VG (5km)",
      "Eto fragment lista  7 P-37 (3km)", "Eto fragment lista P-37-31,32 (2km)",
      "Eto fragment lista P-37-135,136 (1km)",
      "Eto fragment lista P-37-135,136-V (0.5km)",
      "Eto fragment lista P-37-135,136-V-v (0.25km)"}},
    // Remainders exactly 3 and 2: eastern and northern at 5, a new column
    // but the row south of the boundary at the finer grids.
    {"D", {54.0f, 39.0f, "N-37"},
     {"Eto list N-37", "Eto fragment lista N-37-B (5km)",
      "Eto fragment lista  5 N-37 (3km)", "Eto fragment lista N-37-22 (2km)",
      "Eto fragment lista N-37-79 (1km)", "Eto fragment lista N-37-79-A (0.5km)",
      "Eto fragment lista N-37-79-A-a (0.25km)"}},
    // South-western corner: last row, first column.
    {"E", {52.0f, 36.0f, "N-37"},
     {"Eto list N-37", "Eto fragment lista N-37-V (5km)",
      "Eto fragment lista  7 N-37 (3km)", "Eto fragment lista N-37-31 (2km)",
      "Eto fragment lista N-37-133 (1km)",
      "Eto fragment lista N-37-133-V (0.5km)",
      "Eto fragment lista N-37-133-V-v (0.25km)"}},
    // North-eastern corner (55 59.9', 41 59.9').
    {"F", {55.998333f, 41.998333f, "N-37"},
     {"Eto list N-37", "Eto fragment lista N-37-B (5km)",
      "Eto fragment lista  3 N-37 (3km)", "Eto fragment lista N-37-6 (2km)",
      "Eto fragment lista N-37-12 (1km)", "Eto fragment lista N-37-12-B (0.5km)",
      "Eto fragment lista N-37-12-B-b (0.25km)"}},
    // Just south of 60 (59 59.99'): no pairing.
    {"G", {59.999832f, 37.616665f, "O-37"},
     {"Eto list O-37", "Eto fragment lista O-37-A (5km)",
      "Eto fragment lista  1 O-37 (3km)", "Eto fragment lista O-37-2 (2km)",
      "Eto fragment lista O-37-4 (1km)", "Eto fragment lista O-37-4-A (0.5km)",
      "Eto fragment lista O-37-4-A-a (0.25km)"}},
};

TEST(Designation, WorkedPointsAtEveryScale) {
  for (const PointLines& pl : kPoints) {
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(line(kRules[i], pl.point), pl.lines[i]) << "point " << pl.name;
    }
  }
}

TEST(Designation, PrefixAndBodyAreSplitAfterTheLeadText) {
  const Point a{55.75f, 37.616665f, "N-37"};
  const DesignationLine list = designation(ScaleRule::k10, a);
  EXPECT_EQ(list.prefix, "Eto list ");
  EXPECT_EQ(list.body, "N-37");
  for (ScaleRule rule : kRules) {
    if (rule == ScaleRule::k10) continue;
    EXPECT_EQ(designation(rule, a).prefix, "Eto fragment lista ");
  }
  EXPECT_EQ(designation(ScaleRule::k3, a).body, " 1 N-37 (3km)");
}

struct BodyCase {
  const char* what;
  Point point;
  ScaleRule rule;
  const char* body;
};

// Around point D (remainders 3 and 2) and point E (remainders 0 and 0),
// one Single either side of the boundary. 54.000004 and 53.999996 are
// 54 plus and minus 2^-18.
const BodyCase kBoundaries[] = {
    {"D at 5", {54.0f, 39.0f, "N-37"}, ScaleRule::k5, "N-37-B (5km)"},
    {"D south at 5", {53.999996f, 39.0f, "N-37"}, ScaleRule::k5, "N-37-G (5km)"},
    {"D west at 5", {54.0f, 38.999996f, "N-37"}, ScaleRule::k5, "N-37-A (5km)"},
    // Exactly on the row boundary falls south (row 7), just above it north.
    {"D at 1", {54.0f, 39.0f, "N-37"}, ScaleRule::k1, "N-37-79 (1km)"},
    {"D north at 1", {54.000004f, 39.0f, "N-37"}, ScaleRule::k1, "N-37-67 (1km)"},
    {"D south at 1", {53.999996f, 39.0f, "N-37"}, ScaleRule::k1, "N-37-79 (1km)"},
    {"D west at 1", {54.0f, 38.999996f, "N-37"}, ScaleRule::k1, "N-37-78 (1km)"},
    {"D north at 2", {54.000004f, 39.0f, "N-37"}, ScaleRule::k2, "N-37-16 (2km)"},
    {"D north at 0.25", {54.000004f, 39.0f, "N-37"}, ScaleRule::k025,
     "N-37-67-V-v (0.25km)"},
    // Across both edges of E lies the north-eastern corner of M-36.
    {"E south-west at 3", {51.999996f, 35.999996f, "M-36"}, ScaleRule::k3,
     " 3 M-36 (3km)"},
    {"E south-west at 2", {51.999996f, 35.999996f, "M-36"}, ScaleRule::k2,
     "M-36-6 (2km)"},
    {"E south-west at 0.25", {51.999996f, 35.999996f, "M-36"}, ScaleRule::k025,
     "M-36-12-B-b (0.25km)"},
};

// Truncation toward zero gives negative coordinates remainders of their own
// sign, and the formulas apply as they stand: grid rows beyond N, grid
// columns of 0 and below, odd negative numbers (-35 is odd).
const BodyCase kNegative[] = {
    {"lat -10.5 at 3", {-10.5f, 37.616665f, "?-37"}, ScaleRule::k3, " 10 ?-37 (3km)"},
    {"lat -10.5 at 5", {-10.5f, 37.616665f, "?-37"}, ScaleRule::k5, "?-37-V (5km)"},
    {"both -10.5 at 5", {-10.5f, -10.5f, "?-30"}, ScaleRule::k5, "?-30-V (5km)"},
    {"both -10.5 at 3", {-10.5f, -10.5f, "?-30"}, ScaleRule::k3, " 8 ?-30 (3km)"},
    {"both -10.5 at 2", {-10.5f, -10.5f, "?-30"}, ScaleRule::k2, "?-30-45 (2km)"},
    {"both -10.5 at 1", {-10.5f, -10.5f, "?-30"}, ScaleRule::k1, "?-30-208 (1km)"},
    {"both -10.5 at 0.5", {-10.5f, -10.5f, "?-30"}, ScaleRule::k05,
     "?-30-208-V (0.5km)"},
    {"both -10.5 at 0.25", {-10.5f, -10.5f, "?-30"}, ScaleRule::k025,
     "?-30-208-V-a (0.25km)"},
    // The pairing test is on the latitude itself: far south is never paired.
    {"lat -64.5 at 5", {-64.5f, 40.5f, "1-37"}, ScaleRule::k5, "1-37-G (5km)"},
    {"lat -64.5 at 2", {-64.5f, 40.5f, "1-37"}, ScaleRule::k2, "1-37-35 (2km)"},
    {"lat -64.5 at 1", {-64.5f, 40.5f, "1-37"}, ScaleRule::k1, "1-37-154 (1km)"},
};

TEST(Designation, CellBoundaries) {
  for (const BodyCase& c : kBoundaries) {
    EXPECT_EQ(designation(c.rule, c.point).body, c.body) << c.what;
  }
}

TEST(Designation, NegativeCoordinates) {
  for (const BodyCase& c : kNegative) {
    EXPECT_EQ(designation(c.rule, c.point).body, c.body) << c.what;
  }
}

// The pairing rule keys on the latitude, not on the row: the same sheet is
// single just south of 60 and a pair from 60 on, with the neighbour to the
// east of an odd sheet and to the west of an even one.
TEST(Designation, PairingFromSixty) {
  EXPECT_EQ(designation(ScaleRule::k2, {59.999996f, 36.0f, "O-37"}).body,
            "O-37-1 (2km)");
  EXPECT_EQ(designation(ScaleRule::k2, {60.0f, 36.0f, "P-37"}).body,
            "P-37-31,32 (2km)");  // 31 is odd: 31 and the next
  EXPECT_EQ(designation(ScaleRule::k2, {60.0f, 37.0f, "P-37"}).body,
            "P-37-31,32 (2km)");  // 32 is even: the previous and 32
  EXPECT_EQ(designation(ScaleRule::k5, {60.0f, 39.0f, "P-37"}).body,
            "P-37-VG (5km)");
  EXPECT_EQ(designation(ScaleRule::k5, {62.0f, 36.0f, "P-37"}).body,
            "P-37-AB (5km)");
  // 1:300,000 numbers are never paired.
  EXPECT_EQ(designation(ScaleRule::k3, {64.5f, 40.5f, "Q-37"}).body,
            " 9 Q-37 (3km)");
}


// --- The integer shortcut of the grid arithmetic ---

constexpr Single kInf = std::numeric_limits<Single>::infinity();

// The Single and its neighbours up to two steps either side.
std::vector<Single> around(Single s) {
  const Single below = std::nextafter(s, -kInf), above = std::nextafter(s, kInf);
  return {std::nextafter(below, -kInf), below, s, above, std::nextafter(above, kInf)};
}

std::uint32_t bits(Single s) { return std::bit_cast<std::uint32_t>(s); }

// One grid's column or row of a coordinate, from the extended arithmetic
// and from the shortcut.
void expect_same_cell(const char* coordinate, Single value, const char* grid, Single extended,
                      std::int32_t exact) {
  EXPECT_EQ(bits(static_cast<Single>(exact)), bits(extended))
      << coordinate << " " << value << " (bits " << std::hex << bits(value) << std::dec
      << ") at " << grid << ": " << exact << " against " << extended;
}

// check.operator()<g>(scale) for each grid g, with the scale it names.
template <class Check>
void for_each_grid(Check&& check) {
  check.template operator()<kGrid300k>("1:300,000");
  check.template operator()<kGrid200k>("1:200,000");
  check.template operator()<kGrid100k>("1:100,000");
  check.template operator()<kGrid50k>("1:50,000");
  check.template operator()<kGrid25k>("1:25,000");
}

// Every value the longitude gives the rules, both ways: the half (east or
// west) and the column of each grid. Only for a longitude in the domain.
void expect_longitude_agrees(Single lon) {
  ASSERT_TRUE(exact_grid::in_domain(lon)) << lon;
  const Single r = longitude_remainder(lon);
  const exact_grid::Remainder e = exact_grid::remainder(lon, 6);
  EXPECT_EQ(exact_grid::at_least(e, 3), r >= 3.0f) << lon;
  for_each_grid([&]<const Grid& g>(const char* grid) {
    expect_same_cell("longitude", lon, grid, grid_column<g>(r), exact_grid::column<g>(e));
  });
}

// The same for a latitude: the half (north or south) and each grid's row.
void expect_latitude_agrees(Single lat) {
  ASSERT_TRUE(exact_grid::in_domain(lat)) << lat;
  const Single r = latitude_remainder(lat);
  const exact_grid::Remainder e = exact_grid::remainder(lat, 4);
  EXPECT_EQ(exact_grid::at_least(e, 2), r >= 2.0f) << lat;
  for_each_grid([&]<const Grid& g>(const char* grid) {
    expect_same_cell("latitude", lat, grid, grid_row<g>(r), exact_grid::row<g>(e));
  });
}

// Million-sheet edges near zero, in the ranges the programs meet, and near
// the edge of the shortcut's domain (16777212 is a multiple of 12; from
// 2^23 on the Singles are whole numbers, from 2^24 on even ones), both
// signs.
constexpr Single kSheetEdges[] = {0.0f, 36.0f, 52.0f, 60.0f, 84.0f, 180.0f,
                                  8388600.0f, 16777200.0f, 16777212.0f};

// Every column boundary of every grid (all widths are multiples of 1/8)
// and every row boundary n * h, on each side of each sheet edge, each with
// its neighbours (those of the domain: near its edge the sweep runs past
// 2^24).
TEST(ExactGrid, AgreesWithTheExtendedArithmeticAroundEveryBoundary) {
  for (Single edge : kSheetEdges) {
    for (Single sign : {1.0f, -1.0f}) {
      for (int m = 0; m <= 48; ++m) {
        const Single lon = static_cast<Single>(sign * (edge + m * 0.125));
        for (Single v : around(lon)) {
          if (exact_grid::in_domain(v)) expect_longitude_agrees(v);
        }
      }
      for (const Grid& g : {kGrid300k, kGrid200k, kGrid100k, kGrid50k, kGrid25k}) {
        for (int n = 0; n <= static_cast<int>(g.size); ++n) {
          const double boundary = static_cast<double>(n) * g.height;  // exact
          const Single lat = static_cast<Single>(sign * (edge + boundary));
          for (Single v : around(lat)) {
            if (exact_grid::in_domain(v)) expect_latitude_agrees(v);
          }
        }
      }
    }
  }
}

// Zeros, the smallest Singles, remainders just below a whole sheet, and
// the largest Singles of the domain.
TEST(ExactGrid, AgreesAtZerosTinyValuesAndTheDomainEdge) {
  const Single tiny = std::numeric_limits<Single>::denorm_min();
  const Single below_limit = std::nextafter(16777216.0f, 0.0f);
  for (Single s : {0.0f, -0.0f, tiny, -tiny, std::numeric_limits<Single>::min(),
                   std::nextafter(4.0f, 0.0f), std::nextafter(6.0f, 0.0f),
                   -std::nextafter(4.0f, 0.0f), -std::nextafter(6.0f, 0.0f), below_limit,
                   -below_limit, std::nextafter(below_limit, 0.0f)}) {
    expect_longitude_agrees(s);
    expect_latitude_agrees(s);
  }
}

TEST(ExactGrid, DomainEndsBelowTwoToTheTwentyFour) {
  const Single limit = 16777216.0f;
  EXPECT_TRUE(exact_grid::in_domain(std::nextafter(limit, 0.0f)));
  EXPECT_TRUE(exact_grid::in_domain(-std::nextafter(limit, 0.0f)));
  EXPECT_TRUE(exact_grid::in_domain(-0.0f));
  EXPECT_FALSE(exact_grid::in_domain(limit));
  EXPECT_FALSE(exact_grid::in_domain(-limit));
  EXPECT_FALSE(exact_grid::in_domain(1e30f));
}

// Sheet numbers and the parities of the quarter letters from the whole
// numbers, against the extended arithmetic and the parity test, over every
// column and row the domain gives (negative columns, rows beyond N).
TEST(ExactGrid, SheetNumbersAndParitiesAgree) {
  for (const Grid& g : {kGrid300k, kGrid200k, kGrid100k, kGrid50k, kGrid25k}) {
    const auto size = static_cast<std::int32_t>(g.size);
    const std::int32_t width_cells = static_cast<std::int32_t>(6.0f / g.width);
    for (std::int32_t column = 1 - (width_cells - 1); column <= width_cells; ++column) {
      for (std::int32_t row = 1; row <= 2 * size - 1; ++row) {
        const Single c = static_cast<Single>(column), r = static_cast<Single>(row);
        const std::int32_t n = exact_grid::sheet_number(g, {column, row});
        const Single extended = sheet_number(g, c, r);
        EXPECT_EQ(bits(static_cast<Single>(n)), bits(extended))
            << "N " << size << " column " << column << " row " << row;
        EXPECT_EQ(n % 2 == 0, is_even(extended)) << n;
        EXPECT_EQ(column % 2 == 0, is_even(c)) << column;
        EXPECT_EQ(row % 2 == 0, is_even(r)) << row;
      }
    }
  }
}

// Whole lines where the choice between the shortcut and the extended
// arithmetic is made: at the edge of the domain in either coordinate, at
// both zeros, and north and south of 60. Remainders: 16777215 and 16777212
// leave 3 and 0; 2^24 leaves 4 (longitude) and 0 (latitude).
const PointLines kShortcutPoints[] = {
    {"inside", {16777212.0f, 16777215.0f, "K"},
     {"Eto list K", "Eto fragment lista K-VG (5km)", "Eto fragment lista  8 K (3km)",
      "Eto fragment lista K-33,34 (2km)", "Eto fragment lista K-139,140 (1km)",
      "Eto fragment lista K-139,140-V (0.5km)", "Eto fragment lista K-139,140-V-v (0.25km)"}},
    {"latitude outside", {16777216.0f, 16777215.0f, "K"},
     {"Eto list K", "Eto fragment lista K-VG (5km)", "Eto fragment lista  8 K (3km)",
      "Eto fragment lista K-33,34 (2km)", "Eto fragment lista K-139,140 (1km)",
      "Eto fragment lista K-139,140-V (0.5km)", "Eto fragment lista K-139,140-V-v (0.25km)"}},
    {"longitude outside", {16777212.0f, 16777216.0f, "K"},
     {"Eto list K", "Eto fragment lista K-VG (5km)", "Eto fragment lista  9 K (3km)",
      "Eto fragment lista K-35,36 (2km)", "Eto fragment lista K-141,142 (1km)",
      "Eto fragment lista K-141,142-V (0.5km)", "Eto fragment lista K-141,142-V-v (0.25km)"}},
    // Remainders -3 and -3: column 0 and row 5 of the 1:300,000 grid.
    {"negative inside", {-16777215.0f, -16777215.0f, "K"},
     {"Eto list K", "Eto fragment lista K-V (5km)", "Eto fragment lista  12 K (3km)",
      "Eto fragment lista K-52 (2km)", "Eto fragment lista K-223 (1km)",
      "Eto fragment lista K-223-A (0.5km)", "Eto fragment lista K-223-A-a (0.25km)"}},
    // -0 behaves as 0: the south-western corner.
    {"negative zeros", {-0.0f, -0.0f, "K"},
     {"Eto list K", "Eto fragment lista K-V (5km)", "Eto fragment lista  7 K (3km)",
      "Eto fragment lista K-31 (2km)", "Eto fragment lista K-133 (1km)",
      "Eto fragment lista K-133-V (0.5km)", "Eto fragment lista K-133-V-v (0.25km)"}},
    // One Single below 60: the northern edge of the row, single sheets.
    {"below 60", {std::nextafter(60.0f, 0.0f), 41.999996f, "O-37"},
     {"Eto list O-37", "Eto fragment lista O-37-B (5km)", "Eto fragment lista  3 O-37 (3km)",
      "Eto fragment lista O-37-6 (2km)", "Eto fragment lista O-37-12 (1km)",
      "Eto fragment lista O-37-12-B (0.5km)", "Eto fragment lista O-37-12-B-b (0.25km)"}},
    {"at 60", {60.0f, 41.999996f, "P-37"},
     {"Eto list P-37", "Eto fragment lista P-37-VG (5km)", "Eto fragment lista  9 P-37 (3km)",
      "Eto fragment lista P-37-35,36 (2km)", "Eto fragment lista P-37-143,144 (1km)",
      "Eto fragment lista P-37-143,144-G (0.5km)", "Eto fragment lista P-37-143,144-G-g (0.25km)"}},
};

TEST(Designation, LinesWhereTheShortcutIsChosen) {
  for (const PointLines& pl : kShortcutPoints) {
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(line(kRules[i], pl.point), pl.lines[i]) << "point " << pl.name;
    }
  }
}

// Far outside the domain, in either coordinate, the extended arithmetic
// alone gives the cells (the shortcut's scaled values would not fit in 64
// bits there): the line's number is the one it forms.
TEST(Designation, HugeCoordinatesKeepTheExtendedArithmetic) {
  for (const Point& p : {Point{1e30f, -1e30f, "K"}, Point{-3e38f, 7e37f, "K"},
                         Point{1e20f, 1e20f, "K"}, Point{45.5f, 1e20f, "K"},
                         Point{-1e20f, 37.5f, "K"}}) {
    const Single r_lon = longitude_remainder(p.longitude);
    const Single r_lat = latitude_remainder(p.latitude);
    const Single number = sheet_number(kGrid300k, grid_column<kGrid300k>(r_lon),
                                       grid_row<kGrid300k>(r_lat));
    EXPECT_EQ(designation(ScaleRule::k3, p).body, number_text(number) + " K (3km)")
        << p.latitude << " " << p.longitude;
  }
}

}  // namespace
}  // namespace nomen
