// Grid coordinates as text: the same digits as printf's %.3f (metres) and
// %.6f (kilometres), ties to even included.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
