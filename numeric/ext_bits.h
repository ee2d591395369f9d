// The Single type, the bit layout of an extended value, and the integer
// helpers that build one from an exact or nearly exact significand.
//
// ExtBits is the 80-bit format itself: a sign, a 15-bit biased exponent and
// a 64-bit significand whose integer bit is explicit. Both extended types can
// be read and made from it, which is how the cosine (integer arithmetic, the
// same on every machine) and the tests work on either of them.
//
//     1.0  -> {0x3FFF, 0x8000000000000000}
//     -2.5 -> {0xC000, 0xA000000000000000}
//     the smallest subnormal, 2^-16445 -> {0x0000, 0x0000000000000001}
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace nomen {

// The variables' type.
using Single = float;
static_assert(std::numeric_limits<Single>::is_iec559 && sizeof(Single) == 4,
              "Single must be IEEE binary32");

// One extended value as its 80 bits.
struct ExtBits {
  std::uint16_t sign_exponent = 0;  // sign in bit 15, biased exponent in bits 0..14
  std::uint64_t significand = 0;    // integer bit in bit 63
  friend constexpr bool operator==(ExtBits, ExtBits) = default;
};

// The bits as text, "3fff:8000000000000000", for messages.
inline std::string hex(ExtBits b) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04x:%016llx", b.sign_exponent,
                static_cast<unsigned long long>(b.significand));
  return buf;
}

namespace ext {

__extension__ typedef unsigned __int128 U128;

inline constexpr int kBias = 16383;
inline constexpr std::uint16_t kMaxExponent = 0x7FFF;       // infinities and NaNs
inline constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
// The exponent of the significand's last bit in a subnormal: 2^-16445.
inline constexpr int kSubnormalScale = 1 - kBias - 63;

// The NaN an invalid operation gives (the "indefinite"): negative, quiet,
// empty payload.
inline constexpr ExtBits kDefaultNaN{0xFFFF, 0xC000000000000000};

constexpr ExtBits infinity(bool negative) {
  return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | kMaxExponent), kIntegerBit};
}
constexpr ExtBits zero(bool negative) {
  return {static_cast<std::uint16_t>(negative ? 0x8000 : 0), 0};
}

constexpr int count_leading_zeros(U128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  return hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(static_cast<std::uint64_t>(v));
}

// The 256-bit product of two 128-bit numbers, as its upper and lower halves.
struct U256 {
  U128 hi, lo;
};
constexpr U256 multiply(U128 a, U128 b) {
  const U128 a0 = static_cast<std::uint64_t>(a), a1 = a >> 64;
  const U128 b0 = static_cast<std::uint64_t>(b), b1 = b >> 64;
  const U128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const U128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
  return {p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64),
          (mid << 64) | static_cast<std::uint64_t>(p00)};
}

// The quotient and remainder of (hi * 2^64 + lo) / d, for hi < d, so that
// the quotient fits in 64 bits.
struct QuotientRemainder {
  std::uint64_t quotient, remainder;
};
constexpr QuotientRemainder divide_portable(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) {
  const U128 n = (U128{hi} << 64) | lo;
  return {static_cast<std::uint64_t>(n / d), static_cast<std::uint64_t>(n % d)};
}
// The same in one instruction on x86-64, where the 128-bit division of the
// compiler is a library call that tests for the general case first.
inline QuotientRemainder divide(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) {
#if defined(__x86_64__)
  std::uint64_t q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
  return {q, r};
#else
  return divide_portable(hi, lo, d);
#endif
}

// The bits of a normal result: sig (integer bit set) with the biased
// exponent `biased` (at least 1), one unit added when `round_up`. A carry
// out of the significand goes to the next binade; from the top exponent on
// the result is an infinity.
constexpr ExtBits pack_normal(bool negative, std::uint64_t sig, int biased, bool round_up) {
  if (round_up && ++sig == 0) {
    sig = kIntegerBit;
    ++biased;
  }
  if (biased >= kMaxExponent) return infinity(negative);
  return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased), sig};
}

// Rounds hi + (lo + a fraction of one unit when `sticky`) / 2^64 to the
// nearest 64-bit significand, ties to even, for a normal result: hi has its
// top bit set and `biased` (the exponent of hi) is at least 1.
constexpr ExtBits round_normal(bool negative, std::uint64_t hi, std::uint64_t lo, int biased,
                               bool sticky) {
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  return pack_normal(negative, hi, biased, lo > kHalf || (lo == kHalf && (sticky || (hi & 1) != 0)));
}

// Rounds (m + a fraction of one unit when `sticky`) * 2^e to the extended
// format, to nearest with ties to even: a subnormal or zero below the normal
// range, an infinity above it. m must not be 0.
constexpr ExtBits round_pack(bool negative, U128 m, int e, bool sticky) {
  const int lz = count_leading_zeros(m);
  m <<= lz;
  e -= lz;
  // Now m is in [2^127, 2^128); its upper 64 bits are the significand, of
  // weight 2^(e + 64), so the biased exponent would be:
  int biased = e + 64 + 63 + kBias;
  if (biased > 0) {
    return round_normal(negative, static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m),
                        biased, sticky);
  }
  // Below the normal range: move the bits down to the fixed subnormal
  // scale; the exponent field 0 has the weight of field 1.
  const int shift = 1 - biased;
  if (shift >= 128) {
    sticky = true;
    m = 0;
  } else {
    sticky = sticky || (m & ((U128{1} << shift) - 1)) != 0;
    m >>= shift;
  }
  biased = 0;
  auto sig = static_cast<std::uint64_t>(m >> 64);
  const auto rest = static_cast<std::uint64_t>(m);
  const bool half = (rest >> 63) != 0;
  const bool above_half = (rest << 1) != 0 || sticky;
  if (half && (above_half || (sig & 1) != 0)) {
    if (++sig == 0) {  // carried out of the significand: next binade
      sig = kIntegerBit;
      ++biased;
    }
  }
  if (biased == 0 && (sig & kIntegerBit) != 0) biased = 1;  // rounded up to the smallest normal
  return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased), sig};
}

}  // namespace ext
}  // namespace nomen
