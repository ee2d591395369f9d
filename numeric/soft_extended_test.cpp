// The emulated extended type against the machine's, bit for bit.
//
// Where long double is the x87 format both types exist, and every operation
// of SoftExt must give exactly what NativeExt gives: the same 80 bits, the
// same Single, the same integer, the same ordering, or the same run-time
// error. Each test feeds one family of operands through every operation and
// prints how many results it compared; any difference fails it, with the
// operands in hex.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "numeric/extended.h"

#if NOMEN_HAVE_NATIVE_EXTENDED

#include "numeric/native/native_ext.h"
#include "numeric/soft/soft_ext.h"

namespace nomen {
namespace {

constexpr std::uint64_t kJ = std::uint64_t{1} << 63;  // the integer bit

// One operation's result in a form both types share: 80 bits, a Single's
// bits, an integer or an ordering, or the number of the run-time error.
struct Outcome {
  int error = 0;
  std::uint16_t high = 0;
  std::uint64_t low = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome of(ExtBits b) { return {0, b.sign_exponent, b.significand}; }
Outcome of_integer(std::int64_t v) { return {0, 0, static_cast<std::uint64_t>(v)}; }
Outcome of_single(Single s) { return {0, 0, std::bit_cast<std::uint32_t>(s)}; }
Outcome of_order(std::partial_ordering o) {
  return {0, 0, o == std::partial_ordering::less         ? 1u
                : o == std::partial_ordering::equivalent ? 2u
                : o == std::partial_ordering::greater    ? 3u
                                                         : 4u};
}

template <class F>
Outcome outcome(F f) {
  try {
    return f();
  } catch (const RunError& e) {
    return {e.number, 0, 0};
  }
}

std::string hex(const Outcome& o) {
  char buf[60];
  std::snprintf(buf, sizeof buf, "err %d %04x:%016llx", o.error, o.high,
                static_cast<unsigned long long>(o.low));
  return buf;
}

// A value with the given sign, |x| = m * 2^e, which must be exact in the
// extended format (built here without the code under test).
ExtBits exact(bool negative, std::uint64_t m, int e) {
  if (m == 0) return {static_cast<std::uint16_t>(negative ? 0x8000 : 0), 0};
  const int lz = std::countl_zero(m);
  m <<= lz;
  e -= lz;
  int biased = e + 63 + 16383;
  if (biased <= 0) {
    const int shift = 1 - biased;
    EXPECT_LT(shift, 64);
    EXPECT_EQ(m & ((std::uint64_t{1} << shift) - 1), 0u) << "not exact";
    m >>= shift;
    biased = 0;
  }
  EXPECT_LT(biased, 0x7FFF);
  return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased), m};
}

ExtBits bits_of(Single s) { return NativeExt(s).bits(); }

// The next extended value up or down in magnitude (finite, non-zero).
ExtBits step(ExtBits b, int ulps) {
  NativeExt x = NativeExt::from_bits(b);
  const long double dir = ulps > 0 ? 1e4000L : 0.0L;
  for (int i = 0; i < (ulps > 0 ? ulps : -ulps); ++i) {
    x = NativeExt::from_native(std::nextafterl(x.native(), x.native() < 0 ? -dir : dir));
  }
  return x.bits();
}

class SoftExtended : public ::testing::Test {
 protected:
  void TearDown() override {
    std::cout << "[ compared ] " << compared_ << " results, " << mismatches_ << " mismatches\n";
    RecordProperty("compared", std::to_string(compared_));
    RecordProperty("mismatches", std::to_string(mismatches_));
    EXPECT_EQ(mismatches_, 0);
  }

  void compare(const char* op, const std::string& operands, const Outcome& native,
               const Outcome& soft) {
    ++compared_;
    if (native == soft) return;
    if (++mismatches_ <= 20) {
      ADD_FAILURE() << op << " " << operands << ": native " << hex(native) << ", soft "
                    << hex(soft);
    }
  }

