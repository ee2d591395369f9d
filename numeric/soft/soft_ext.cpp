// The emulated extended type's operations for any operands.
//
// Each operation unpacks its operands to sign, exponent and a normalized
// 64-bit significand, works out the exact result (or the exact result's
// leading 128 bits and whether anything non-zero follows), and rounds it
// once with ext::round_pack. The common case, two finite normal operands,
// is handled inline (soft_ext_inline.h) and comes here only for what it
// leaves: zeros, subnormals, infinities, NaNs, the refused encodings and
// results below the normal range.
#include "numeric/soft/soft_ext.h"

#include <optional>
#include <utility>

#include "numeric/cosine.h"

namespace nomen {

namespace {

using ext::U128;

enum class Kind { kZero, kFinite, kInfinite, kNaN, kUnsupported };

// An unpacked operand. For a finite value |x| = sig * 2^exp with sig in
// [2^63, 2^64), subnormals included.
struct Value {
  Kind kind = Kind::kZero;
  bool negative = false;
  int exp = 0;
  std::uint64_t sig = 0;
  ExtBits bits;
};

Value unpack(ExtBits b) {
  Value v;
  v.bits = b;
  v.negative = (b.sign_exponent & 0x8000) != 0;
  const int biased = b.sign_exponent & ext::kMaxExponent;
  v.sig = b.significand;
  const bool integer_bit = (v.sig & ext::kIntegerBit) != 0;
  if (biased == ext::kMaxExponent) {
    // Without the integer bit these are the pseudo-infinities and
    // pseudo-NaNs, which the x87 unit refuses as operands.
    if (!integer_bit) v.kind = Kind::kUnsupported;
    else v.kind = (v.sig << 1) == 0 ? Kind::kInfinite : Kind::kNaN;
    return v;
  }
  if (biased == 0) {
    if (v.sig == 0) return v;  // Kind::kZero
    v.kind = Kind::kFinite;
    const int lz = std::countl_zero(v.sig);
    v.sig <<= lz;
    v.exp = ext::kSubnormalScale - lz;
    return v;
  }
  v.kind = integer_bit ? Kind::kFinite : Kind::kUnsupported;  // an unnormal is refused too
  v.exp = biased - ext::kBias - 63;
  return v;
}

bool is_nan(const Value& v) { return v.kind == Kind::kNaN || v.kind == Kind::kUnsupported; }

ExtBits quiet(ExtBits b) {
  b.significand |= ext::kQuietBit;
  return b;
}

// The result of an operation with a NaN operand, as the x87 unit gives it:
// a refused operand makes the default NaN; a quiet NaN wins over a
// signaling one; of two of the same kind, the larger significand (on equal
// significands the positive one); a NaN comes out quiet.
std::optional<ExtBits> nan_result(const Value& a, const Value& b) {
  if (a.kind == Kind::kUnsupported || b.kind == Kind::kUnsupported) return ext::kDefaultNaN;
  const bool an = a.kind == Kind::kNaN, bn = b.kind == Kind::kNaN;
  if (an && bn) {
    const bool aq = (a.sig & ext::kQuietBit) != 0, bq = (b.sig & ext::kQuietBit) != 0;
    if (aq != bq) return quiet(aq ? a.bits : b.bits);
    if (a.sig != b.sig) return quiet(a.sig > b.sig ? a.bits : b.bits);
    return quiet(a.negative ? b.bits : a.bits);
  }
  if (an) return quiet(a.bits);
  if (bn) return quiet(b.bits);
  return std::nullopt;
}

// A finite value's bits again (exact: it has at most 64 significant bits).
ExtBits repack(bool negative, std::uint64_t sig, int exp) {
  return ext::round_pack(negative, sig, exp, false);
}

ExtBits add(const Value& a, Value b, bool subtract) {
  if (auto n = nan_result(a, b)) return *n;
  if (subtract) b.negative = !b.negative;
  if (a.kind == Kind::kInfinite) {
    if (b.kind == Kind::kInfinite && a.negative != b.negative) return ext::kDefaultNaN;
    return ext::infinity(a.negative);
  }
  if (b.kind == Kind::kInfinite) return ext::infinity(b.negative);
  if (a.kind == Kind::kZero && b.kind == Kind::kZero) return ext::zero(a.negative && b.negative);
  if (a.kind == Kind::kZero) return repack(b.negative, b.sig, b.exp);
  if (b.kind == Kind::kZero) return repack(a.negative, a.sig, a.exp);

  const bool a_larger = a.exp != b.exp ? a.exp > b.exp : a.sig >= b.sig;
  const Value& big = a_larger ? a : b;
  const Value& small = a_larger ? b : a;
  // Both significands 63 bits up in 128 bits; the smaller shifted right by
  // the exponent difference, every bit shifted out jammed into bit 0. That
  // keeps the rounding exact: the bits lost lie far below the rounding
  // point and the jammed bit keeps the sum off any halfway point.
  const U128 big_m = U128{big.sig} << 63;
  U128 small_m = U128{small.sig} << 63;
  const int d = big.exp - small.exp;
  if (d >= 127) {
    small_m = 1;
  } else if (d > 0) {
    const bool lost = (small_m & ((U128{1} << d) - 1)) != 0;
    small_m = (small_m >> d) | (lost ? 1 : 0);
  }
  if (big.negative == small.negative) {
    return ext::round_pack(big.negative, big_m + small_m, big.exp - 63, false);
  }
  const U128 diff = big_m - small_m;
  if (diff == 0) return ext::zero(false);  // x - x is +0 when rounding to nearest
  return ext::round_pack(big.negative, diff, big.exp - 63, false);
}

// The magnitude as one number that orders like the value: zero lowest,
// infinity highest.
U128 magnitude_key(const Value& v) {
  switch (v.kind) {
    case Kind::kZero: return 0;
    case Kind::kFinite: return (U128{static_cast<std::uint32_t>(v.exp + 20000)} << 64) | v.sig;
    default: return ~U128{0};
  }
}

// Rounds a finite value to a whole number, ties to even, and checks it
// against [lo, hi].
std::int64_t round_checked(SoftExt x, std::int64_t lo, std::int64_t hi) {
  const Value v = unpack(x.bits());
  if (v.kind == Kind::kZero) return 0;
  // Values from 2^63 up are far outside any range asked for.
  if (v.kind != Kind::kFinite || v.exp >= 0) throw RunError(Err::kOverflow);
  std::uint64_t whole = 0;
  if (v.exp >= -64) {
    const int shift = -v.exp;  // 1..64
    const U128 sig = v.sig;
    whole = static_cast<std::uint64_t>(sig >> shift);
    const U128 rest = sig & ((U128{1} << shift) - 1);
    const U128 half = U128{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }  // else below 1/2: rounds to 0
  const auto limit = static_cast<std::uint64_t>(v.negative ? -lo : hi);
  if (whole > limit) throw RunError(Err::kOverflow);
  return v.negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
}

bool is_zero(ExtBits b) { return soft::exponent_of(b) == 0 && b.significand == 0; }

}  // namespace

namespace soft {

// The operations for any operands, called by the inline fast paths
// (soft_ext_inline.h) for everything they leave.
[[gnu::noinline]] SoftExt add_general(SoftExt x, SoftExt y, bool subtract) {
  // A zero and a normal value (sums that start from 0) give the normal
  // value, negated when it is taken away.
  const ExtBits a = x.bits(), b = y.bits();
  if (is_zero(b) && soft::is_normal(a)) return x;
  if (is_zero(a) && soft::is_normal(b)) {
    return SoftExt::from_bits(
        {static_cast<std::uint16_t>(b.sign_exponent ^ (subtract ? 0x8000 : 0)), b.significand});
  }
  return SoftExt::from_bits(add(unpack(a), unpack(b), subtract));
}

[[gnu::noinline]] SoftExt multiply_general(SoftExt x, SoftExt y) {
  const Value a = unpack(x.bits()), b = unpack(y.bits());
  if (auto n = nan_result(a, b)) return SoftExt::from_bits(*n);
  const bool negative = a.negative != b.negative;
  if (a.kind == Kind::kInfinite || b.kind == Kind::kInfinite) {
    if (a.kind == Kind::kZero || b.kind == Kind::kZero) return SoftExt::from_bits(ext::kDefaultNaN);
    return SoftExt::from_bits(ext::infinity(negative));
  }
  if (a.kind == Kind::kZero || b.kind == Kind::kZero) return SoftExt::from_bits(ext::zero(negative));
  return SoftExt::from_bits(ext::round_pack(negative, U128{a.sig} * b.sig, a.exp + b.exp, false));
}

[[gnu::noinline]] SoftExt divide_general(SoftExt x, SoftExt y) {
  const Value a = unpack(x.bits()), b = unpack(y.bits());
  if (b.kind == Kind::kZero) throw RunError(a.kind == Kind::kZero ? Err::kOverflow : Err::kDivisionByZero);
  if (auto n = nan_result(a, b)) return SoftExt::from_bits(*n);
  const bool negative = a.negative != b.negative;
  if (a.kind == Kind::kInfinite) {
    return SoftExt::from_bits(b.kind == Kind::kInfinite ? ext::kDefaultNaN : ext::infinity(negative));
  }
  if (b.kind == Kind::kInfinite || a.kind == Kind::kZero) return SoftExt::from_bits(ext::zero(negative));
  // Long division in two 64-bit steps: a.sig * 2^s / b.sig gives the leading
  // 64 quotient bits (s chosen so that they are exactly 64), the remainder
  // the next 64, and what remains after that only tells whether the
  // quotient goes on.
  const int s = a.sig >= b.sig ? 63 : 64;
  const U128 n1 = U128{a.sig} << s;
  if (b.sig == ext::kIntegerBit) {
    // A divisor that is a power of two (4, 0.5, ...; its significand is
    // normalized): the division is a shift and leaves no remainder, n1
    // having 63 low zero bits at least.
    const U128 q1 = n1 >> 63;
    return SoftExt::from_bits(ext::round_pack(negative, q1 << 64, a.exp - b.exp - s - 64, false));
  }
  const auto [q1, r1] =
      ext::divide(static_cast<std::uint64_t>(n1 >> 64), static_cast<std::uint64_t>(n1), b.sig);
  const auto [q2, r2] = ext::divide(r1, 0, b.sig);
  return SoftExt::from_bits(
      ext::round_pack(negative, (U128{q1} << 64) | q2, a.exp - b.exp - s - 64, r2 != 0));
}

[[gnu::noinline]] ExtBits round_pack_128(bool negative, std::uint64_t hi, std::uint64_t lo, int e) {
  return ext::round_pack(negative, (U128{hi} << 64) | lo, e, false);
}

[[gnu::noinline]] bool equal_general(SoftExt x, SoftExt y) {
  const Value a = unpack(x.bits()), b = unpack(y.bits());
  if (is_nan(a) || is_nan(b)) return false;
  const U128 ka = magnitude_key(a), kb = magnitude_key(b);
  return ka == kb && (ka == 0 || a.negative == b.negative);
}

[[gnu::noinline]] std::partial_ordering compare_general(SoftExt x, SoftExt y) {
  const Value a = unpack(x.bits()), b = unpack(y.bits());
  if (is_nan(a) || is_nan(b)) return std::partial_ordering::unordered;
  const U128 ka = magnitude_key(a), kb = magnitude_key(b);
  if (ka == 0 && kb == 0) return std::partial_ordering::equivalent;
  if (a.negative != b.negative) {
    return a.negative ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  return a.negative ? kb <=> ka : ka <=> kb;
}

[[gnu::noinline]] Single store_general(SoftExt x) {
  const Value v = unpack(x.bits());
  if (v.kind == Kind::kZero) return v.negative ? -0.0f : 0.0f;
  if (v.kind != Kind::kFinite) throw RunError(Err::kOverflow);
  const int top = v.exp + 63;  // |x| in [2^top, 2^(top + 1))
  if (top > 127) throw RunError(Err::kOverflow);
  // A normal Single keeps 24 significant bits; below the normal range the
  // last bit is fixed at 2^-149.
  const bool normal = top >= -126;
  const int shift = normal ? 40 : -149 - v.exp;
  std::uint32_t units = 0;  // the rounded significand, in units of its last bit
  if (shift <= 64) {
    const U128 sig = v.sig;
    auto m = static_cast<std::uint32_t>(sig >> shift);
    const U128 rest = sig & ((U128{1} << shift) - 1);
    const U128 half = U128{1} << (shift - 1);
    if (rest > half || (rest == half && (m & 1) != 0)) ++m;
    units = m;
  }  // else below half the smallest subnormal: 0
  // Biased exponent - 1 in the exponent field plus the significand with its
  // leading bit: a significand that rounded up to 2^24 (or a subnormal to
  // 2^23) carries into the exponent by itself.
  const std::uint32_t magnitude =
      normal ? (static_cast<std::uint32_t>(top + 126) << 23) + units : units;
  if (magnitude >= 0x7F800000) throw RunError(Err::kOverflow);
  return std::bit_cast<Single>(magnitude | (v.negative ? 0x80000000u : 0u));
}

[[gnu::noinline]] SoftExt trunc_general(SoftExt x) {
  const Value v = unpack(x.bits());
  switch (v.kind) {
    case Kind::kNaN: return SoftExt::from_bits(quiet(v.bits));
    case Kind::kUnsupported: return SoftExt::from_bits(ext::kDefaultNaN);
    case Kind::kFinite: break;
    default: return x;  // zeros and infinities
  }
  if (v.exp >= 0) return x;                                 // already whole
  if (v.exp <= -64) return SoftExt::from_bits(ext::zero(v.negative));  // below 1
  const std::uint64_t whole = v.sig & ~((std::uint64_t{1} << -v.exp) - 1);
  return SoftExt::from_bits(repack(v.negative, whole, v.exp));
}

}  // namespace soft

std::int16_t round16(SoftExt x) {
  return static_cast<std::int16_t>(round_checked(x, INT16_MIN, INT16_MAX));
}

std::int32_t round32(SoftExt x) {
  return static_cast<std::int32_t>(round_checked(x, INT32_MIN, INT32_MAX));
}

SoftExt cos(SoftExt x) { return SoftExt::from_bits(ext::cos(x.bits())); }

}  // namespace nomen
