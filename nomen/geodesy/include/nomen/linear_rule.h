// The old programs' rule from grid kilometres to degrees: 110.82 km per
// degree of latitude, 1.852·cos φ km per minute of longitude, in their own
// single-precision arithmetic. It is computed by running the rectangular
// program's own entry stage in memory, so its digits are that program's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nomen::geodesy {

struct LinearResult {
  float latitude = 0;
  float longitude = 0;
  std::string latitude_text;   // as the old program prints it: "55.67587"
  std::string longitude_text;  // "37.5956"
};

// The rule on the horizontal (easting, zone in its thousands) and vertical
// (northing) coordinates in kilometres, given as decimal text. Empty where
// the old program stops with a run-time error (no row letter for the
// latitude) or refuses the numbers.
std::optional<LinearResult> linear_rule(std::string_view horizontal_km, std::string_view vertical_km);

}  // namespace nomen::geodesy
