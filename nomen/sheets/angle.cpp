// Exact angles: rationals of units of 1/7200 degree, read from decimal and
// degrees-minutes-seconds text and from doubles without rounding, and
// written back as exact DMS or correctly rounded decimal degrees.
//
// Numerators and denominators are 128-bit. Denominators stay below 2^100
// and magnitudes below 2^26 units, so every numerator fits in 126 bits;
// comparisons multiply crosswise into 256 bits.
#include <array>
#include <bit>
#include <cmath>

#include "nomen/sheets.h"
#include "sheets/exact.h"
#include "sheets/text.h"

namespace nomen::sheets {
namespace {

constexpr Int128 kMaxDen = Int128{1} << 100;
constexpr Int128 kMaxUnits = Int128{1} << 26;  // about 9,300 degrees

Int128 gcd(Int128 a, Int128 b) {
  U128 x = magnitude(a), y = magnitude(b);
  while (y != 0) {
    const U128 t = x % y;
    x = y;
    y = t;
  }
  return Int128(x);
}

// a * b as a 256-bit number {high, low}.
struct U256 {
  U128 hi, lo;
  friend auto operator<=>(const U256&, const U256&) = default;
};

U256 multiply(U128 a, U128 b) {
  const U128 mask = ~std::uint64_t{0};
  const U128 a0 = a & mask, a1 = a >> 64, b0 = b & mask, b1 = b >> 64;
  const U128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const U128 middle = (p00 >> 64) + (p01 & mask) + (p10 & mask);
  return {p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64), (middle << 64) | (p00 & mask)};
}

}  // namespace

Angle Angle::from_units(std::int64_t units) {
  // A whole number of units is in lowest terms already: no gcd, no
  // division (every outline's corners are made so).
  if (units > -kMaxUnits && units < kMaxUnits) return AngleAccess::of_parts(units, 1);
  return from_ratio(units, 1);
}

Angle Angle::from_ratio(std::int64_t num, std::int64_t den) { return AngleAccess::from_ratio(num, den); }

Angle Angle::from_decimal(std::int64_t digits, int decimals) { return AngleAccess::from_decimal(digits, decimals); }

