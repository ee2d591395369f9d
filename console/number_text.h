// Number text: the text form of a Single.
//
// A blank or "-", then at most 7 significant digits rounded half up at the
// 8th, no "0" before a leading point, and the exponent form when the number
// needs more than 7 digits before or after the point:
//
//     55.5       -> " 55.5"        0.1        -> " .1"
//     -3.25      -> "-3.25"        -0         -> " 0"
//     1234567.5  -> " 1234568"     12345678   -> " 1.234568E+07"
//     0.0001234  -> " .0001234"    0.00012345 -> " 1.2345E-04"
//     0.00000001 -> " 1E-08"       3.4028235E+38 -> " 3.402823E+38"
#pragma once

#include "console/text.h"
#include "numeric/extended.h"

namespace nomen {

// The number text of v, at most 13 characters.
Text number_text(Single v);

}  // namespace nomen
