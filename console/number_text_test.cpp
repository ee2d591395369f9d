#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(NumberText, NeverLongerThanThirteen) {
  for (Single v : {-3.4028235E+38f, -1.1754944e-38f, -1.234567e-20f, -7654321.0f}) {
    EXPECT_LE(number_text(v).size(), 13u) << v;
  }
}

}  // namespace
}  // namespace nomen
