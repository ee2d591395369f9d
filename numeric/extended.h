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
//
// Ext is one of two types with the same operations, picked by the build
// (the include directory numeric/native or numeric/soft):
//   NativeExt (numeric/native/native_ext.h): long double, where it is the
//             x87 80-bit format;
//   SoftExt   (numeric/soft/soft_ext.h): the same format in integer
//             arithmetic, on every other machine or with NOMEN_SOFT_EXTENDED.
// Both give the same bits for every operation. Ext provides:
//   wide(s), Ext(s)     exact widening of a Single
//   + - * /             rounded once; x/0 is "Division by zero", 0/0 "Overflow"
//   == <=> < ...        exact; -0 equals 0
//   store(x)            to Single, ties to even; too large is "Overflow"
//   trunc(x)            toward zero: 2.7 -> 2, -2.7 -> -2; stays extended
//   round16/round32(x)  ties to even: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2;
//                       out of range is "Overflow"
//   cos(x)              radians, within half an ulp and a hair
//   x.bits(), Ext::from_bits(b)   the 80 bits (numeric/ext_bits.h)
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "extended_impl.h"  // from the directory the build picks
#include "numeric/ext_bits.h"
#include "numeric/run_error.h"

namespace nomen {

// Widens a Single exactly.
constexpr Ext wide(Single s) { return Ext(s); }

// Parity test: 32-bit rounding, then the remainder of a division by 2 with
// the sign of the dividend (-3 gives -1) compared with 0. The rounding is
// round32 of the widened Single, done in double arithmetic, where a Single
// is exact too: below 2^52 in size, adding and taking away 2^52 rounds to a
// whole number, ties to even (from 2^52 on every value is whole already).
static_assert(FLT_EVAL_METHOD == 0, "double expressions must be evaluated in double");
inline bool is_even(Single s) {
  const double a = std::fabs(static_cast<double>(s));
  const double r = a < 0x1p52 ? (a + 0x1p52) - 0x1p52 : a;
  // 32-bit range: up to 2^31 - 1 above zero, down to -2^31 below it.
  if (!(r <= (s < 0 ? 0x1p31 : 0x1p31 - 1))) throw RunError(Err::kOverflow);
  return static_cast<std::int64_t>(r) % 2 == 0;
}

// Puts the arithmetic into its start state: round to nearest, and on x87 the
// full 64-bit significand for every intermediate.
void arithmetic_start();

}  // namespace nomen
