// The geographic entry stage: longitude and latitude typed as degrees and
// minutes, turned into decimal degrees, the column number and the
// million-sheet key, and the fragment line.
#pragma once

#include "console/io.h"
#include "console/program.h"
#include "nomenclature/designation.h"

namespace nomen {

// The variables of the stage. The longitude in decimal degrees is stored
// back into dg, which is the point's longitude; shg keeps what was typed and
// the latitude is a variable of its own (the point's).
struct GeographicVariables {
  explicit GeographicVariables(Point& p) : dg(p.longitude), latitude(p.latitude), key(p.key) {}
  Single& dg;
  Single dm = 0;
  Single shg = 0;
  Single shm = 0;
  Single& latitude;
  Single column = 0;
  Single row = 0;
  Text letter;
  Text& key;
};

// The stage's statements, the first one labelled 5.
Statements geographic_entry(Io& io, GeographicVariables& v);

}  // namespace nomen
