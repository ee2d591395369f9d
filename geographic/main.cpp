// LATLONOM: the map sheet of a point given by longitude and latitude in
// degrees and minutes.
#include "console/runtime.h"
#include "geographic/entry.h"
#include "nomenclature/point_loop.h"

int main() {
  nomen::Point point;
  nomen::GeographicVariables entry(point);
  nomen::ScaleVariables scale;
  return nomen::run_program({"LATLONOM", 0x1F3C}, [&](nomen::Io& io) {
    return nomen::point_loop(nomen::geographic_entry(io, entry), io, point, scale);
  });
}