  // Every two-operand operation on a and b.
  void binary(ExtBits a, ExtBits b) {
    const NativeExt na = NativeExt::from_bits(a), nb = NativeExt::from_bits(b);
    const SoftExt sa = SoftExt::from_bits(a), sb = SoftExt::from_bits(b);
    const std::string operands = hex(a) + " " + hex(b);
    compare("+", operands, of((na + nb).bits()), of((sa + sb).bits()));
    compare("-", operands, of((na - nb).bits()), of((sa - sb).bits()));
    compare("*", operands, of((na * nb).bits()), of((sa * sb).bits()));
    compare("/", operands, outcome([&] { return of((na / nb).bits()); }),
            outcome([&] { return of((sa / sb).bits()); }));
    compare("==", operands, of_integer(na == nb), of_integer(sa == sb));
    compare("<=>", operands, of_order(na <=> nb), of_order(sa <=> sb));
  }

  // Every one-operand operation on x (the cosine only when asked: it is the
  // same code in both, so this only checks the way in and out).
  void unary(ExtBits x, bool with_cos = false) {
    const NativeExt n = NativeExt::from_bits(x);
    const SoftExt s = SoftExt::from_bits(x);
    const std::string operand = hex(x);
    compare("trunc", operand, of(trunc(n).bits()), of(trunc(s).bits()));
    compare("round16", operand, outcome([&] { return of_integer(round16(n)); }),
            outcome([&] { return of_integer(round16(s)); }));
    compare("round32", operand, outcome([&] { return of_integer(round32(n)); }),
            outcome([&] { return of_integer(round32(s)); }));
    compare("store", operand, outcome([&] { return of_single(store(n)); }),
            outcome([&] { return of_single(store(s)); }));
    if (with_cos) compare("cos", operand, of(cos(n).bits()), of(cos(s).bits()));
  }

  // Widening, then everything on the widened value and on its results.
  void single(Single v) {
    compare("wide", hex(bits_of(v)), of(NativeExt(v).bits()), of(SoftExt(v).bits()));
  }

  // Every operation on a, b and the four results of a op b.
  void chain(ExtBits a, ExtBits b) {
    binary(a, b);
    const NativeExt na = NativeExt::from_bits(a), nb = NativeExt::from_bits(b);
    unary((na + nb).bits());
    unary((na - nb).bits());
    unary((na * nb).bits());
    if (nb.native() != 0) unary((na / nb).bits());
  }