Angle AngleAccess::from_ratio(Int128 num, Int128 den) {
  if (den <= 0) throw Error("an angle's denominator must be positive");
  const Int128 g = gcd(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  if (magnitude(num) / U128(den) >= U128(kMaxUnits)) throw Error("an angle beyond 9000 degrees");
  return of_parts(num, den);
}

Angle AngleAccess::from_decimal(Int128 digits, int decimals) {
  if (decimals < 0 || decimals > 18) throw Error("decimal places are 0..18");
  std::int64_t ten = 1;
  for (int k = 0; k < decimals; ++k) ten *= 10;
  const U128 m = magnitude(digits);
  if (m >> 64 != 0) return from_ratio(digits * Angle::kUnitsPerDegree, ten);
  if (m == 0) return Angle();
  // 7200 d / 10^n = 9 q 2^(5 + v2 - n) 5^(2 + v5 - n), with d = q 2^v2 5^v5
  // and q coprime to 10 (v5 counted up to n only): the powers of 2 and 5
  // go to whichever side keeps them, so the ratio is in lowest terms.
  const std::uint64_t d = static_cast<std::uint64_t>(m);
  const int v2 = std::countr_zero(d);
  std::uint64_t q = d >> v2;
  int v5 = 0;
  while (v5 < decimals && q % 5 == 0) {
    q /= 5;
    ++v5;
  }
  const int e2 = 5 + v2 - decimals, e5 = 2 + v5 - decimals;  // e5 from -16 to 2
  static constexpr auto kFives = [] {
    std::array<std::uint64_t, 19> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 5;
    return p;
  }();
  U128 num = U128(q) * 9, den = 1;
  if (e5 >= 0) {
    num *= kFives[static_cast<std::size_t>(e5)];
  } else {
    den = kFives[static_cast<std::size_t>(-e5)];
  }
  if (e2 >= 0) {
    num <<= e2;
  } else {
    den <<= -e2;
  }
  if (num >= den * U128(kMaxUnits)) throw Error("an angle beyond 9000 degrees");
  return of_parts(digits < 0 ? -Int128(num) : Int128(num), Int128(den));
}

Angle Angle::from_degrees(double degrees) {
  if (!std::isfinite(degrees) || std::fabs(degrees) > 9000) {
    throw Error("not an angle: " + decimal_of_double(degrees));
  }
  if (degrees == 0) return Angle();
  // degrees = mantissa * 2^exponent with an odd mantissa of at most 53
  // bits; 7200 = 225 * 2^5.
  int exponent = 0;
  const double fraction = std::frexp(degrees, &exponent);
  std::int64_t mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  const int zeros = std::countr_zero(static_cast<std::uint64_t>(mantissa < 0 ? -mantissa : mantissa));
  mantissa >>= zeros;
  exponent += zeros + 5;
  const Int128 num = Int128{mantissa} * 225;
  if (exponent >= 0) return AngleAccess::of_parts(num << exponent, 1);
  if (exponent >= -100) return AngleAccess::of_parts(num, Int128{1} << -exponent);
  {
    // Within 2^-40 unit of zero: a multiple of 2^-100 unit of the same
    // sign, so that every comparison with a border and with zero, and so
    // every sheet, stays as it is for the exact value.
    const int shift = -exponent - 100;
    Int128 rounded = shift >= 127 ? 0 : num / (Int128{1} << shift);
    if (rounded == 0) rounded = num < 0 ? -1 : 1;
    const Int128 g = gcd(rounded, kMaxDen);
    return AngleAccess::of_parts(rounded / g, kMaxDen / g);
  }
}

std::int64_t Angle::floor_units() const {
  const auto [num, den] = AngleAccess::parts(*this);
  if (den == 1) return static_cast<std::int64_t>(num);
  // Decimal input gives small ratios: a 64-bit division where both fit.
  constexpr Int128 k64 = Int128{1} << 62;
  if (num < k64 && num > -k64 && den < k64) {
    return floor_div(static_cast<std::int64_t>(num), static_cast<std::int64_t>(den));
  }
  return static_cast<std::int64_t>(floor_div(num, den));
}

bool Angle::on_grid() const { return den_lo_ == 1 && den_hi_ == 0; }

double Angle::degrees() const {
  const auto [num, den] = AngleAccess::parts(*this);
  if (num == 0) return 0;
  const bool negative = num < 0;
  const U128 d = U128(den) * U128(kUnitsPerDegree);
  const U128 n = magnitude(num);
  // Both below 2^53, numerator and denominator are exact doubles, and one
  // division of doubles is correctly rounded: the common case of decimal
  // input.
  constexpr U128 kExact = U128{1} << 53;
  if (n < kExact && d < kExact) {
    const double v = static_cast<double>(static_cast<std::uint64_t>(n)) /
                     static_cast<double>(static_cast<std::uint64_t>(d));
    return negative ? -v : v;
  }
  // Else the quotient num / (7200 den) bit by bit, 55 significant bits and
  // a sticky bit, then rounded to the nearest double, ties to even.
  U128 q = n / d, r = n % d;
  int exponent = 0;  // value = q * 2^exponent (+ what remains in r)
  while (q < (U128{1} << 55)) {
    r <<= 1;
    q <<= 1;
    if (r >= d) {
      q |= 1;
      r -= d;
    }
    --exponent;
  }
  while (q >= (U128{1} << 56)) {
    r |= q & 1;  // sticky
    q >>= 1;
    ++exponent;
  }
  // q holds 56 bits: the 53 of the result and three below them.
  const bool sticky = r != 0;
  std::uint64_t kept = static_cast<std::uint64_t>(q >> 3);
  const unsigned rest = static_cast<unsigned>(q & 7);
  if (rest > 4 || (rest == 4 && (sticky || (kept & 1)))) ++kept;
  const double v = std::ldexp(static_cast<double>(kept), exponent + 3);
  return negative ? -v : v;
}

bool operator==(const Angle& a, const Angle& b) {
  return a.num_lo_ == b.num_lo_ && a.num_hi_ == b.num_hi_ && a.den_lo_ == b.den_lo_ && a.den_hi_ == b.den_hi_;
}

std::strong_ordering operator<=>(const Angle& a, const Angle& b) {
  const AngleParts x = AngleAccess::parts(a), y = AngleAccess::parts(b);
  if (x.den == y.den) return x.num <=> y.num;
  const bool neg_a = x.num < 0, neg_b = y.num < 0;
  if (neg_a != neg_b) return neg_a ? std::strong_ordering::less : std::strong_ordering::greater;
  const U256 left = multiply(magnitude(x.num), U128(y.den));
  const U256 right = multiply(magnitude(y.num), U128(x.den));
  return neg_a ? right <=> left : left <=> right;
}

}  // namespace nomen::sheets
