/*
 * Instantiates the point program template for rectangular entry and passes its exit status through
 * unchanged.
 */
#include "rectangular/rectnom.h"

#include "nomenclature/point_loop.h"
#include "rectangular/entry.h"

namespace nomen {

int run_rectnom(Terminal& term) {
  return run_point_program<RectangularVariables>({"RECTNOM", 0x1F21}, rectangular_entry, term);
}

}  // namespace nomen
