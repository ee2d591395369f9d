#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace nomen {
namespace {

struct Case {
  Single value;
  const char* text;
};

// Every value is the Single nearest the literal, as prompted input stores it.
const Case kCases[] = {
    {55.5f, " 55.5"},
    {55.75f, " 55.75"},
    {37.61667f, " 37.61667"},
    {-3.25f, "-3.25"},
    {0.0f, " 0"},
    {-0.0f, " 0"},
    {10.0f, " 10"},
    {1000000.0f, " 1000000"},
    {1234567.0f, " 1234567"},
    {1234567.5f, " 1234568"},       // half rounds up at the 8th digit
    {12345678.0f, " 1.234568E+07"},
    {12345675.0f, " 1.234568E+07"},  // half up, not to even
    {10000000.0f, " 1E+07"},
    {0.5f, " .5"},
    {0.1f, " .1"},                   // stored 0.100000001490116...
    {1.0f / 3.0f, " .3333333"},
    {2.0f / 3.0f, " .6666667"},
    {0.0001234f, " .0001234"},
    {0.00012345f, " 1.2345E-04"},    // 8 digits after the point
    {0.00001f, " .00001"},           // 0.0000099999997...: seven nines carry
    {0.00001234f, " 1.234E-05"},
    {0.0000001f, " .0000001"},
    {0.00000015f, " 1.5E-07"},
    {0.00000001f, " 1E-08"},
    {-0.00000001f, "-1E-08"},
    {0.00048828125f, " 4.882813E-04"},  // exact in binary, 8th digit 5
    {3.4028235E+38f, " 3.402823E+38"},
    {1e-45f, " 1.401298E-45"},        // smallest subnormal
    {9999999.0f, " 9999999"},
    {-9999999.0f, "-9999999"},
    {-7.0f, "-7"},
    {9999999.5f, " 1E+07"},           // not whole: rounds up to 10^7
};

TEST(NumberText, ExampleTable) {
  for (const Case& c : kCases) {
    EXPECT_EQ(number_text(c.value), c.text) << "value " << c.value;
  }
}

// Bit patterns where the 7 digits are easy to get wrong: the decimal
// exponent at a power of ten, the ends of the range worked in integers,
// remainders just either side of half at the 8th digit, carries to a new
// power of ten.
struct BitsCase {
  std::uint32_t bits;
  const char* text;
};

const BitsCase kBitsCases[] = {
    {0x3a83126fu, " .001"},           // 0.001000000047...: just above 10^-3
    {0x3a83126eu, " 9.999999E-04"},   // 0.000999999931...: just below
    {0x3dccccccu, " 9.999999E-02"},   // 0.0999999940...
    {0x5a0e1bcau, " 1E+16"},          // 10000000272564224
    {0x5a0e1bc9u, " 9.999999E+15"},   // 9999999198822400
    {0x10800000u, " 5.04871E-29"},    // 2^-94, smallest in the integer range
    {0x107fffffu, " 5.048709E-29"},   // just below it
    {0x5b7fffffu, " 7.205759E+16"},   // largest in the integer range
    {0x5b800000u, " 7.205759E+16"},   // 2^56, just above it
    {0x3a4f05b8u, " 7.897275E-04"},   // 7.8972754999995...E-04: just below half
    {0x5a3612adu, " 1.281224E+16"},   // 12812244999995392: just below half
    {0x3390e50au, " 6.747185E-08"},   // 6.7471845000000030...E-08: just above half
    {0x19f4614bu, " 2.526831E-23"},   // 2.5268305000000024...E-23: just above half
    {0x3c23d70au, " .01"},            // 0.00999999977...: carry to 10^-2
    {0x24e69594u, " 1E-16"},          // 9.9999995068...E-17: carry to 10^-16
    {0x15f79687u, " 1E-25"},          // 9.9999995791...E-26: carry to 10^-25
    {0x007fffffu, " 1.175494E-38"},   // largest subnormal
    {0x7f7fffffu, " 3.402823E+38"},   // largest Single
};

TEST(NumberText, TrickyBitPatterns) {
  for (const BitsCase& c : kBitsCases) {
    const Single v = std::bit_cast<Single>(c.bits);
    EXPECT_EQ(number_text(v), c.text) << "bits " << std::hex << c.bits;
    EXPECT_EQ(number_text(-v), Text("-") + (c.text + 1)) << "bits " << std::hex << c.bits;
  }
}

TEST(NumberText, NeverLongerThanThirteen) {
  for (Single v : {-3.4028235E+38f, -1.1754944e-38f, -1.234567e-20f, -7654321.0f}) {
    EXPECT_LE(number_text(v).size(), 13u) << v;
  }
}

}  // namespace
}  // namespace nomen
