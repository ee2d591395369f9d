// The cosine against MPFR.
//
// The error of cos(x) is measured in units of the last place of the 64-bit
// significand, in the binade of the correctly rounded result, against
// MPFR's cosine at 256 bits. The arguments: random ones over the whole
// range the rectangular conversion reaches (about -4.61 to 13.34 radians),
// the extended values around each zero of the cosine there, the very
// arguments the conversion forms from Single latitudes around those zeros,
// and random ones over the whole exponent range. Each test prints the worst
// error and where it occurred.
//
// The routine is built to be correctly rounded but for results within a
// hair of halfway (its intermediate result carries about 120 correct bits),
// so the bound checked is half a unit plus a millionth. Anything looser
// would let a faulty reduction pass near the zeros, where a few lost bits
// of pi/2 cost whole units.
#include <cstdint>  // before mpfr.h: declares mpfr_set_uj
#include <gmp.h>
#include <mpfr.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <string>

#include "numeric/cosine.h"
#include "numeric/extended.h"
#include "numeric/soft/soft_ext.h"
#if NOMEN_HAVE_NATIVE_EXTENDED
#include "numeric/native/native_ext.h"
#endif

namespace nomen {
namespace {

constexpr double kBound = 0.5 + 1e-6;  // ulps

// x as an MPFR number (finite x; the precision of v must be at least 64).
void set_mpfr(mpfr_t v, ExtBits x) {
  const int biased = x.sign_exponent & 0x7FFF;
  mpfr_set_uj(v, x.significand, MPFR_RNDN);
  mpfr_mul_2si(v, v, (biased == 0 ? 1 : biased) - 16383 - 63, MPFR_RNDN);
  if (x.sign_exponent & 0x8000) mpfr_neg(v, v, MPFR_RNDN);
}

// An MPFR number rounded to the nearest extended value (normal range).
ExtBits to_ext(const mpfr_t v) {
  mpfr_t r;
  mpfr_init2(r, 64);
  mpfr_set(r, v, MPFR_RNDN);
  const bool negative = mpfr_sgn(r) < 0;
  mpfr_abs(r, r, MPFR_RNDN);
  const long e = mpfr_get_exp(r);  // r in [2^(e-1), 2^e)
  mpfr_mul_2si(r, r, 64 - e, MPFR_RNDN);
  const std::uint64_t sig = mpfr_get_uj(r, MPFR_RNDN);
  mpfr_clear(r);
  return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (e - 1 + 16383)), sig};
}