  long compared_ = 0;
  long mismatches_ = 0;
};

// A random significand: all 64 bits random, or with a run of low zeros (so
// that sums and products come out exact or halfway), or sparse, or a run of
// ones (next to a power of two).
std::uint64_t random_significand(std::mt19937_64& g) {
  switch (g() % 5) {
    case 0: return g() << (g() % 64);
    case 1: return g() & g() & g();
    case 2: return ~std::uint64_t{0} << (g() % 64);
    default: return g();
  }
}

// A random extended value with a biased exponent in [lo, hi]; exponent 0
// gives a subnormal.
ExtBits random_ext(std::mt19937_64& g, int lo, int hi) {
  const int biased = lo + static_cast<int>(g() % static_cast<std::uint64_t>(hi - lo + 1));
  std::uint64_t sig = random_significand(g);
  if (biased == 0) {
    sig >>= 1 + g() % 63;
    if (sig == 0) sig = 1;
  } else {
    sig |= kJ;
  }
  return {static_cast<std::uint16_t>((g() & 1 ? 0x8000 : 0) | biased), sig};
}

int exponent_of(ExtBits b) { return b.sign_exponent & 0x7FFF; }

// A second operand whose exponent is near the first one's, so that the
// significands overlap (or just touch) in sums, and anywhere now and then.
ExtBits partner(std::mt19937_64& g, ExtBits a) {
  const int e = exponent_of(a);
  const int spread = g() % 4 == 0 ? 140 : (g() % 2 ? 66 : 3);
  const int lo = std::max(1, e - spread), hi = std::min(0x7FFE, e + spread);
  if (g() % 10 == 0) return random_ext(g, 0, 0x7FFE);
  return random_ext(g, lo, hi);
}

TEST_F(SoftExtended, RandomOperandsOverTheWholeRange) {
  std::mt19937_64 g(20240611);
  for (int i = 0; i < 300000; ++i) {
    // Mostly around 1, then the whole exponent range including subnormals.
    const ExtBits a = i % 3 == 0 ? random_ext(g, 0, 0x7FFE) : random_ext(g, 16383 - 70, 16383 + 70);
    binary(a, partner(g, a));
  }
  for (int i = 0; i < 300000; ++i) {
    // Where storing, truncating and rounding do something: |x| from below
    // the smallest subnormal Single to past the largest Single.
    unary(random_ext(g, 16383 - 160, 16383 + 130), i % 10 == 0);
  }
}

TEST_F(SoftExtended, RandomSingles) {
  std::mt19937_64 g(7);
  for (int i = 0; i < 1000000; ++i) single(std::bit_cast<Single>(static_cast<std::uint32_t>(g())));
  // Operations on widened Singles, as the programs form them: any finite
  // Single, and coordinates of a few thousand units.
  std::uniform_real_distribution<float> coordinate(-100000.0f, 100000.0f);
  for (int i = 0; i < 100000; ++i) {
    Single a, b;
    if (i % 2 == 0) {
      do a = std::bit_cast<Single>(static_cast<std::uint32_t>(g())); while (!std::isfinite(a));
      do b = std::bit_cast<Single>(static_cast<std::uint32_t>(g())); while (!std::isfinite(b));
    } else {
      a = coordinate(g);
      b = coordinate(g);
    }
    chain(bits_of(a), bits_of(b));
  }
}

TEST_F(SoftExtended, Ties) {
  std::mt19937_64 g(3);
  const ExtBits one_and_half = exact(false, 3, -1);
  for (int i = 0; i < 50000; ++i) {
    // An odd significand times 1.5 has one bit too many: exactly halfway.
    ExtBits a = random_ext(g, 16383 - 40, 16383 + 40);
    a.significand |= 1;
    binary(a, one_and_half);
    // Half a unit of a's last place added and taken away: halfway again;
    // with a tiny extra on either side it is just off halfway.
    const int e = exponent_of(a) - 16383 - 63;  // weight of a's last bit
    binary(a, exact(g() & 1, 1, e - 1));
    binary(a, exact(g() & 1, 3, e - 1));
    binary(a, exact(g() & 1, (std::uint64_t{1} << 40) + 1, e - 41));
    binary(a, exact(g() & 1, (std::uint64_t{1} << 40) - 1, e - 41));
    // Half a unit plus bits so far down that they fall out of the sum's
    // 128 bits: only the jammed sticky bit keeps a + b off halfway (which
    // shows when a is even, so that halfway would round down).
    binary({a.sign_exponent, a.significand & ~std::uint64_t{1}}, exact(g() & 1, kJ | 1, e - 64));
    // Halfway between two Singles, and just off it, for storing: 25
    // significant bits ending in 1, in the normal and the subnormal range.
    const std::uint64_t sig25 = (std::uint64_t{1} << 24) | (g() & 0xFFFFFF) | 1;
    const int scale = static_cast<int>(g() % 300) - 175;
    const ExtBits subnormal_tie = exact(g() & 1, (g() % 0x800000) * 2 + 1, -150);
    for (const ExtBits tie : {exact(g() & 1, sig25, scale), subnormal_tie}) {
      unary(tie);
      unary(step(tie, 1));
      unary(step(tie, -1));
    }
    // Integer halves for round16 and round32, and their neighbours.
    const ExtBits half = exact(g() & 1, (g() % 70000) * 2 + 1, -1);
    unary(half);
    unary(step(half, 1));
    unary(step(half, -1));
  }
  // Halfway at the ends of the integer ranges and of the Single range.
  for (const auto& [m, e] : {std::pair{65535u, -1}, {65537u, -1}, {65533u, -1}}) {
    for (bool negative : {false, true}) {
      const ExtBits x = exact(negative, m, e);
      for (int d : {-2, -1, 0, 1, 2}) unary(d == 0 ? x : step(x, d));
    }
  }
  for (bool negative : {false, true}) {
    for (const ExtBits x : {exact(negative, 0xFFFFFFFFu, -1),               // 2^31 - 0.5
                            exact(negative, 0x100000001u, -1),              // 2^31 + 0.5
                            exact(negative, 0x1FFFFFFu, 128 - 25),          // largest Single + half
                            exact(negative, 3, -150),                       // 1.5 smallest subnormals
                            exact(negative, 1, -150)}) {                    // half the smallest
      for (int d : {-2, -1, 0, 1, 2}) unary(d == 0 ? x : step(x, d));
    }
  }
}

TEST_F(SoftExtended, NearPowersOfTwo) {
  // 2^k and its neighbours, with all-ones significands, against each other
  // and against small offsets: carries into the next binade, cancellations
  // down to a single bit, and the smallest normal and largest finite values.
  std::vector<ExtBits> values;
  for (int k : {-16445, -16383, -16382, -16381, -150, -149, -127, -126, -1, 0, 1, 23, 24, 31, 63,
                64, 127, 128, 16382, 16383}) {
    const ExtBits p = exact(false, 1, k);
    values.push_back(p);
    for (int d : {1, 2, -1, -2}) {
      if (k == -16445 && d < 0) continue;
      if (k == 16383 && d > 0) continue;
      values.push_back(step(p, d));
    }
  }
  values.push_back({0x7FFE, ~std::uint64_t{0}});  // the largest finite value
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) {
    ExtBits neg = values[i];
    neg.sign_exponent |= 0x8000;
    values.push_back(neg);
  }
  for (const ExtBits a : values) {
    unary(a, true);
    for (const ExtBits b : values) chain(a, b);
  }
}

