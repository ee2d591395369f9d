#include "sheets/text.h"

#include <gtest/gtest.h>

#include <string>

namespace nomen::sheets {
namespace {

// One rule wherever input is shown: whatever could act on a terminal or is
// not UTF-8 becomes U+FFFD; the rest, Cyrillic included, stays.
TEST(Shown, ControlsAndInvalidBytesBecomeTheReplacementCharacter) {
  const struct {
    std::string text, whole;
  } cases[] = {
      {"N-37-4-В-а", "N-37-4-В-а"},
      {"N-37\x1b[31m", "N-37\uFFFD[31m"},                 // C0: escape
      {std::string("a\0b", 3), "a\uFFFDb"},               // NUL
      {"a\x7f" "b", "a\uFFFDb"},                          // DEL
      {"a\xc2\x85" "b", "a\uFFFDb"},                      // C1, as UTF-8
      {"a\xff\xfe" "b", "a\uFFFD\uFFFDb"},                // not UTF-8
      {"\xd0", "\uFFFD"},                                 // a cut character
      {"  tab\tin  ", "  tab\uFFFDin  "},
  };
  std::string out = "left over";
  for (const auto& c : cases) {
    assign_shown(out, c.text);
    EXPECT_EQ(out, c.whole) << c.text;
  }
}

TEST(Shown, QuotedInputIsTrimmedAndCut) {
  EXPECT_EQ(shown("  N-37 \t"), "N-37");
  EXPECT_EQ(shown(std::string(80, 'x')), std::string(80, 'x'));
  EXPECT_EQ(shown(std::string(81, 'x')), std::string(80, 'x') + "...");
  EXPECT_EQ(shown(std::string(100, '\x01')).substr(0, 6), "\uFFFD\uFFFD");
}

}  // namespace
}  // namespace nomen::sheets
