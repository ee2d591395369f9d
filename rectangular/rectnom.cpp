#include "rectangular/rectnom.h"

#include "console/runtime.h"
#include "nomenclature/point_loop.h"
#include "rectangular/entry.h"

namespace nomen {

int run_rectnom(Terminal* term) {
  const Module module{"RECTNOM", 0x1F21};
  Point point;
  RectangularVariables entry(point);
  ScaleVariables scale;
  const ProgramBuilder build = [&](Io& io) {
    return point_loop(rectangular_entry(io, entry), io, point, scale);
  };
  return term ? run_program(module, build, *term) : run_program(module, build);
}

}  // namespace nomen
