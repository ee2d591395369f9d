// RECTNOM: the map sheet of a point given by rectangular grid coordinates
// in kilometres.
#include "console/runtime.h"
#include "nomenclature/point_loop.h"
#include "rectangular/entry.h"

int main() {
  nomen::Point point;
  nomen::RectangularVariables entry(point);
  nomen::ScaleVariables scale;
  return nomen::run_program({"RECTNOM", 0x1F21}, [&](nomen::Io& io) {
    return nomen::point_loop(nomen::rectangular_entry(io, entry), io, point, scale);
  });
}
