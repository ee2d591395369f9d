// The extended type's documented behaviour, on whichever type the build
// picked (the only exact check of the emulated type on a machine that has
// no native one to compare it with).
#include <gtest/gtest.h>

#include <vector>

#include <bit>
#include <cstdint>
#include <limits>

#include "numeric/extended.h"

namespace nomen {
namespace {

template <class F>
int error_of(F f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.number;
  }
  return 0;
}

std::uint32_t bits(Single s) { return std::bit_cast<std::uint32_t>(s); }

TEST(Extended, TruncationIsTowardZeroAndStaysExtended) {
  EXPECT_EQ(trunc(wide(2.7f)), wide(2.0f));
  EXPECT_EQ(trunc(wide(-2.7f)), wide(-2.0f));
  EXPECT_EQ(bits(store(trunc(wide(-0.5f)))), bits(-0.0f));  // keeps the sign of zero
  // 2 / 0.33333334 = 5.99999982...: truncated straight from the division it
  // is 5, while the quotient rounded to a Single would be 6.
  const Ext q = wide(2.0f) / wide(0.33333334f);
  EXPECT_EQ(trunc(q), wide(5.0f));
  EXPECT_EQ(store(q), 6.0f);
}

TEST(Extended, IntegerRoundingTiesToEvenAndRange) {
  struct Case {
    Single x;
    int r16;
    int error16;  // 0 when the result fits
    std::int64_t r32;
    int error32;
  };
  const Case cases[] = {
      {2.5f, 2, 0, 2, 0},
      {3.5f, 4, 0, 4, 0},
      {-2.5f, -2, 0, -2, 0},
      {-0.5f, 0, 0, 0, 0},
      {32767.4f, 32767, 0, 32767, 0},
      {32767.5f, 0, 6, 32768, 0},  // rounds to 32768: out of 16 bits
      {-32768.5f, -32768, 0, -32768, 0},
      {-32769.0f, 0, 6, -32769, 0},
      {2147483520.0f, 0, 6, 2147483520, 0},  // the largest Single below 2^31
      {2147483648.0f, 0, 6, 0, 6},           // 2^31
      {-2147483648.0f, 0, 6, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    std::int16_t r16 = 0;
    std::int32_t r32 = 0;
    EXPECT_EQ(error_of([&] { r16 = round16(wide(c.x)); }), c.error16) << c.x;
    EXPECT_EQ(error_of([&] { r32 = round32(wide(c.x)); }), c.error32) << c.x;
    if (c.error16 == 0) {
      EXPECT_EQ(r16, c.r16) << c.x;
    }
    if (c.error32 == 0) {
      EXPECT_EQ(r32, c.r32) << c.x;
    }
  }
  // 32767.5 exactly, as an extended quotient: halfway, to the even 32768.
  EXPECT_EQ(error_of([] { (void)round16(wide(65535.0f) / wide(2.0f)); }), 6);
  EXPECT_EQ(round16(wide(65533.0f) / wide(2.0f)), 32766);  // 32766.5 -> 32766
}

TEST(Extended, ParityUsesTheRemainderWithTheDividendsSign) {
  EXPECT_FALSE(is_even(-3.0f));
  EXPECT_TRUE(is_even(-4.0f));
  EXPECT_TRUE(is_even(2.5f));   // rounds to 2
  EXPECT_FALSE(is_even(2.6f));  // rounds to 3
  EXPECT_TRUE(is_even(-0.0f));
  // The same as the remainder of round32 itself, halves, the 32-bit limits
  // and beyond included.
  std::vector<Single> values;
  for (int k = -2000; k <= 2000; ++k) values.push_back(static_cast<Single>(k) / 4.0f);
  for (Single big : {0x1p23f, 0x1p24f, 0x1p31f, 0x1p32f, 0x1p52f, 0x1p53f, 3e38f}) {
    for (Single v : {big, std::nextafter(big, 0.0f), std::nextafter(big, 3.4e38f)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (Single v : values) {
    bool parity = false;
    const int error = error_of([&] { parity = is_even(v); });
    bool rounded = false;
    EXPECT_EQ(error, error_of([&] { rounded = round32(wide(v)) % 2 == 0; })) << v;
    EXPECT_EQ(parity, rounded) << v;
  }
}

TEST(Extended, StoringRoundsToNearestEvenWithSubnormalsAndOverflow) {
  const Single max = std::numeric_limits<Single>::max();
  const Single smallest = std::numeric_limits<Single>::denorm_min();  // 2^-149
  EXPECT_EQ(error_of([&] { (void)store(wide(max) * wide(2.0f)); }), 6);
  EXPECT_EQ(error_of([&] { (void)store(wide(-max) - wide(max)); }), 6);
  // max + 2^103 is half a unit above max: ties to even, which is 2^128.
  EXPECT_EQ(error_of([&] { (void)store(wide(max) + wide(0x1p103f)); }), 6);
  // Just below that half (exact: 48 significant bits) it is still max.
  EXPECT_EQ(store(wide(max) + wide(0x1p103f) - wide(0x1p80f)), max);
  // Below the normal range: subnormal Singles, ties to even, then 0.
  EXPECT_EQ(store(wide(0x1p-100f) * wide(0x1p-49f)), smallest);
  EXPECT_EQ(store(wide(smallest) * wide(1.5f)), 2 * smallest);   // 1.5 units -> 2
  EXPECT_EQ(store(wide(smallest) * wide(2.5f)), 2 * smallest);   // 2.5 units -> 2
  EXPECT_EQ(store(wide(smallest) / wide(2.0f)), 0.0f);           // half a unit -> 0
  EXPECT_EQ(bits(store(wide(-smallest) / wide(3.0f))), bits(-0.0f));
  EXPECT_EQ(store(wide(smallest) * wide(0.5000001f)), smallest);  // just above half
  // Widening is exact and storing it back gives the same Single.
  for (const Single s : {smallest, 0x1.fffffcp-127f, 1.3333334f, -110.82f, max}) {
    EXPECT_EQ(bits(store(wide(s))), bits(s));
  }
}

TEST(Extended, IntermediatesKeepTheExtendedPrecision) {
  // (1 + 2^-40) - 1 is 2^-40 in the extended format, 0 had the sum been
  // rounded to a Single.
  EXPECT_EQ(store((wide(1.0f) + wide(0x1p-40f)) - wide(1.0f)), 0x1p-40f);
  // ... and 2^-64 is below half a unit at 1: 1 + 2^-64 = 1 exactly
  // (ties to even), while 1 + 2^-63 is the next value above 1.
  EXPECT_EQ((wide(1.0f) + wide(0x1p-64f)) - wide(1.0f), wide(0.0f));
  EXPECT_EQ(store((wide(1.0f) + wide(0x1p-63f)) - wide(1.0f)), 0x1p-63f);
}

TEST(Extended, DivisionFaults) {
  EXPECT_EQ(error_of([] { (void)(wide(1.0f) / wide(0.0f)); }), 11);    // Division by zero
  EXPECT_EQ(error_of([] { (void)(wide(-5.0f) / wide(-0.0f)); }), 11);
  EXPECT_EQ(error_of([] { (void)(wide(0.0f) / wide(0.0f)); }), 6);     // Overflow
  EXPECT_EQ(error_of([] { (void)(wide(-0.0f) / wide(0.0f)); }), 6);
}

TEST(Extended, ComparisonsAreExactAndMinusZeroEqualsZero) {
  EXPECT_EQ(wide(-0.0f), wide(0.0f));
  EXPECT_FALSE(wide(-0.0f) < wide(0.0f));
  EXPECT_LT(wide(1.0f), wide(1.0f) + wide(0x1p-63f));
  EXPECT_GT(wide(-1.0f), wide(-1.0f) - wide(0x1p-63f));
  EXPECT_LT(wide(-1e30f), wide(1e-30f));
}

}  // namespace
}  // namespace nomen
