#include "geographic/entry.h"

#include "nomenclature/point_loop.h"

namespace nomen {

namespace {
constexpr Single k60 = 60.0f;  // minutes per degree
constexpr Single k6 = 6.0f;    // degrees of longitude per column
constexpr Single k31 = 31.0f;  // the column that begins at 0 degrees
}  // namespace

Statements geographic_entry(Io& io, GeographicVariables& v) {
  return Statements{
      {kEntryLabel, [&] { io.console.clear(); }},
      {[&] { io.console.print_line("Programma dlja opredelenija nomenklatury karty"); }},
      {[&] { v.dg = io.input.single("vvedi dolgoty v gradusah dg"); }},
      {[&] { v.dm = io.input.single("vvedi dolgoty v minutah dm"); }},
      {[&] { v.shg = io.input.single("vvedi shirotu v gradusah shg"); }},
      {[&] { v.shm = io.input.single("vvedi shirotu v minutah shm"); }},
      // Longitude: dm / 60 + dg, stored back into dg.
      {[&] { v.dg = store(wide(v.dm) / wide(k60) + wide(v.dg)); }},
      // Column number: the stored longitude / 6, truncated as it leaves the
      // division, + 31.
      {[&] { v.column = store(trunc(wide(v.dg) / wide(k6)) + wide(k31)); }},
      // Latitude: shm / 60 + shg.
      {[&] { v.latitude = store(wide(v.shm) / wide(k60) + wide(v.shg)); }},
  } + key_forming(v.latitude, v.column, v.row, v.letter, v.key) + fragment_line(io, v.key);
}

}  // namespace nomen
