#include "nomen/linear_rule.h"

#include <gtest/gtest.h>

namespace nomen::geodesy {
namespace {

TEST(LinearRule, GivesTheOldProgramsDigits) {
  struct Case {
    const char *h, *v, *lat, *lon;
  };
  // The old program's worked example, a point on a middle meridian, and one
  // 200 km west of it.
  for (const Case& c : {Case{"7412", "6170", "55.67587", "37.5956"}, Case{"7500", "5541", "50", "39"},
                        Case{"4300", "4500", "40.60639", "18.62931"}}) {
    const auto r = linear_rule(c.h, c.v);
    ASSERT_TRUE(r) << c.h << " " << c.v;
    EXPECT_EQ(r->latitude_text, c.lat);
    EXPECT_EQ(r->longitude_text, c.lon);
  }
}

TEST(LinearRule, EmptyWhereTheOldProgramStops) {
  // No row letter for a latitude of 764° or more: a run-time error.
  EXPECT_FALSE(linear_rule("7412", "90000"));
  EXPECT_FALSE(linear_rule("7412", "abc"));
}

}  // namespace
}  // namespace nomen::geodesy
