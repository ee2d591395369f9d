// Sheet designation by scale: the name of the sheet of a scale that holds a
// point, composed from the latitude, the longitude and the million-sheet key.
//
//     rule   line for latitude 55.75, longitude 37.616665, key "N-37"
//     10     "Eto list " + "N-37"
//     5      "Eto fragment lista " + "N-37-A (5km)"
//     3      "Eto fragment lista " + " 1 N-37 (3km)"
//     2      "Eto fragment lista " + "N-37-2 (2km)"
//     1      "Eto fragment lista " + "N-37-4 (1km)"
//     0.5    "Eto fragment lista " + "N-37-4-V (0.5km)"
//     0.25   "Eto fragment lista " + "N-37-4-V-v (0.25km)"
#pragma once

#include "console/text.h"
#include "numeric/extended.h"

namespace nomen {

// The seven scale rules, by their scale value in km per cm of map.
enum class ScaleRule { k10, k5, k3, k2, k1, k05, k025 };

// The point whose sheets are named; set by the entry stage once per pass.
struct Point {
  Single latitude = 0;
  Single longitude = 0;
  Text key;
};

// A designation line: the prefix goes out by print text, the body by print
// line, so the console shows one line.
struct DesignationLine {
  Text prefix;
  Text body;
};

// Composes the line of a rule. A parity test out of the 32-bit range is
// "Overflow", raised before anything is written.
DesignationLine designation(ScaleRule rule, const Point& p);

}  // namespace nomen
