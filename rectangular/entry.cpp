#include "rectangular/entry.h"

#include "nomenclature/point_loop.h"
#include "rectangular/linear_rule.h"

namespace nomen {

Statements rectangular_entry(Io& io, RectangularVariables& v) {
  return Statements{
      {kEntryLabel, [&] { io.console.clear(); }},
      {[&] { io.console.print_line("Opredelenie nomenklatury karty po prjamougol'nym koordinatam"); }},
      {[&] { io.console.print_line(""); }},
      {[&] { v.horizontal = io.input.single("vvedi gorizontal'nuju koordinatu"); }},
      {[&] { v.vertical = io.input.single("vvedi vertikal'nuju koordinatu"); }},
      // The linear rule's steps (linear_rule.h): the column number, the
      // latitude.
      {[&] { v.column = linear_column(v.horizontal); }},
      {[&] { v.latitude = linear_latitude(v.vertical); }},
      {[&] { io.console.print_text("Shirota v gradusah = "); }},
      {[&] { io.console.print_number_line(v.latitude); }},
  } + key_forming(v.latitude, v.column, v.row, v.letter, v.key) + Statements{
      // The key is formed before any work on the longitude: the offset in
      // minutes from the middle meridian, then the longitude.
      {[&] { v.offset = linear_offset(v.horizontal, v.latitude); }},
      {[&] { v.longitude = linear_longitude(v.offset, v.column); }},
      {[&] { io.console.print_text("Dolgota v gradusah = "); }},
      {[&] { io.console.print_number_line(v.longitude); }},
  } + fragment_line(io, v.key);
}

}  // namespace nomen
