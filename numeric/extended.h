// Single and extended arithmetic.
//
// Every variable and constant of the programs is a Single (IEEE binary32).
// Inside one arithmetic step the Single operands are widened exactly to the
// extended format (64-bit significand, 15-bit exponent, round to nearest with
// ties to even) and every intermediate result is held at that precision. The
// result is rounded to Single once, when it is stored:
//
//     lat = store(wide(shm) / wide(k60) + wide(shg));
//
// Nothing here lets a NaN or an infinity reach a variable: a division by zero
// and a result too large for a Single raise run-time errors instead.
#pragma once

#include <cfloat>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

#include "numeric/run_error.h"

namespace nomen {

using Single = float;
static_assert(std::numeric_limits<Single>::is_iec559 && sizeof(Single) == 4,
              "Single must be IEEE binary32");
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the native extended type needs long double to be the 80-bit "
              "x87 format (64-bit significand, 15-bit exponent)");

// An extended intermediate. Only the operations the programs use exist:
// widening a Single, + - * /, comparison, truncation, integer rounding,
// cosine, and storing back to a Single.
class Ext {
 public:
  constexpr Ext() = default;
  // Widening is exact: every Single is an extended value.
  constexpr explicit Ext(Single s) : v_(s) {}

  friend Ext operator+(Ext a, Ext b) { return Ext(a.v_ + b.v_, 0); }
  friend Ext operator-(Ext a, Ext b) { return Ext(a.v_ - b.v_, 0); }
  friend Ext operator*(Ext a, Ext b) { return Ext(a.v_ * b.v_, 0); }
  // A non-zero value divided by zero is "Division by zero"; zero divided by
  // zero is an invalid operation, "Overflow".
  friend Ext operator/(Ext a, Ext b) {
    if (b.v_ == 0) {
      throw RunError(a.v_ == 0 ? Err::Overflow : Err::DivisionByZero);
    }
    return Ext(a.v_ / b.v_, 0);
  }
  friend bool operator==(Ext a, Ext b) { return a.v_ == b.v_; }
  friend std::partial_ordering operator<=>(Ext a, Ext b) { return a.v_ <=> b.v_; }

  // The value as the platform's long double (tests and the cosine only).
  constexpr long double native() const { return v_; }
  static constexpr Ext from_native(long double v) { return Ext(v, 0); }

 private:
  constexpr Ext(long double v, int) : v_(v) {}
  long double v_ = 0;
};

// Widens a Single exactly.
constexpr Ext wide(Single s) { return Ext(s); }

// Rounds to Single (to nearest, ties to even). A result too large for a
// Single is "Overflow"; one below the normal range becomes a subnormal or 0.
inline Single store(Ext x) {
  const Single s = static_cast<Single>(x.native());
  if (std::isinf(s) || std::isnan(s)) throw RunError(Err::Overflow);
  return s;
}

// Drops the fraction toward zero (2.7 -> 2, -2.7 -> -2); stays extended.
inline Ext trunc(Ext x) { return Ext::from_native(::truncl(x.native())); }

namespace detail {
// Rounds to a whole number, ties to even, and checks it against [lo, hi].
inline long long round_checked(Ext x, long long lo, long long hi) {
  const long double r = ::nearbyintl(x.native());  // default mode: ties to even
  if (!(r >= static_cast<long double>(lo) && r <= static_cast<long double>(hi))) {
    throw RunError(Err::Overflow);
  }
  return static_cast<long long>(r);
}
}  // namespace detail

// Integer rounding to 16 bits: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2; outside
// -32768..32767 is "Overflow".
inline std::int16_t round16(Ext x) {
  return static_cast<std::int16_t>(detail::round_checked(x, INT16_MIN, INT16_MAX));
}

// Integer rounding to 32 bits, as round16 but over the 32-bit range.
inline std::int32_t round32(Ext x) {
  return static_cast<std::int32_t>(detail::round_checked(x, INT32_MIN, INT32_MAX));
}

// Parity test: 32-bit rounding, then the remainder of a division by 2 with
// the sign of the dividend (-3 gives -1) compared with 0.
inline bool is_even(Single s) { return round32(wide(s)) % 2 == 0; }

// Cosine of an extended argument in radians.
Ext cos(Ext x);

// Puts the arithmetic into its start state: round to nearest, and on x87 the
// full 64-bit significand for every intermediate.
void arithmetic_start();

}  // namespace nomen
