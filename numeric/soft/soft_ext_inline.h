// The fast paths of SoftExt's common operations, inline so that they are
// compiled into the statements that use them. Included at the end of
// soft_ext.h; nothing else includes it.
//
// Nearly every operand the programs meet is a finite normal value, so each
// operation first tests for two of them and then works on the bits
// directly: no classification, no NaN rules, and the rounding of a result
// that is known to be normal, in two 64-bit words. Everything else (zeros,
// subnormals, infinities, NaNs, the refused encodings, results below the
// normal range) goes to the general code in soft_ext.cpp, which handles
// every input and is kept out of line so that the inline part stays small.
// The operators are marked always_inline because the compiler, left to
// itself, keeps them as calls, and a call with its saved registers costs
// about as much as the work of a fast path.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <utility>

namespace nomen {
namespace soft {

// The general operations, for any operands (soft_ext.cpp).
SoftExt add_general(SoftExt x, SoftExt y, bool subtract);
SoftExt multiply_general(SoftExt x, SoftExt y);
SoftExt divide_general(SoftExt x, SoftExt y);
bool equal_general(SoftExt x, SoftExt y);
std::partial_ordering compare_general(SoftExt x, SoftExt y);
Single store_general(SoftExt x);
SoftExt trunc_general(SoftExt x);
// The rounding of any non-zero hi * 2^64 + lo times 2^e (ext::round_pack):
// for a difference that cancels more than one place or falls below the
// normal range.
ExtBits round_pack_128(bool negative, std::uint64_t hi, std::uint64_t lo, int e);

constexpr bool sign_of(ExtBits b) { return (b.sign_exponent & 0x8000) != 0; }
constexpr int exponent_of(ExtBits b) { return b.sign_exponent & ext::kMaxExponent; }

// Whether a and b are both finite normal values: exponent fields 1..0x7FFE
// with the integer bit set.
constexpr bool both_normal(ExtBits a, ExtBits b) {
  const unsigned ea = (a.sign_exponent & ext::kMaxExponent) - 1u;
  const unsigned eb = (b.sign_exponent & ext::kMaxExponent) - 1u;
  return ea < ext::kMaxExponent - 1u && eb < ext::kMaxExponent - 1u &&
         (a.significand & b.significand & ext::kIntegerBit) != 0;
}

constexpr bool is_normal(ExtBits b) { return both_normal(b, b); }

// Whether a + b and a - b can take add_normal: two normal operands whose
// exponent fields are at most 63 apart.
constexpr bool addable(ExtBits a, ExtBits b) {
  return both_normal(a, b) &&
         static_cast<unsigned>(exponent_of(a) - exponent_of(b) + 63) <= 126;
}

// The bits of a normal result: sig (integer bit set) with the biased
// exponent `biased` (at least 1), rounded up by one unit when `round_up`.
// A carry out of the significand (sig all ones) leaves 0, which becomes the
// integer bit of the next binade; from the top exponent on the result is an
// infinity. The same as ext::pack_normal, without the branch on the carry.
constexpr ExtBits pack_normal(bool negative, std::uint64_t sig, int biased, bool round_up) {
  const std::uint64_t rounded = sig + (round_up ? 1 : 0);
  const bool carry = rounded < sig;
  biased += carry ? 1 : 0;
  if (biased >= ext::kMaxExponent) return ext::infinity(negative);
  return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased),
          rounded | (static_cast<std::uint64_t>(carry) << 63)};
}

// Rounds hi + lo / 2^64 to the nearest 64-bit significand, ties to even, for
// a normal result (hi has its top bit set, `biased` is at least 1). It
// rounds up when lo's top bit (one half) is set and anything else would
// make it more than half or an odd hi makes the tie go up: one test of
// the bits, where lo > 1/2 || (lo == 1/2 && odd) would be two.
constexpr ExtBits round_normal(bool negative, std::uint64_t hi, std::uint64_t lo, int biased) {
  const bool round_up = (lo >> 63) != 0 && ((lo << 1) | (hi & 1)) != 0;
  return pack_normal(negative, hi, biased, round_up);
}

