// The rectangular entry stage: grid coordinates in kilometres (the thousands
// of the horizontal one give the zone) turned into latitude, longitude, the
// column number and the million-sheet key, with the latitude, longitude and
// fragment lines.
#pragma once

#include "console/io.h"
#include "console/program.h"
#include "nomenclature/designation.h"

namespace nomen {

struct RectangularVariables {
  explicit RectangularVariables(Point& p) : latitude(p.latitude), key(p.key), longitude(p.longitude) {}
  Single horizontal = 0;  // km: 1000 * zone + distance east of the zone's false origin
  Single vertical = 0;    // km north of the equator
  Single column = 0;
  Single& latitude;
  Single row = 0;
  Text letter;
  Text& key;
  Single offset = 0;  // minutes of longitude east of the zone's middle meridian
  Single& longitude;
};

// The stage's statements, the first one labelled 5.
Statements rectangular_entry(Io& io, RectangularVariables& v);

}  // namespace nomen
