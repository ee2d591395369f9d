/*
 * Hands the geographic entry stage to the shared point program and returns its status.
 */
#include "geographic/latlonom.h"

#include "geographic/entry.h"
#include "nomenclature/point_loop.h"

namespace nomen {

int run_latlonom(Terminal& term) {
  return run_point_program<GeographicVariables>({"LATLONOM", 0x1F3C}, geographic_entry, term);
}

}  // namespace nomen
