#include "rectangular/entry.h"

#include "nomenclature/point_loop.h"

namespace nomen {

namespace {
constexpr Single k1000 = 1000.0f;    // km per zone in the horizontal coordinate
constexpr Single k30 = 30.0f;        // zone number + 30 = column number
constexpr Single k110_82 = 110.82f;  // km per degree of latitude
constexpr Single k500 = 500.0f;      // km from the false origin to the middle meridian
constexpr Single k3_1415 = 3.1415f;  // pi as the conversion to radians uses it
constexpr Single k180 = 180.0f;      // degrees per pi radians
constexpr Single k1_852 = 1.852f;    // km per minute of longitude at the equator
constexpr Single k60 = 60.0f;        // minutes per degree
constexpr Single k31 = 31.0f;        // the column whose middle meridian is 3 degrees
constexpr Single k6 = 6.0f;          // degrees of longitude per zone
constexpr Single k3 = 3.0f;          // degrees from a column's edge to its middle
}  // namespace

Statements rectangular_entry(Io& io, RectangularVariables& v) {
  return Statements{
      {kEntryLabel, [&] { io.console.clear(); }},
      {[&] { io.console.print_line("Opredelenie nomenklatury karty po prjamougol'nym koordinatam"); }},
      {[&] { io.console.print_line(""); }},
      {[&] { v.horizontal = io.input.single("vvedi gorizontal'nuju koordinatu"); }},
      {[&] { v.vertical = io.input.single("vvedi vertikal'nuju koordinatu"); }},
      // Column number: the zone (horizontal / 1000, truncated) + 30.
      {[&] { v.column = store(trunc(wide(v.horizontal) / wide(k1000)) + wide(k30)); }},
      // Latitude: vertical / 110.82.
      {[&] { v.latitude = store(wide(v.vertical) / wide(k110_82)); }},
      {[&] { io.console.print_text("Shirota v gradusah = "); }},
      {[&] { io.console.print_number_line(v.latitude); }},
  } + key_forming(v.latitude, v.column, v.row, v.letter, v.key) + Statements{
      // The key is formed before any work on the longitude. Longitude offset
      // in minutes: the distance from the middle meridian over the length of
      // one minute of longitude at this latitude.
      {[&] {
        const Ext a = trunc(wide(v.horizontal) / wide(k1000)) * wide(k1000);  // zone * 1000
        const Ext b = wide(v.horizontal) - a - wide(k500);   // km east of the middle meridian
        const Ext c = wide(v.latitude) * wide(k3_1415) / wide(k180);  // latitude in radians
        const Ext d = cos(c) * wide(k1_852);                 // km per minute of longitude
        v.offset = store(b / d);
      }},
      // Longitude: offset / 60 + (column - 31) * 6 + 3.
      {[&] { v.longitude = store(wide(v.offset) / wide(k60) + (wide(v.column) - wide(k31)) * wide(k6) + wide(k3)); }},
      {[&] { io.console.print_text("Dolgota v gradusah = "); }},
      {[&] { io.console.print_number_line(v.longitude); }},
  } + fragment_line(io, v.key);
}

}  // namespace nomen
