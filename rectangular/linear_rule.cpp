#include "rectangular/linear_rule.h"

#include <stdexcept>
#include <type_traits>

#include "console/input_item.h"
#include "console/number_text.h"
#include "console/text.h"
#include "nomenclature/million_key.h"
#include "numeric/extended.h"
#include "numeric/run_error.h"

namespace nomen {

static_assert(std::is_same_v<Single, float>, "the header speaks of Singles as float");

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

// The longest line the line editor takes.
constexpr std::size_t kLineLimit = 255;

// A line as the program reads it: its first 255 characters.
std::string_view typed(std::string_view line) {
  for (const char c : line) {
    switch (static_cast<unsigned char>(c)) {
      case 0: case 8: case 9: case 10: case 13: case 27: case 127:
        throw std::invalid_argument("a typed line holds no line end and no editing key");
      default:
        break;
    }
  }
  return line.substr(0, kLineLimit);
}

// The number of a typed answer as prompted input reads it: the common
// answer first, then the whole grammar.
SingleItem read_answer(std::string_view line) {
  if (Single v; read_plain_decimal(line, v)) return {v};
  return read_single(line);
}

LinearAnswer refused(LinearAnswer::Outcome outcome, int error) {
  LinearAnswer a;
  a.outcome = outcome;
  a.error = error;
  return a;
}

}  // namespace

Single linear_column(Single horizontal) {
  return store(trunc(wide(horizontal) / wide(k1000)) + wide(k30));
}

Single linear_latitude(Single vertical) { return store(wide(vertical) / wide(k110_82)); }

Single linear_offset(Single horizontal, Single latitude) {
  const Ext a = trunc(wide(horizontal) / wide(k1000)) * wide(k1000);  // zone * 1000
  const Ext b = wide(horizontal) - a - wide(k500);              // km east of the middle meridian
  const Ext c = wide(latitude) * wide(k3_1415) / wide(k180);    // latitude in radians
  const Ext d = cos(c) * wide(k1_852);                          // km per minute of longitude
  return store(b / d);
}

Single linear_longitude(Single offset, Single column) {
  return store(wide(offset) / wide(k60) + (wide(column) - wide(k31)) * wide(k6) + wide(k3));
}

LinearAnswer linear_rule(std::string_view horizontal_line, std::string_view vertical_line) {
  using Outcome = LinearAnswer::Outcome;
  const std::string_view h_line = typed(horizontal_line);
  const std::string_view v_line = typed(vertical_line);
  LinearAnswer a;
  arithmetic_start();
  const SingleItem h = read_answer(h_line);
  if (!h.value) return refused(Outcome::kHorizontalRefused, h.error);
  const SingleItem v = read_answer(v_line);
  if (!v.value) return refused(Outcome::kVerticalRefused, v.error);
  // The entry stage's order: the column and the latitude, the latitude's
  // line, the key, then the longitude.
  try {
    const Single column = linear_column(*h.value);
    a.latitude = linear_latitude(*v.value);
    a.latitude_text = left_trim(number_text(a.latitude));
    a.key = million_key(row_letter(row_index(a.latitude)), column);
    a.longitude = linear_longitude(linear_offset(*h.value, a.latitude), column);
    a.longitude_text = left_trim(number_text(a.longitude));
  } catch (const RunError& e) {
    a.outcome = Outcome::kStopped;
    a.error = e.number;
    a.key.clear();
  }
  return a;
}

std::string_view linear_error_text(int error) { return error_text(error); }

}  // namespace nomen
