// The exact arithmetic of the library: 128-bit integers (an extension of
// the compilers, kept out of the installed header) with their magnitude,
// integer division that rounds down, and the library's own access to an
// angle's numerator and denominator.
#pragma once

#include <cstdint>

#include "nomen/sheets.h"

namespace nomen::sheets {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 U128;

// |v|, also for the most negative value.
constexpr U128 magnitude(Int128 v) { return v < 0 ? U128(0) - U128(v) : U128(v); }

// a / b rounded toward minus infinity, for b > 0 (C++ division truncates
// toward zero): grid rows south of the equator and angles west of
// Greenwich are negative.
template <typename T>
constexpr T floor_div(T a, T b) {
  const T q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// An angle's value in units: num / den, in lowest terms, den > 0.
struct AngleParts {
  Int128 num;
  Int128 den;
};

class AngleAccess {
 public:
  static AngleParts parts(const Angle& a) {
    return {join(a.num_lo_, a.num_hi_), join(a.den_lo_, a.den_hi_)};
  }
  // Exactly num / den units, den > 0, magnitude below 2^26 units, else
  // Error: Angle::from_ratio for the numerators that need 128 bits.
  static Angle from_ratio(Int128 num, Int128 den);
  // Exactly digits / 10^decimals degrees: Angle::from_decimal for more than
  // 18 digits.
  static Angle from_decimal(Int128 digits, int decimals);
  // An angle of a ratio already in lowest terms.
  static Angle of_parts(Int128 num, Int128 den) {
    Angle a;
    split(num, a.num_lo_, a.num_hi_);
    split(den, a.den_lo_, a.den_hi_);
    return a;
  }

 private:
  static Int128 join(std::uint64_t lo, std::int64_t hi) {
    return static_cast<Int128>((static_cast<U128>(static_cast<std::uint64_t>(hi)) << 64) | lo);
  }
  static void split(Int128 v, std::uint64_t& lo, std::int64_t& hi) {
    lo = static_cast<std::uint64_t>(static_cast<U128>(v));
    hi = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<U128>(v) >> 64));
  }
};

}  // namespace nomen::sheets
