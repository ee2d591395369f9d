// Grid coordinates as text: the same digits as printf's %.3f (metres) and
// %.6f (kilometres), ties to even included; degrees as the exact angle's
// text; numbers as from_chars reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "coordinates.h"

namespace {

std::string printf_text(const char* format, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

TEST(GridText, AsPrintfWritesIt) {
  using nomen::cli::grid_text;
  // Zeros, ties of both kinds, the largest exact integers, and beyond.
  for (double v : {0.0, -0.0, 0.0005, -0.0005, 0.0625, 0.1875, 2.5e-7, -1e-300, 1234567.0625, 4503599627370495.5,
                   9007199254740991.0, 9007199254740992.0, 1e22, -3.0e30, 6170000.0, 7412000.4995}) {
    EXPECT_EQ(grid_text(v, false), printf_text("%.3f", v)) << v;
    EXPECT_EQ(grid_text(v, true), printf_text("%.6f", v / 1000)) << v;
  }
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> metres(-5e7, 5e7);
  std::uniform_int_distribution<int> exponent(-30, 60);
  for (int k = 0; k < 200000; ++k) {
    // Uniform values, values with few binary places (ties), and every
    // magnitude.
    const double v = k % 3 == 0   ? metres(rng)
                     : k % 3 == 1 ? std::ldexp(std::round(metres(rng)), -(k % 14))
                                  : std::ldexp(metres(rng) / 5e7, exponent(rng));
    ASSERT_EQ(grid_text(v, false), printf_text("%.3f", v)) << v;
    ASSERT_EQ(grid_text(v, true), printf_text("%.6f", v / 1000)) << v;
  }
}

// Degrees to 9 decimals from the double: the exact angle's digits.
TEST(DegreesText, AsTheExactAngleWritesIt) {
  using nomen::cli::degrees_text;
  namespace sh = nomen::sheets;
  const auto exact = [](double v) { return sh::decimal_text(sh::Angle::from_degrees(v), 9); };
  // Ties of both parities (odd multiples of 2^-10), a carry through the
  // whole part, zeros and tiny values of either sign, the range's ends.
  for (double v : {0.0, -0.0, 1e-300, -1e-300, -4e-10, -5e-10, -6e-10, 0.0009765625, 0.0029296875, -0.0029296875,
                   24.0009765625, 179.9999999995, -179.99999999951, 9000.0, -9000.0, 53.140000004}) {
    EXPECT_EQ(degrees_text(v), exact(v)) << v;
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> degrees(-180, 180);
  std::uniform_int_distribution<int> exponent(-45, 13);
  for (int k = 0; k < 200000; ++k) {
    const double v = k % 3 == 0   ? degrees(rng)
                     : k % 3 == 1 ? std::ldexp(std::round(std::ldexp(degrees(rng), 10)), -10 - (k % 15))
                                  : std::ldexp(degrees(rng) / 180, exponent(rng));
    ASSERT_EQ(degrees_text(v), exact(v)) << v;
  }
  EXPECT_THROW(degrees_text(9000.5), sh::Error);
  EXPECT_THROW(degrees_text(std::nan("")), sh::Error);
}

// Numbers as from_chars reads them, to the bit (the sign of zero too).
TEST(ParseNumber, AsFromCharsReadsIt) {
  using nomen::cli::parse_number;
  const auto read = [](std::string_view t) {
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  };
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (std::string_view t : {"0", "-0", "-0.000", "5360143.850", "-2341553.943", "999999999999999", "99999999999999.9",
                             "0.000000000000001", "9007199254740993", "1234567890123456.5", "0.1", "7412000.4995",
                             "12.", ".5", "1e3", "00000000000000000000001.25"}) {
    EXPECT_EQ(bits(parse_number(t, "x")), bits(read(t))) << t;
  }
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<std::uint64_t> digits(0, 999'999'999'999'999);
  for (int k = 0; k < 200000; ++k) {
    std::string t = std::to_string(digits(rng) >> (k % 40));
    if (k % 16 != 0) t.insert(t.size() - std::min<std::size_t>(t.size() - 1, k % 16), ".");
    if (k % 2) t.insert(0, "-");
    ASSERT_EQ(bits(parse_number(t, "x")), bits(read(t))) << t;
  }
  for (std::string_view bad : {"", "-", ".", "1.2.3", "1,5", "--1", "0x10"}) {
    EXPECT_THROW(parse_number(bad, "x"), nomen::sheets::Error) << bad;
  }
}

}  // namespace
