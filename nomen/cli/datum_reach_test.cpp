#include "datum_reach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nomen/geodesy.h>

namespace nomen::cli {
namespace {

namespace sh = nomen::sheets;

// PROJ's own move of every point of a half-degree grid over the sheets'
// domain (both ways, as the batch moves a point given on SK-42 as if it
// were on WGS 84) stays inside the reach, with room to spare: the bound
// holds wherever PROJ picks an operation by area of use and where it
// falls back outside them all.
TEST(DatumReach, BoundsPROJsMoveEverywhere) {
  geodesy::Geodesy g;
  double worst_lat = 0, worst_lon = 0;  // as shares of the reach
  for (int j = 0; j <= 356; ++j) {
    const double lat = -89 + 0.5 * j;
    for (int i = 0; i < 720; ++i) {
      const double lon = -180 + 0.5 * i;
      const DatumReach reach(lon, lat);
      for (const geodesy::Geographic q : {g.to_sk42({lon, lat}), g.to_wgs84({lon, lat})}) {
        double dlon = std::abs(q.lon - lon);
        if (dlon > 180) dlon = 360 - dlon;
        worst_lat = std::max(worst_lat, std::abs(q.lat - lat) / reach.lat_reach());
        worst_lon = std::max(worst_lon, dlon / reach.lon_reach());
      }
    }
  }
  EXPECT_LT(worst_lat, 0.9);
  EXPECT_LT(worst_lon, 0.9);
  // Not so loose that most points near a border are sent to PROJ for
  // nothing: the largest move is more than half the bound.
  EXPECT_GT(std::max(worst_lat, worst_lon), 0.5);
}

TEST(DatumReach, NearAnOutlineOnEitherSideOf180AndAtThePole) {
  const sh::Bounds n37 = sh::bounds(sh::parse_name("N-37"));        // 36°..42° E, 52°..56° N
  const sh::Bounds edge = sh::bounds(sh::parse_name("N-60"));       // 174° E..180°
  const sh::Bounds west = sh::bounds(sh::parse_name("N-1"));        // 180°..174° W
  const double r = DatumReach::kDegrees;
  struct Case {
    double lon, lat;
    const sh::Bounds& b;
    bool near;
  } cases[] = {
      {39, 54, n37, false},
      {36 + 0.9 * r / std::cos(54 * std::numbers::pi / 180), 54, n37, true},   // the west edge, in longitude's reach
      {36 + 1.1 * r / std::cos(54 * std::numbers::pi / 180), 54, n37, false},  // just beyond it
      {39, 56 - 0.9 * r, n37, true},
      {39, 56 - 1.1 * r, n37, false},
      {39, 52, n37, true},  // on the south edge
      {179.9995, 54, edge, true},
      {-179.9995, 54, edge, true},  // the same meridian from the other side
      {-179.9995, 54, west, true},
      {-177, 54, west, false},
      {0, 90, sh::bounds(sh::Sheet::polar_cap(false)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(DatumReach(c.lon, c.lat).near(c.b), c.near) << c.lon << " " << c.lat;
}

}  // namespace
}  // namespace nomen::cli