// The worst error seen over a run of arguments.
class ErrorMeter {
 public:
  ErrorMeter() {
    mpfr_inits2(256, x_, exact_, got_, diff_, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(rounded_, 64);
  }
  ~ErrorMeter() {
    mpfr_clears(x_, exact_, got_, diff_, rounded_, static_cast<mpfr_ptr>(nullptr));
  }
  ErrorMeter(const ErrorMeter&) = delete;
  ErrorMeter& operator=(const ErrorMeter&) = delete;

  // Records the error of `got` as the cosine of x; returns it in ulps.
  double add(ExtBits x, ExtBits got) {
    ++count_;
    set_mpfr(x_, x);
    mpfr_cos(exact_, x_, MPFR_RNDN);
    mpfr_set(rounded_, exact_, MPFR_RNDN);
    if ((got.sign_exponent & 0x7FFF) == 0x7FFF) {  // no NaN or infinity for a finite x
      record(1e9, x);
      return 1e9;
    }
    set_mpfr(got_, got);
    if (!mpfr_equal_p(got_, rounded_)) ++not_nearest_;
    mpfr_sub(diff_, got_, exact_, MPFR_RNDN);
    mpfr_abs(diff_, diff_, MPFR_RNDN);
    mpfr_mul_2si(diff_, diff_, 64 - mpfr_get_exp(rounded_), MPFR_RNDN);
    const double ulps = mpfr_get_d(diff_, MPFR_RNDU);
    record(ulps, x);
    return ulps;
  }

  double worst() const { return worst_; }

  // Prints and records the summary.
  void report(const char* what) const {
    std::cout << "[ cos      ] " << what << ": " << count_ << " arguments, worst error " << worst_
              << " ulp at " << hex(worst_at_) << ", " << not_nearest_
              << " not correctly rounded\n";
    ::testing::Test::RecordProperty(std::string(what) + " worst ulp", std::to_string(worst_));
  }

 private:
  void record(double ulps, ExtBits x) {
    if (ulps > worst_) {
      worst_ = ulps;
      worst_at_ = x;
    }
  }
  mpfr_t x_, exact_, got_, diff_, rounded_;
  long count_ = 0;
  long not_nearest_ = 0;
  double worst_ = 0;
  ExtBits worst_at_;
};

template <class E>
class CosAccuracy : public ::testing::Test {
 protected:
  static ExtBits cos_of(ExtBits x) { return cos(E::from_bits(x)).bits(); }
  void measure(ExtBits x) { meter_.add(x, cos_of(x)); }
  void finish(const char* what) {
    meter_.report(what);
    EXPECT_LE(meter_.worst(), kBound) << what;
  }
  ErrorMeter meter_;
};

#if NOMEN_HAVE_NATIVE_EXTENDED
using ExtTypes = ::testing::Types<SoftExt, NativeExt>;
#else
using ExtTypes = ::testing::Types<SoftExt>;
#endif
TYPED_TEST_SUITE(CosAccuracy, ExtTypes);

TYPED_TEST(CosAccuracy, RandomArgumentsOverTheConversionsRange) {
  // x = -4.62 + 17.97 (u - 1) with u uniform in [1, 2) to 64 bits.
  using E = TypeParam;
  std::mt19937_64 g(42);
  const E lo(-4.62f), span(17.97f), one(1.0f);
  for (int i = 0; i < 300000; ++i) {
    const E u = E::from_bits({0x3FFF, g() | (std::uint64_t{1} << 63)});
    this->measure((lo + span * (u - one)).bits());
  }
  this->finish("random in [-4.62, 13.35]");
}

// kπ/2 for the zeros of the cosine over the conversion's range and a little
// beyond it, rounded to the extended format.
ExtBits nearest_to_odd_multiple_of_half_pi(int k) {
  mpfr_t v;
  mpfr_init2(v, 256);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_mul_si(v, v, k, MPFR_RNDN);
  mpfr_div_2ui(v, v, 1, MPFR_RNDN);
  const ExtBits out = to_ext(v);
  mpfr_clear(v);
  return out;
}

TYPED_TEST(CosAccuracy, AroundTheZeros) {
  // The extended values nearest to kπ/2 and their neighbours up to 1000
  // units of the last place away: there the cosine is as small as 2^-70 and
  // every bit of the reduction shows.
  for (int k : {-3, -1, 1, 3, 5, 7, 9}) {
    const ExtBits c = nearest_to_odd_multiple_of_half_pi(k);
    for (int d = -1000; d <= 1000; ++d) {
      this->measure({c.sign_exponent, c.significand + static_cast<std::uint64_t>(d)});
    }
  }
  this->finish("kpi/2 +- 1000 ulp");
}

TYPED_TEST(CosAccuracy, TheConversionsArgumentsAroundTheZeros) {
  // c = latitude * 3.1415 / 180, formed as the conversion forms it, for the
  // 10000 Single latitudes on either side of each latitude where c is an
  // odd multiple of π/2 (90.00265... and so on, within -264..764 degrees).
  // The cosine of such a c is never exactly zero.
  using E = TypeParam;
  const Single k3_1415 = 3.1415f, k180 = 180.0f;
  for (int k : {-1, 1, 3, 5, 7}) {
    mpfr_t lat;
    mpfr_init2(lat, 256);
    mpfr_const_pi(lat, MPFR_RNDN);
    mpfr_mul_si(lat, lat, k * 90, MPFR_RNDN);
    mpfr_div_d(lat, lat, static_cast<double>(k3_1415), MPFR_RNDN);  // k π/2 * 180 / 3.1415f
    Single zero_lat = mpfr_get_flt(lat, MPFR_RNDN);
    mpfr_clear(lat);
    for (int i = 0; i < 10000; ++i) zero_lat = std::nextafter(zero_lat, -1e9f);
    for (int i = 0; i <= 20000; ++i, zero_lat = std::nextafter(zero_lat, 1e9f)) {
      const E c = E(zero_lat) * E(k3_1415) / E(k180);
      const ExtBits result = this->cos_of(c.bits());
      EXPECT_NE(result.significand, 0u) << "cos is 0 for latitude " << zero_lat;
      this->meter_.add(c.bits(), result);
    }
  }
  this->finish("latitude*3.1415/180 near the zeros");
}

TYPED_TEST(CosAccuracy, WholeExponentRange) {
  // Any finite argument, subnormal to the largest, and the small ones where
  // the result is 1 or the value just below it (2^-32: cos = 1 - 2^-65 -
  // ..., just past halfway between them).
  std::mt19937_64 g(7);
  for (int i = 0; i < 4000; ++i) {
    const auto biased = static_cast<std::uint16_t>(g() % 0x7FFF);
    const std::uint64_t sig = biased == 0 ? g() >> 1 : g() | (std::uint64_t{1} << 63);
    this->measure({static_cast<std::uint16_t>(biased | (g() & 0x8000)), sig});
  }
  for (int biased = 16383 - 40; biased <= 16383 + 70; ++biased) {
    for (int i = 0; i < 40; ++i) {
      this->measure({static_cast<std::uint16_t>(biased), g() | (std::uint64_t{1} << 63)});
    }
  }
  for (const ExtBits x : {ExtBits{0x3FFF - 32, 1ull << 63}, ExtBits{0x3FFF - 32, (1ull << 63) + 1},
                          ExtBits{0x3FFF - 33, ~0ull}, ExtBits{0x0000, 1},
                          ExtBits{0x7FFE, ~0ull}}) {
    this->measure(x);
  }
  this->finish("whole exponent range");
}

TYPED_TEST(CosAccuracy, ExactAndSpecialValues) {
  using E = TypeParam;
  constexpr std::uint64_t kJ = std::uint64_t{1} << 63;
  EXPECT_EQ(cos(E(0.0f)).bits(), (ExtBits{0x3FFF, kJ}));   // exactly 1
  EXPECT_EQ(cos(E(-0.0f)).bits(), (ExtBits{0x3FFF, kJ}));
  EXPECT_EQ(cos(E(1e-30f)).bits(), (ExtBits{0x3FFF, kJ}));  // 1 - 5e-61 rounds to 1
  // Infinities give the default NaN; a NaN comes back quiet.
  EXPECT_EQ(cos(E::from_bits({0x7FFF, kJ})).bits(), ext::kDefaultNaN);
  EXPECT_EQ(cos(E::from_bits({0xFFFF, kJ})).bits(), ext::kDefaultNaN);
  EXPECT_EQ(cos(E::from_bits({0x7FFF, kJ | 1})).bits(), (ExtBits{0x7FFF, kJ | ext::kQuietBit | 1}));
  // The worked example's latitude 55.67587 in radians: cos about 0.5639.
  const E c = E(55.675873f) * E(3.1415f) / E(180.0f);
  EXPECT_LT(store(cos(c)), 0.5640f);
  EXPECT_GT(store(cos(c)), 0.5638f);
}

TEST(CosReductionConstants, MatchMpfr) {
  // The 2/π bits and π/2 of the reduction, recomputed.
  const auto words = ext::two_over_pi_words();
  const long bits = 64 * static_cast<long>(words.size());
  mpfr_t v;
  mpfr_init2(v, bits + 128);
  mpz_t z, w;
  mpz_inits(z, w, nullptr);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_ui_div(v, 2, v, MPFR_RNDN);
  mpfr_mul_2si(v, v, bits, MPFR_RNDN);
  mpfr_get_z(z, v, MPFR_RNDD);  // floor(2/π * 2^bits)
  int wrong = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    mpz_fdiv_q_2exp(w, z, 64 * (words.size() - 1 - i));
    std::uint64_t expected = 0;
    for (int b = 0; b < 64; ++b) expected |= static_cast<std::uint64_t>(mpz_tstbit(w, b)) << b;
    if (words[i] != expected) ++wrong;
    EXPECT_EQ(words[i], expected) << "2/pi word " << i;
  }
  EXPECT_EQ(wrong, 0);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_mul_2si(v, v, 126, MPFR_RNDN);
  mpfr_get_z(z, v, MPFR_RNDD);  // floor(π/2 * 2^127)
  const ext::U128 pio2 = ext::pi_over_2_q127();
  for (int b = 0; b < 128; ++b) {
    EXPECT_EQ(mpz_tstbit(z, b), static_cast<int>((pio2 >> b) & 1)) << "pi/2 bit " << b;
  }
  mpz_clears(z, w, nullptr);
  mpfr_clear(v);
}

}  // namespace
}  // namespace nomen
