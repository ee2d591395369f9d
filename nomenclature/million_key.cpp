// Key forming: latitude and column number to the million-sheet key.
//
// A million sheet is a 4-degree band of latitude (its row letter) by a
// 6-degree column of longitude (its column number). The row index counts
// bands from the equator, truncated toward zero, so the bands just north
// and just south of the equator both get index 0 and letter "A".
#include "nomenclature/million_key.h"

#include "console/number_text.h"

namespace nomen {
namespace {

constexpr Single k4 = 4.0f;    // degrees of latitude per row
constexpr Single k65 = 65.0f;  // character code of row index 0, "A"

}  // namespace

Single row_index(Single latitude) {
  // The extended quotient is truncated as it leaves the division; the whole
  // number that results is exact as a Single.
  return store(trunc(wide(latitude) / wide(k4)));
}

Text row_letter(Single row_index) {
  // The sum is whole, so the 16-bit rounding only checks its range
  // ("Overflow"); chr checks 0..255 ("Illegal function call").
  return chr(round16(wide(k65) + wide(row_index)));
}

Text million_key(const Text& row_letter, Single column_number) {
  // The number text starts with a blank for a positive column; the key
  // keeps only the digits (and a "-" for a negative column).
  return concat(concat(row_letter, "-"), left_trim(number_text(column_number)));
}

}  // namespace nomen
