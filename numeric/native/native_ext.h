// The native extended type: long double where it is the x87 80-bit format.
//
// Every operation is the machine's own long double operation, which rounds
// to the full 64-bit significand once the precision control is set to it
// (arithmetic_start). Only the cosine is not the machine's: it comes from
// numeric/cosine.h, the same on every machine.
#pragma once

#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <limits>

#include "numeric/ext_bits.h"
#include "numeric/run_error.h"

namespace nomen {

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384 &&
                  std::numeric_limits<long double>::min_exponent == -16381 &&
                  std::endian::native == std::endian::little,
              "the native extended type needs long double to be the 80-bit "
              "x87 format (64-bit significand, 15-bit exponent), little-endian");

// A native extended intermediate.
class NativeExt {
 public:
  constexpr NativeExt() = default;
  // Widening is exact: every Single is an extended value.
  constexpr explicit NativeExt(Single s) : v_(s) {}

  friend NativeExt operator+(NativeExt a, NativeExt b) { return NativeExt(a.v_ + b.v_, 0); }
  friend NativeExt operator-(NativeExt a, NativeExt b) { return NativeExt(a.v_ - b.v_, 0); }
  friend NativeExt operator*(NativeExt a, NativeExt b) { return NativeExt(a.v_ * b.v_, 0); }
  // A non-zero value divided by zero is "Division by zero"; zero divided by
  // zero is an invalid operation, "Overflow".
  friend NativeExt operator/(NativeExt a, NativeExt b) {
    if (b.v_ == 0) {
      throw RunError(a.v_ == 0 ? Err::kOverflow : Err::kDivisionByZero);
    }
    return NativeExt(a.v_ / b.v_, 0);
  }
  friend bool operator==(NativeExt a, NativeExt b) { return a.v_ == b.v_; }
  friend std::partial_ordering operator<=>(NativeExt a, NativeExt b) { return a.v_ <=> b.v_; }

  // The value as the platform's long double.
  constexpr long double native() const { return v_; }
  static constexpr NativeExt from_native(long double v) { return NativeExt(v, 0); }

  // The value's 80 bits, and the value with given bits.
  ExtBits bits() const {
    ExtBits b;
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v_, sizeof v_);
    std::memcpy(&b.significand, bytes, 8);
    std::memcpy(&b.sign_exponent, bytes + 8, 2);
    return b;
  }
  static NativeExt from_bits(ExtBits b) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &b.significand, 8);
    std::memcpy(bytes + 8, &b.sign_exponent, 2);
    long double v;
    std::memcpy(&v, bytes, sizeof v);
    return NativeExt(v, 0);
  }

 private:
  constexpr NativeExt(long double v, int) : v_(v) {}
  long double v_ = 0;
};

// Rounds to Single (to nearest, ties to even). A result too large for a
// Single is "Overflow"; one below the normal range becomes a subnormal or 0.
inline Single store(NativeExt x) {
  // From the midpoint between the largest Single and 2^128 on, a value
  // rounds to infinity: too large for a Single. Checked before the
  // conversion, which is undefined for a value out of range.
  constexpr long double kTooLarge = 0x1.ffffffp+127L;  // 2^128 - 2^103
  const long double v = x.native();
  if (!(std::fabs(v) < kTooLarge)) throw RunError(Err::kOverflow);
  return static_cast<Single>(v);
}

// Drops the fraction toward zero (2.7 -> 2, -2.7 -> -2); stays extended.
[[gnu::always_inline]] inline NativeExt trunc(NativeExt x) {
  // Without a switch of the rounding mode: below 2^63 in size, adding and
  // taking away 2^63 rounds to a whole number (every whole number there is
  // exact), and one is taken off when that went up. From 2^63 on every
  // value is whole already; adding zero still quiets a NaN as the
  // processor's own rounding would.
  // The sign goes back on by a comparison (a zero is returned as it is,
  // keeping its sign): the processor's own sign test is slow.
  const long double v = x.native();
  const long double a = std::fabs(v);
  if (!(a < 0x1p63L)) return NativeExt::from_native(v + 0.0L);
  if (v == 0) return x;
  long double r = (a + 0x1p63L) - 0x1p63L;
  if (r > a) r -= 1.0L;
  return NativeExt::from_native(v < 0 ? -r : r);
}

namespace native_detail {
// Rounds to a whole number, ties to even, and checks it against [lo, hi].
inline long long round_checked(NativeExt x, long long lo, long long hi) {
  // As trunc() does, without the library's call (which saves and restores
  // the floating-point environment): below 2^63 in size, adding and taking
  // away 2^63 rounds to a whole number in the default mode, ties to even;
  // from 2^63 on every value is whole already.
  const long double v = x.native();
  const long double a = std::fabs(v);
  const long double r = a < 0x1p63L ? std::copysign((a + 0x1p63L) - 0x1p63L, v) : v;
  if (!(r >= static_cast<long double>(lo) && r <= static_cast<long double>(hi))) {
    throw RunError(Err::kOverflow);
  }
  return static_cast<long long>(r);
}
}  // namespace native_detail

// Integer rounding, ties to even; out of range (or not a number) is "Overflow".
inline std::int16_t round16(NativeExt x) {
  return static_cast<std::int16_t>(native_detail::round_checked(x, INT16_MIN, INT16_MAX));
}
inline std::int32_t round32(NativeExt x) {
  return static_cast<std::int32_t>(native_detail::round_checked(x, INT32_MIN, INT32_MAX));
}

// Cosine in radians.
NativeExt cos(NativeExt x);

}  // namespace nomen
