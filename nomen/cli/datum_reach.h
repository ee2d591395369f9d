// How far the transformation PROJ chooses between SK-42 and WGS 84 can
// move a point, as a bound in degrees: the test beside this file checks it
// against PROJ over the whole of the sheets' domain.
//
// The moves are Helmert transformations of a few hundred metres at most
// (EPSG:5044, EPSG:15865 and the others PROJ picks by area of use; outside
// every area of use, the first of them). Measured on a 1° grid from 180° W
// to 180° E and 89° S to 89° N: at most 0.00148° of latitude and 0.00150°
// of longitude times the cosine of the latitude (about 165 m either way).
// The bound is a third above that. A sheet's name on the other datum can
// differ only for a point within reach of the sheet's outline, so only such
// a point needs the move (at 1:25,000 about one point in seven, at every
// scale nearly all): from the shift known per cell (datum_shift.h) where it
// is measured, else from PROJ. Before PROJ is open this test decides alone,
// so that a run whose points are all clear of their outlines never opens
// it.
#pragma once

#include <cmath>
#include <numbers>
#include <nomen/sheets.h>

namespace nomen::cli {

class DatumReach {
 public:
  // Degrees of latitude; of longitude, this over the cosine of the
  // latitude.
  static constexpr double kDegrees = 0.002;

  // The reach around a point (degrees, as PROJ takes it).
  DatumReach(double lon, double lat)
      : lon_(lon), lat_(lat), cos_(std::cos(lat * (std::numbers::pi / 180))), lon_reach_(kDegrees / cos_) {}

  double lon() const { return lon_; }
  double lat() const { return lat_; }
  double lon_reach() const { return lon_reach_; }
  // The cosine of the latitude.
  double cos_lat() const { return cos_; }
  double lat_reach() const { return kDegrees; }

  // True when a move within the reach may take the point out of the
  // outline, or onto it. Near a pole the longitude's reach grows without
  // bound, and every point is near.
  bool near(const sheets::Bounds& b) const {
    return !(lon_reach_ < 90) || std::abs(lat_ - b.south.degrees()) < kDegrees ||
           std::abs(lat_ - b.north.degrees()) < kDegrees || meridian_near(b.west.degrees()) ||
           meridian_near(b.east.degrees());
  }

 private:
  // 180° and -180° are one meridian.
  bool meridian_near(double m) const {
    const double d = std::abs(lon_ - m);
    return d < lon_reach_ || 360 - d < lon_reach_;
  }

  double lon_, lat_, cos_, lon_reach_;
};

}  // namespace nomen::cli
