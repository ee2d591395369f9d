// The emulated extended type: the 80-bit format in integer arithmetic.
//
// SoftExt holds the 80 bits of an extended value and does each operation
// exactly, then rounds once, to nearest with ties to even, as the x87 unit
// does with its full 64-bit precision: gradual underflow to subnormals,
// infinity on overflow, and the x87 rules for NaNs (an invalid operation
// gives the negative quiet "indefinite" NaN; a NaN operand passes through,
// made quiet; of two NaNs the one with the larger significand wins). It is
// the extended type on machines whose long double is not that format, and
// everywhere with NOMEN_SOFT_EXTENDED=ON. It needs no floating-point unit
// and no rounding mode.
//
// The operations declared inline handle the common case, finite normal
// operands, in code compiled into each caller (soft_ext_inline.h, included
// at the end) and leave the rest to soft_ext.cpp.
#pragma once

#include <compare>
#include <cstdint>

#include "numeric/ext_bits.h"
#include "numeric/run_error.h"

namespace nomen {

// An emulated extended intermediate.
class SoftExt {
 public:
  constexpr SoftExt() = default;
  // Widening is exact: every Single is an extended value. A NaN is made quiet.
  [[gnu::always_inline]] constexpr explicit SoftExt(Single s) : bits_(widen(s)) {}

  // The value's 80 bits, and the value with given bits.
  constexpr ExtBits bits() const { return bits_; }
  static constexpr SoftExt from_bits(ExtBits b) {
    SoftExt x;
    x.bits_ = b;
    return x;
  }

 private:
  // Always inline: the programs widen every variable they read.
  [[gnu::always_inline]] static constexpr ExtBits widen(Single s);
  ExtBits bits_;
};

inline SoftExt operator+(SoftExt a, SoftExt b);
inline SoftExt operator-(SoftExt a, SoftExt b);
inline SoftExt operator*(SoftExt a, SoftExt b);
// A non-zero value divided by zero is "Division by zero"; zero divided by
// zero is an invalid operation, "Overflow".
inline SoftExt operator/(SoftExt a, SoftExt b);
// -0 equals 0; a NaN equals nothing and is unordered.
inline bool operator==(SoftExt a, SoftExt b);
inline std::partial_ordering operator<=>(SoftExt a, SoftExt b);

// Rounds to Single (to nearest, ties to even). A result too large for a
// Single is "Overflow"; one below the normal range becomes a subnormal or 0.
inline Single store(SoftExt x);
// Drops the fraction toward zero; stays extended.
inline SoftExt trunc(SoftExt x);
// Integer rounding, ties to even; out of range (or not a number) is "Overflow".
std::int16_t round16(SoftExt x);
std::int32_t round32(SoftExt x);
// Cosine in radians.
SoftExt cos(SoftExt x);

constexpr ExtBits SoftExt::widen(Single s) {
  const auto u = std::bit_cast<std::uint32_t>(s);
  const auto sign = static_cast<std::uint16_t>((u >> 16) & 0x8000);
  const std::uint32_t field = (u >> 23) & 0xFF;
  const std::uint64_t fraction = u & 0x7FFFFF;
  // The common case first: a normal Single, rebiased.
  if (field - 1 < 0xFE) {
    return {static_cast<std::uint16_t>(sign | (field + (ext::kBias - 127))),
            ext::kIntegerBit | (fraction << 40)};
  }
  if (field == 0xFF) {
    if (fraction == 0) return ext::infinity(sign != 0);
    return {static_cast<std::uint16_t>(sign | ext::kMaxExponent),
            ext::kIntegerBit | ext::kQuietBit | (fraction << 40)};
  }
  if (fraction == 0) return ext::zero(sign != 0);
  // A subnormal Single: fraction * 2^-149, normalized.
  const int lz = std::countl_zero(fraction);  // 41..63
  return {static_cast<std::uint16_t>(sign | (-149 + 63 - lz + ext::kBias)), fraction << lz};
}

}  // namespace nomen

// The inline fast paths of +, -, *, /, the comparisons, store and trunc.
#include "numeric/soft/soft_ext_inline.h"