TEST_F(SoftExtended, DivisorsThatArePowersOfTwo) {
  // Divided by shifts: random dividends over powers of two across the whole
  // range, subnormal divisors included.
  std::mt19937_64 g(99);
  for (int i = 0; i < 200000; ++i) {
    const ExtBits a = i % 2 == 0 ? random_ext(g, 0, 0x7FFE) : random_ext(g, 16383 - 70, 16383 + 70);
    const int k = i % 4 == 0 ? static_cast<int>(g() % 32766) - 16445 : static_cast<int>(g() % 140) - 70;
    binary(a, exact(g() % 2 == 0, 1, k));
  }
}

TEST_F(SoftExtended, QuotientsJustBelowWholeNumbers) {
  // n * d stored as a Single, then divided by d again: the quotient lands
  // on n, or a few units of the last place either side of it, where
  // truncation and rounding turn on the last bit.
  std::mt19937_64 g(11);
  for (int i = 0; i < 100000; ++i) {
    const auto n = static_cast<Single>(static_cast<int>(g() % 200000) - 100000);
    const Single d = std::bit_cast<Single>(static_cast<std::uint32_t>(0x3C000000 + g() % 0x06000000));
    const Single product = store(NativeExt(n) * NativeExt(d));
    chain(bits_of(product), bits_of(d));
  }
  // Whole numbers and their neighbours directly.
  for (int n = -300; n <= 300; ++n) {
    const ExtBits x = bits_of(static_cast<Single>(n));
    if (n == 0) continue;
    for (int d = -3; d <= 3; ++d) unary(d == 0 ? x : step(x, d));
  }
}

// The grid expressions of the sheet designation, in either type: the
// remainder of a coordinate within its 4-degree row and 6-degree column,
// then the grid row and column for one grid. Every quotient is truncated
// as it comes out of the division.
template <class E>
std::vector<Outcome> grid(Single lat, Single lon, Single w, Single h) {
  std::vector<Outcome> out;
  const auto w_ = [](Single s) { return E(s); };
  const Single k4 = 4.0f, k6 = 6.0f, k1 = 1.0f, n = 12.0f;
  Single lat_rem = 0, lon_rem = 0;
  out.push_back(outcome([&] {
    lat_rem = store(w_(lat) - trunc(w_(lat) / w_(k4)) * w_(k4));
    return of_single(lat_rem);
  }));
  out.push_back(outcome([&] {
    lon_rem = store(w_(lon) - trunc(w_(lon) / w_(k6)) * w_(k6));
    return of_single(lon_rem);
  }));
  out.push_back(outcome([&] { return of_single(store(trunc(w_(lon_rem) / w_(w)) + w_(k1))); }));
  out.push_back(outcome([&] { return of_single(store(w_(n) - trunc(w_(lat_rem) / w_(h)))); }));
  out.push_back(outcome([&] { return of_integer(round16(w_(lat) / w_(k4))); }));
  return out;
}

