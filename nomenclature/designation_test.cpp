#include "nomenclature/designation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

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

}  // namespace
}  // namespace nomen