// a + b for two normal operands whose exponent fields are at most 63 apart
// (b already negated for a subtraction). Then the exact sum fits in two
// words: the larger operand's significand as the upper one, the smaller
// one's shifted right by the difference across both. That sum is rounded
// once.
[[gnu::always_inline]] inline ExtBits add_normal(ExtBits a, ExtBits b) {
  // The operand with the larger exponent field first; its sign is the
  // result's unless the difference changes sign, which only equal fields
  // allow.
  if (exponent_of(a) < exponent_of(b)) std::swap(a, b);
  bool negative = sign_of(a);
  const int exp = exponent_of(a);
  const int d = exp - exponent_of(b);  // 0..63
  const std::uint64_t big = a.significand, small = b.significand;
  const std::uint64_t small_hi = small >> d;
  // The bits shifted out, 0 when d = 0; at most 63 of them, so bit 0 is 0.
  const std::uint64_t small_lo = (small << 1) << (63 - d);
  if (negative == sign_of(b)) {
    const std::uint64_t hi = big + small_hi;
    if (hi >= big) return round_normal(negative, hi, small_lo, exp);
    // Carried into the next binade: one bit more moves into the rest, and
    // the one that falls out of it is that 0.
    return round_normal(negative, (hi >> 1) | ext::kIntegerBit, (hi << 63) | (small_lo >> 1),
                        exp + 1);
  }
  if (d == 0) {
    // The same binade: the difference is exact in 64 bits.
    if (big == small) return ext::zero(false);  // x - x is +0 when rounding to nearest
    std::uint64_t diff = big - small;
    if (big < small) {
      diff = small - big;
      negative = !negative;
    }
    const int lz = std::countl_zero(diff);
    if (exp - lz <= 0) return round_pack_128(negative, 0, diff, exp - ext::kBias - 63);
    return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exp - lz)), diff << lz};
  }
  const std::uint64_t lo = 0 - small_lo;
  const std::uint64_t hi = big - small_hi - (small_lo != 0 ? 1 : 0);
  // For d > 1 the difference keeps its top bit or moves one place down;
  // only for d = 1 can it cancel further. exp is at least 2 here (the
  // smaller operand is normal too), so one place down is still normal.
  if ((hi >> 63) != 0) return round_normal(negative, hi, lo, exp);
  if ((hi >> 62) != 0) return round_normal(negative, (hi << 1) | (lo >> 63), lo << 1, exp - 1);
  return round_pack_128(negative, hi, lo, exp - ext::kBias - 127);
}

// b with its sign changed.
constexpr ExtBits negated(ExtBits b) {
  return {static_cast<std::uint16_t>(b.sign_exponent ^ 0x8000), b.significand};
}

}  // namespace soft

[[gnu::always_inline]] inline SoftExt operator+(SoftExt x, SoftExt y) {
  if (soft::addable(x.bits(), y.bits())) {
    return SoftExt::from_bits(soft::add_normal(x.bits(), y.bits()));
  }
  return soft::add_general(x, y, false);
}

[[gnu::always_inline]] inline SoftExt operator-(SoftExt x, SoftExt y) {
  if (soft::addable(x.bits(), y.bits())) {
    return SoftExt::from_bits(soft::add_normal(x.bits(), soft::negated(y.bits())));
  }
  return soft::add_general(x, y, true);
}

[[gnu::always_inline]] inline SoftExt operator*(SoftExt x, SoftExt y) {
  const ExtBits a = x.bits(), b = y.bits();
  if (soft::both_normal(a, b)) {
    // The product of two normal significands is in [2^126, 2^128): when
    // its top bit is clear, all of it moves up one place.
    __extension__ typedef unsigned __int128 U128;
    const U128 p = U128{a.significand} * b.significand;
    const auto top = static_cast<unsigned>(p >> 127);
    const U128 m = p << (1 - top);
    const int biased =
        soft::exponent_of(a) + soft::exponent_of(b) - ext::kBias + static_cast<int>(top);
    if (biased > 0) {
      return SoftExt::from_bits(soft::round_normal(soft::sign_of(a) != soft::sign_of(b),
                                                   static_cast<std::uint64_t>(m >> 64),
                                                   static_cast<std::uint64_t>(m), biased));
    }
  }
  return soft::multiply_general(x, y);
}