TEST_F(SoftExtended, RowHeights) {
  const Single heights[] = {1.3333334f, 0.6666667f, 0.33333334f, 0.16666667f, 0.083333336f};
  const Single widths[] = {2.0f, 1.0f, 0.5f, 0.25f, 0.125f};
  std::mt19937_64 g(5);
  std::uniform_real_distribution<float> latitude(-264.0f, 764.0f), longitude(-400.0f, 400.0f);
  for (int i = 0; i < 40000; ++i) {
    const int grid_index = static_cast<int>(g() % 5);
    const Single h = heights[grid_index], w = widths[grid_index];
    Single lat = latitude(g), lon = longitude(g);
    if (i % 2 == 0) {
      // On a row boundary: a whole multiple of the height, and its
      // neighbouring Singles.
      const auto k = static_cast<Single>(static_cast<int>(g() % 9) - 4);
      const Single base = store(trunc(NativeExt(lat) / NativeExt(4.0f)) * NativeExt(4.0f));
      const Single on_boundary = store(NativeExt(base) + NativeExt(k) * NativeExt(h));
      lat = std::nextafter(on_boundary, (g() & 1) ? 1e9f : -1e9f);
      if (g() % 3 == 0) lat = on_boundary;
    }
    const auto native = grid<NativeExt>(lat, lon, w, h);
    const auto soft = grid<SoftExt>(lat, lon, w, h);
    const std::string operands = hex(bits_of(lat)) + " " + hex(bits_of(lon));
    for (std::size_t j = 0; j < native.size(); ++j) compare("grid", operands, native[j], soft[j]);
    chain(bits_of(lat), bits_of(h));
  }
}

TEST_F(SoftExtended, SubnormalSingles) {
  // Every 97th subnormal Single of each sign, widened, and the low end in
  // full; then sums, products and quotients that store back into the
  // subnormal range.
  for (std::uint32_t u = 1; u < 0x800000; u += (u < 4096 ? 1 : 97)) {
    single(std::bit_cast<Single>(u));
    single(std::bit_cast<Single>(u | 0x80000000u));
  }
  std::mt19937_64 g(13);
  for (int i = 0; i < 100000; ++i) {
    const Single tiny = std::bit_cast<Single>(static_cast<std::uint32_t>(1 + g() % 0x7FFFFF));
    const Single other = std::bit_cast<Single>(static_cast<std::uint32_t>(0x3E000000 + g() % 0x02000000));
    chain(bits_of(tiny), bits_of(other));
    chain(bits_of(tiny), bits_of(std::bit_cast<Single>(static_cast<std::uint32_t>(1 + g() % 0x7FFFFF))));
  }
}

TEST_F(SoftExtended, HugeAndTinyResults) {
  // Products and quotients that leave the Single range (Overflow when
  // stored), that leave the extended range (infinity, subnormal extended,
  // zero), and the steps in between.
  std::mt19937_64 g(17);
  for (int i = 0; i < 10000; ++i) {
    const ExtBits big = random_ext(g, 0x7FFE - 200, 0x7FFE);
    const ExtBits small = random_ext(g, 0, 200);
    const ExtBits mid = random_ext(g, 16383 - 200, 16383 + 200);
    chain(big, big);
    chain(big, small);
    chain(small, small);
    chain(small, mid);
    chain(big, mid);
    chain(mid, big);
  }
  const Single extremes[] = {3.4028235e38f, -3.4028235e38f, 1.1754944e-38f, 1.4e-45f, -1.4e-45f};
  for (const Single a : extremes) {
    for (const Single b : extremes) chain(bits_of(a), bits_of(b));
  }
}

