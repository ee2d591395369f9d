// The cosine of an extended value, in integer arithmetic.
//
// Both extended types take their cosine from here, so it is the same bit for
// bit on every machine. The argument is reduced modulo pi/2 with a 2/pi
// table long enough for the whole exponent range, and the reduced argument
// and the series are carried in 128-bit fixed point, so the result is
// within a hair of half a unit in the last place (correctly rounded except
// within about 2^-55 units of a halfway point).
//
//     cos(0) -> 1;  cos(+-inf) -> the default NaN;  cos(NaN) -> the NaN, quiet
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "numeric/ext_bits.h"

namespace nomen::ext {

// Cosine of x in radians, rounded to the extended format.
ExtBits cos(ExtBits x);

// The constants of the reduction, for checking against an independent
// reference: the bits of 2/pi after the point, most significant first
// (2/pi = 0.a2f9836e...), and pi/2 * 2^127, truncated.
std::span<const std::uint64_t> two_over_pi_words();
U128 pi_over_2_q127();

}  // namespace nomen::ext
