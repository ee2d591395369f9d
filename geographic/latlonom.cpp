#include "geographic/latlonom.h"

#include "console/runtime.h"
#include "geographic/entry.h"
#include "nomenclature/point_loop.h"

namespace nomen {

int run_latlonom(Terminal* term) {
  const Module module{"LATLONOM", 0x1F3C};
  Point point;
  GeographicVariables entry(point);
  ScaleVariables scale;
  const ProgramBuilder build = [&](Io& io) {
    return point_loop(geographic_entry(io, entry), io, point, scale);
  };
  return term ? run_program(module, build, *term) : run_program(module, build);
}

}  // namespace nomen