TEST_F(SoftExtended, SumsAtTheEdgesOfTheAlignedPath) {
  // Sums and differences of normal operands whose exponents are 0 to 66
  // apart, across the 63-place boundary where the smaller one no longer
  // fits beside the larger one; and differences that cancel into the
  // subnormal range from the bottom of the normal one.
  std::mt19937_64 g(23);
  for (int i = 0; i < 20000; ++i) {
    const int d = i % 67;
    const ExtBits a = random_ext(g, 16383 - 10, 16383 + 10);
    const ExtBits b = random_ext(g, exponent_of(a) - d, exponent_of(a) - d);
    binary(a, b);
    binary(b, a);
    const ExtBits low = random_ext(g, 1, 3);
    binary(low, random_ext(g, 1, 3));
    binary(low, step(low, static_cast<int>(g() % 7) - 3));
  }
}

TEST(ExtendedDivision, OneInstructionAgreesWithThePortableDivision) {
  // ext::divide (the machine's 128-by-64 division where there is one) and
  // ext::divide_portable on the largest quotients and remainders and on
  // random operands with hi < d.
  constexpr std::uint64_t kMax = ~std::uint64_t{0};
  const struct {
    std::uint64_t hi, lo, d;
  } cases[] = {{0, 0, 1},        {0, kMax, 1},        {kMax - 1, kMax, kMax}, {kJ - 1, kMax, kJ},
               {kJ >> 1, 0, kJ}, {12345, 678, kJ | 3}, {0, 5, 7}};
  for (const auto& c : cases) {
    const auto a = ext::divide(c.hi, c.lo, c.d), b = ext::divide_portable(c.hi, c.lo, c.d);
    EXPECT_EQ(a.quotient, b.quotient) << c.hi << " " << c.lo << " " << c.d;
    EXPECT_EQ(a.remainder, b.remainder) << c.hi << " " << c.lo << " " << c.d;
  }
  std::mt19937_64 g(29);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t d = (g() >> (g() % 64)) | 1;
    const std::uint64_t hi = g() % d, lo = g();
    const auto a = ext::divide(hi, lo, d), b = ext::divide_portable(hi, lo, d);
    ASSERT_EQ(a.quotient, b.quotient) << hi << " " << lo << " " << d;
    ASSERT_EQ(a.remainder, b.remainder) << hi << " " << lo << " " << d;
  }
}

TEST_F(SoftExtended, ZerosInfinitiesNaNsAndDivisionFaults) {
  // Every pair of special values through every operation: signed zeros,
  // infinities, quiet and signaling NaNs, the default NaN, and the
  // encodings the x87 unit refuses (pseudo-NaN, unnormal); x / 0 must be
  // "Division by zero" and 0 / 0 "Overflow" in both.
  const std::vector<ExtBits> specials = {
      {0x0000, 0},
      {0x8000, 0},
      {0x7FFF, kJ},
      {0xFFFF, kJ},
      {0x7FFF, 0xC000000000000000},
      {0xFFFF, 0xC000000000000000},
      {0x7FFF, 0xC000000000000001},
      {0xFFFF, 0xC000000000000001},
      {0x7FFF, 0x8000000000000001},
      {0xFFFF, 0x8000000000000002},
      {0x7FFF, 0x4000000000000000},  // pseudo-NaN
      {0x3FFF, 0x4000000000000000},  // unnormal
      {0x3FFF, kJ},                  // 1
      {0xBFFF, kJ},                  // -1
      {0x0000, 1},                   // the smallest subnormal
      {0x7FFE, ~std::uint64_t{0}},   // the largest finite value
  };
  for (const ExtBits a : specials) {
    unary(a, true);
    for (const ExtBits b : specials) binary(a, b);
  }
  const Single singles[] = {0.0f, -0.0f, std::numeric_limits<Single>::infinity(),
                            -std::numeric_limits<Single>::infinity(),
                            std::numeric_limits<Single>::quiet_NaN(),
                            std::numeric_limits<Single>::signaling_NaN(),
                            -std::numeric_limits<Single>::quiet_NaN()};
  for (const Single s : singles) single(s);
}

}  // namespace
}  // namespace nomen

#else

TEST(SoftExtended, NeedsTheNativeType) {
  GTEST_SKIP() << "long double is not the x87 format here: there is no native type to compare "
                  "the emulated one with";
}

#endif