[[gnu::always_inline]] inline SoftExt operator/(SoftExt x, SoftExt y) {
  const ExtBits a = x.bits(), b = y.bits();
  if (soft::both_normal(a, b)) {
    // The leading 64 quotient bits come from a.sig * 2^s / b.sig with
    // s = 63 or 64. For a normal result the remainder r of that one
    // division decides the rounding by itself: the rest of the quotient is
    // r / b.sig, above one half when 2r > b.sig and exactly one half when
    // 2r = b.sig. (Below the normal range the rounding point moves and the
    // general code divides once more.)
    const bool negative = soft::sign_of(a) != soft::sign_of(b);
    const std::uint64_t as = a.significand, bs = b.significand;
    int biased = soft::exponent_of(a) - soft::exponent_of(b) + ext::kBias;
    if (bs == ext::kIntegerBit) {
      // A power of two: the quotient is a's significand.
      if (biased > 0) return SoftExt::from_bits(soft::pack_normal(negative, as, biased, false));
    } else {
      const bool below = as < bs;  // then one quotient bit more is needed
      const ext::QuotientRemainder qr =
          below ? ext::divide(as, 0, bs) : ext::divide(as >> 1, as << 63, bs);
      biased -= below ? 1 : 0;
      if (biased > 0) {
        const std::uint64_t r = qr.remainder, rest = bs - r;  // r < bs
        return SoftExt::from_bits(soft::pack_normal(
            negative, qr.quotient, biased, r > rest || (r == rest && (qr.quotient & 1) != 0)));
      }
    }
  }
  return soft::divide_general(x, y);
}

[[gnu::always_inline]] inline bool operator==(SoftExt x, SoftExt y) {
  // Normal values are equal exactly when their bits are.
  if (soft::both_normal(x.bits(), y.bits())) return x.bits() == y.bits();
  return soft::equal_general(x, y);
}

[[gnu::always_inline]] inline std::partial_ordering operator<=>(SoftExt x, SoftExt y) {
  const ExtBits a = x.bits(), b = y.bits();
  if (soft::both_normal(a, b)) {
    // Normal values of one sign order as their exponent fields, then
    // significands (the other way round when negative).
    if (soft::sign_of(a) != soft::sign_of(b)) {
      return soft::sign_of(a) ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    const auto ea = static_cast<std::uint16_t>(a.sign_exponent & ext::kMaxExponent);
    const auto eb = static_cast<std::uint16_t>(b.sign_exponent & ext::kMaxExponent);
    const std::strong_ordering magnitude =
        ea != eb ? ea <=> eb : a.significand <=> b.significand;
    return soft::sign_of(a) ? 0 <=> magnitude : magnitude;
  }
  return soft::compare_general(x, y);
}

[[gnu::always_inline]] inline Single store(SoftExt x) {
  const ExtBits b = x.bits();
  const int top_biased = soft::exponent_of(b) - (ext::kBias - 126);
  if (static_cast<unsigned>(top_biased) < 254 && (b.significand & ext::kIntegerBit) != 0) {
    // A normal value in the normal Single range: 24 bits kept, 40 rounded
    // off (up when bit 39, the half, is set and anything below it or the
    // last kept bit is too). The biased exponent - 1 in the exponent field
    // plus the significand with its leading bit: one that rounded up to
    // 2^24 carries into the exponent by itself.
    const std::uint64_t sig = b.significand;
    const auto units = static_cast<std::uint32_t>(sig >> 40);
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 39;
    constexpr std::uint64_t kDecides = ((kHalf << 2) - 1) & ~kHalf;  // bits 0..38 and 40
    const bool round_up = (sig & kHalf) != 0 && (sig & kDecides) != 0;
    const std::uint32_t magnitude =
        (static_cast<std::uint32_t>(top_biased) << 23) + units + (round_up ? 1 : 0);
    if (magnitude >= 0x7F800000) throw RunError(Err::kOverflow);
    return std::bit_cast<Single>(magnitude | (soft::sign_of(b) ? 0x80000000u : 0u));
  }
  return soft::store_general(x);
}

[[gnu::always_inline]] inline SoftExt trunc(SoftExt x) {
  const ExtBits b = x.bits();
  if (soft::is_normal(b)) {
    // |x| = sig * 2^(field - bias - 63): the fraction is the low
    // 63 - (field - bias) bits, none from 2^63 up, all below 1.
    const int fraction_bits = ext::kBias + 63 - soft::exponent_of(b);
    if (fraction_bits <= 0) return x;
    if (fraction_bits > 63) return SoftExt::from_bits(ext::zero(soft::sign_of(b)));
    const std::uint64_t whole = b.significand & ~((std::uint64_t{1} << fraction_bits) - 1);
    return SoftExt::from_bits({b.sign_exponent, whole});
  }
  return soft::trunc_general(x);
}

}  // namespace nomen
