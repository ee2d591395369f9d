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

#include <string_view>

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

// A grid inside the million sheet: N columns of the given width and N rows of
// the given height, in degrees, numbered from the north-west corner. The
// widths are exact; each height is the Single nearest its fraction, which
// lies slightly above it, so a point exactly on an inner row boundary falls
// into the row south of it.
struct Grid {
  Single width;
  Single height;
  Single size;  // N
};

inline constexpr Grid kGrid300k{2.0f, 1.3333334f, 3.0f};  // 4/3
inline constexpr Grid kGrid200k{1.0f, 0.6666667f, 6.0f};  // 2/3
inline constexpr Grid kGrid100k{0.5f, 0.33333334f, 12.0f};  // 1/3
inline constexpr Grid kGrid50k{0.25f, 0.16666667f, 24.0f};  // 1/6
inline constexpr Grid kGrid25k{0.125f, 0.083333336f, 48.0f};  // 1/12

// A designation line: the prefix goes out by print text, the body by print
// line, so the console shows one line.
struct DesignationLine {
  std::string_view prefix;  // one of two fixed texts
  Text body;
};

// Composes the line of a rule from the point; the caller has chosen the rule
// from the scale value. From latitude 60 on the 1:200,000 and 1:100,000
// numbers are sheet pairs ("Q-37-35,36") and the 1:500,000 letters "-AB" or
// "-VG". Every parity test comes before the line is returned, so a parity
// test out of the 32-bit range ("Overflow") leaves nothing to write. (The
// remainders stay below 6 in magnitude for every Single, so the values
// tested stay small and that error does not arise in practice.)
DesignationLine designation(ScaleRule rule, const Point& p);
// The same line, its body into `body` (whose room is kept, so that a
// caller that names sheet after sheet allocates nothing); returns the
// prefix.
std::string_view designation(ScaleRule rule, const Point& p, Text& body);

}  // namespace nomen
