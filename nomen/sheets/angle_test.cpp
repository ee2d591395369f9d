#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "nomen/sheets.h"
#include "sheets/exact.h"

namespace nomen::sheets {
namespace {

Angle lat(std::string_view text) { return parse_angle(text, Axis::kLatitude); }
Angle lon(std::string_view text) { return parse_angle(text, Axis::kLongitude); }

std::string error_of(std::string_view text, Axis axis) {
  try {
    parse_angle(text, axis);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

// Every written form of the same angle reads as the same exact value.
TEST(ParseAngle, FormsOfOneValue) {
  const Angle v = Angle::from_ratio((7200 * 37 + 120 * 37) * 10 + 46, 10);  // 37°37'02.3"
  for (const char* text : {"37°37'02.3\"", "37:37:02.3", "37d37m02.3s", "37 37 02.3", "37° 37′ 02.3″",
                           "37º37’02.3”", "+37 37 2.3", " 37°37'2.3'' "}) {
    EXPECT_EQ(lon(text), v) << text;
  }
  EXPECT_EQ(lon("37 37.04"), Angle::from_ratio(37 * 7200 * 100 + 3704 * 120, 100));
  EXPECT_EQ(lat("55.1"), Angle::from_units(396720));  // exactly on a border
  EXPECT_TRUE(lat("55.1").on_grid());
  EXPECT_EQ(lat("55.10000000000000000000"), lat("55.1"));  // trailing zeros do not count
  EXPECT_EQ(lat(".5"), lat("0.5"));
  EXPECT_EQ(lat("007.50"), lat("7.5"));
}

TEST(ParseAngle, SignsAndHemisphereLetters) {
  EXPECT_EQ(lat("55.75S"), lat("-55.75"));
  EXPECT_EQ(lat("S 55 45"), lat("-55.75"));
  EXPECT_EQ(lat("n55.75"), lat("55.75"));
  EXPECT_EQ(lon("37.5 W"), lon("-37.5"));
  EXPECT_EQ(lon("E37.5"), lon("37.5"));
  EXPECT_EQ(lon("\u221237.5"), lon("-37.5"));  // the minus sign
  EXPECT_EQ(lon("-37 30"), lon("-37.5"));      // the sign is the whole angle's
  EXPECT_EQ(lat("37d37m02sS"), lat("-37 37 02"));
  EXPECT_EQ(lat("90"), Angle::from_units(648000));
  EXPECT_EQ(lon("-180"), Angle::from_units(-1296000));
}

TEST(ParseAngle, ErrorsSayWhatIsWrong) {
  const struct {
    const char* text;
    Axis axis;
    const char* message;
  } cases[] = {
      {"90.0000001", Axis::kLatitude, "90.0000001: out of range: a latitude lies within ±90°"},
      {"-91", Axis::kLatitude, "-91: out of range: a latitude lies within ±90°"},
      {"180 0 0.5", Axis::kLongitude, "180 0 0.5: out of range: a longitude lies within ±180°"},
      {"1000000000000", Axis::kLongitude, "1000000000000: out of range: a longitude lies within ±180°"},
      {"", Axis::kLatitude, ": no coordinate"},
      {"N", Axis::kLatitude, "N: no number of degrees"},
      {"37.5E", Axis::kLatitude, "37.5E: E is for a longitude; a latitude takes N or S"},
      {"55N", Axis::kLongitude, "55N: N is for a latitude; a longitude takes E or W"},
      {"-55S", Axis::kLatitude, "-55S: a sign or a hemisphere letter, not both"},
      {"N55S", Axis::kLatitude, "N55S: two hemisphere letters"},
      {"37 60", Axis::kLongitude, "37 60: the minutes are below 60"},
      {"37 59 60", Axis::kLongitude, "37 59 60: the seconds are below 60"},
      {"37.5 30", Axis::kLongitude, "37.5 30: only the last of degrees, minutes and seconds may have a fraction"},
      {"37,6173", Axis::kLongitude, "37,6173: «,» is not part of a coordinate"},
      {"37.6x", Axis::kLongitude, "37.6x: «x» is not part of a coordinate"},
      {"3\x1b[2J", Axis::kLongitude, "3\uFFFD[2J: «\uFFFD» is not part of a coordinate"},
      {"3\xff", Axis::kLongitude, "3\uFFFD: «\uFFFD» is not part of a coordinate"},
      {"0.1234567890123456789", Axis::kLongitude, "0.1234567890123456789: more than 18 decimals"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text, c.axis), c.message) << c.text;
}

// Decimal exponents, as programs print numbers, are read exactly; a value
// they put out of range says so.
TEST(ParseAngle, DecimalExponents) {
  EXPECT_EQ(lat("1e-05"), lat("0.00001"));
  EXPECT_EQ(lat("5.575E1"), lat("55.75"));
  EXPECT_EQ(lon("-3.76173e+1"), lon("-37.6173"));
  EXPECT_EQ(lon("0e400"), lon("0"));
  EXPECT_EQ(lon("37.5e0W"), lon("-37.5"));
  EXPECT_EQ(lon("37.5E"), lon("37.5"));  // a hemisphere letter, not an exponent
  EXPECT_EQ(lat("1e-18"), lat("0.000000000000000001"));
  EXPECT_EQ(error_of("1e400", Axis::kLongitude), "1e400: out of range: a longitude lies within ±180°");
  EXPECT_EQ(error_of("9.1e1", Axis::kLatitude), "9.1e1: out of range: a latitude lies within ±90°");
  EXPECT_EQ(error_of("1e-19", Axis::kLatitude), "1e-19: more than 18 decimals");
  EXPECT_EQ(error_of("1e-99999999", Axis::kLatitude), "1e-99999999: more than 18 decimals");
  EXPECT_EQ(error_of("37 3e1", Axis::kLongitude), "37 3e1: an exponent belongs to decimal degrees only");
}

// Plain decimal text is read by a fast path; a hemisphere letter sends the
// same number through the general reader, and both must give the same
// exact angle, also where a sign, leading or trailing zeros, 18 decimals or
// a border are involved.
TEST(ParseAngle, PlainDecimalsReadAsTheGeneralReaderReadsThem) {
  for (const char* digits : {"0", "0.0", ".5", "5.", "007.50", "55.1", "55.10000000000000000000", "56", "88",
                             "37.6173", "37.5", "0.000000000000000001", "0.123456789012345678",
                             "89.999999999999999999", "90", "0.0625", "1.25", "12.3456789", "0.000005",
                             "55.666666666666666667", "000000000000000000012.5"}) {
    for (Axis axis : {Axis::kLatitude, Axis::kLongitude}) {
      const std::string t = digits;
      const std::string north = axis == Axis::kLatitude ? "N" : "E", south = axis == Axis::kLatitude ? "S" : "W";
      const Angle plain = parse_angle(t, axis);
      EXPECT_EQ(plain, parse_angle(t + north, axis)) << t;
      EXPECT_EQ(parse_angle("+" + t, axis), plain) << t;
      EXPECT_EQ(parse_angle(" " + t + "\t", axis), plain) << t;
      EXPECT_EQ(parse_angle("-" + t, axis), parse_angle(t + south, axis)) << t;
    }
  }
  for (const char* digits : {"180", "179.999999999999999999", "174", "0.999999999999999999"}) {
    EXPECT_EQ(lon(digits), lon(std::string(digits) + "E")) << digits;
    EXPECT_EQ(lon(std::string("-") + digits), lon(std::string(digits) + "W")) << digits;
  }
}

// A decimal number's angle in lowest terms, as from_ratio reduces it.
TEST(Angle, FromDecimalIsFromRatioOfTheSameNumber) {
  std::mt19937_64 rng(11);
  for (int k = 0; k < 20000; ++k) {
    const int decimals = static_cast<int>(rng() % 19);
    std::int64_t ten = 1;
    for (int i = 0; i < decimals; ++i) ten *= 10;
    // Small and large numerators, with many factors of 2 and 5 now and then.
    Int128 digits = static_cast<Int128>(U128(rng()) * rng() % (U128(ten) * 200));
    if (k % 3 == 0) digits = digits / 1000 * 1000;
    if (k % 5 == 0) digits <<= rng() % 8;
    if (rng() % 2) digits = -digits;
    const Int128 units = digits * Angle::kUnitsPerDegree;
    if (units / ten >= (Int128{1} << 26) || units / ten <= -(Int128{1} << 26)) continue;
    ASSERT_EQ(AngleAccess::from_decimal(digits, decimals), AngleAccess::from_ratio(units, ten)) << k;
  }
  EXPECT_EQ(Angle::from_decimal(0, 3), Angle());
  EXPECT_THROW(Angle::from_decimal(1, 19), Error);
  EXPECT_THROW(Angle::from_decimal(10000, 0), Error);  // beyond 9,000 degrees
}

// A double's exact value: the border 55.1 is not a double, so the double
// nearest it lies off the border, on the side it rounds to.
TEST(Angle, FromDegreesIsExact) {
  const Angle near = Angle::from_degrees(55.1);
  EXPECT_FALSE(near.on_grid());
  EXPECT_GT(near, lat("55.1"));  // the double is 55.10000000000000142...
  EXPECT_EQ(Angle::from_degrees(37.5), lon("37.5"));
  EXPECT_EQ(Angle::from_degrees(-0.0), Angle());
  EXPECT_EQ(Angle::from_degrees(1e-300).floor_units(), 0);
  EXPECT_EQ(Angle::from_degrees(-1e-300).floor_units(), -1);
  EXPECT_LT(Angle::from_degrees(-1e-300), Angle());
  EXPECT_THROW(Angle::from_degrees(std::nan("")), Error);
  EXPECT_THROW(Angle::from_degrees(1e300), Error);

  // Round trip and order over many doubles of every magnitude.
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-50, 8);  // held exactly from 2e-16 degree up
  for (int k = 0; k < 20000; ++k) {
    const double a = std::ldexp(unit(rng), exponent(rng)), b = std::ldexp(unit(rng), exponent(rng));
    const Angle x = Angle::from_degrees(a), y = Angle::from_degrees(b);
    ASSERT_EQ(x.degrees(), a);
    ASSERT_EQ(x < y, a < b) << a << " " << b;
    ASSERT_LE(Angle::from_units(x.floor_units()), x);
    ASSERT_GT(Angle::from_units(x.floor_units() + 1), x);
  }
}

// The nearest double of an exact rational, ties to even: checked against
// the compiler's own decimal reading, which rounds correctly.
TEST(Angle, DegreesRoundsToNearest) {
  EXPECT_EQ(lat("55.1").degrees(), 55.1);
  EXPECT_EQ(lon("37 37.04").degrees(), 37 + 37.04 / 60);
  EXPECT_EQ(Angle::from_ratio(1, 3).degrees(), 1.0 / 21600);
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<long long> digits(-1799999999999999LL, 1799999999999999LL);
  for (int k = 0; k < 20000; ++k) {
    char text[40];
    std::snprintf(text, sizeof text, "%.13f", static_cast<double>(digits(rng)) / 1e13);
    ASSERT_EQ(lon(text).degrees(), std::strtod(text, nullptr)) << text;
  }
  // Up to 9 decimals, numerator and denominator are small enough for one
  // division of doubles; the 13 above mostly are not.
  for (int decimals = 0; decimals <= 9; ++decimals) {
    std::uniform_int_distribution<long long> short_digits(-180 * 1000000000LL, 180 * 1000000000LL);
    for (int k = 0; k < 5000; ++k) {
      char text[40];
      std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(short_digits(rng)) / 1e9);
      ASSERT_EQ(lon(text).degrees(), std::strtod(text, nullptr)) << text;
    }
  }
}

TEST(AngleText, Dms) {
  EXPECT_EQ(dms_text(lat("55 40")), "55°40'00\"");
  EXPECT_EQ(dms_text(lon("37 37 02.5")), "37°37'02.5\"");
  EXPECT_EQ(dms_text(lat("-55 40")), "-55°40'00\"");
  EXPECT_EQ(dms_text(lon("0")), "0°00'00\"");
  EXPECT_EQ(dms_text(lon("180")), "180°00'00\"");
  EXPECT_EQ(dms_text(lon("37.6173")), "37°37'02.28\"");
  EXPECT_EQ(dms_text(Angle::from_units(1)), "0°00'00.5\"");
  // Not a terminating decimal of seconds: rounded at the 12th place.
  EXPECT_EQ(dms_text(Angle::from_ratio(1, 3)), "0°00'00.166666666667\"");
  EXPECT_EQ(dms_text(Angle::from_ratio(-1, 3 * 1000000)), "-0°00'00.000000166667\"");
}

TEST(AngleText, DecimalRoundsCorrectly) {
  EXPECT_EQ(decimal_text(lat("55 40")), "55.6666666667");
  EXPECT_EQ(decimal_text(lat("55 40"), 0), "56");
  EXPECT_EQ(decimal_text(lat("-55 40"), 3), "-55.667");
  EXPECT_EQ(decimal_text(lon("0.125"), 2), "0.12");  // a tie goes to the even digit
  EXPECT_EQ(decimal_text(lon("0.135"), 2), "0.14");
  EXPECT_EQ(decimal_text(lon("-0.001"), 2), "0.00");  // no sign on zero
  EXPECT_EQ(decimal_text(lon("9.9999999999999"), 10), "10.0000000000");
  EXPECT_THROW(decimal_text(lon("1"), -1), Error);
  // The exact value of a double, rounded as printf rounds it.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> any(-180, 180);
  for (int k = 0; k < 20000; ++k) {
    // Small values too, whose exact fractions have larger denominators.
    const double v = std::ldexp(any(rng), -static_cast<int>(rng() % 4 == 0 ? rng() % 50 : 0));
    const int places = static_cast<int>(rng() % 31);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    std::string expected = text;
    if (expected.find_first_not_of("-0.") == std::string::npos && expected[0] == '-') expected.erase(0, 1);
    ASSERT_EQ(decimal_text(Angle::from_degrees(v), places), expected) << v << " " << places;
  }
}

}  // namespace
}  // namespace nomen::sheets
