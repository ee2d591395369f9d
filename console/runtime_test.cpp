#include "console/runtime.h"

#include <gtest/gtest.h>

#include <set>

namespace nomen {
namespace {

TEST(ErrorReport, WholeLine) {
  const Module lat{"LATLONOM", 0x1F3C};
  const Module rect{"RECTNOM", 0x1F21};
  EXPECT_EQ(error_report(5, 5, lat, 11),
            "Illegal function call in line 5 of module LATLONOM at address " + code_address(lat, 11));
  // The module field is 8 characters: one blank of padding, then " at".
  EXPECT_EQ(error_report(6, 10, rect, 0),
            "Overflow in line 10 of module RECTNOM  at address " + code_address(rect, 0));
  EXPECT_EQ(error_report(99, 5, lat, 0).substr(0, 26), "Unprintable error in line ");
}

TEST(ErrorReport, AddressesAreFourHexDigitsAndDistinct) {
  const Module m{"RECTNOM", 0x1F21};
  std::set<std::string> seen;
  for (std::size_t i = 0; i < 200; ++i) {
    const std::string a = code_address(m, i);
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(a[4], ':');
    EXPECT_EQ(a.substr(0, 4), "1F21");
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF:"), std::string::npos) << a;
    EXPECT_TRUE(seen.insert(a).second) << a;
  }
}

}  // namespace
}  // namespace nomen
