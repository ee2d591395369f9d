// Tables of typed lines and what the item readers make of them. The first
// tables are the examples documented in input_item.h, the later ones the
// boundaries around them.
#include "console/input_item.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace nomen {
namespace {

struct SingleCase {
  const char* line;
  Single value;
};

struct TextCase {
  std::string line;
  std::string value;
};

std::string value_or_refused(const std::optional<Single>& v) {
  if (!v) return "refused";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%a", static_cast<double>(*v));
  return buf;
}

// The outcome of reading a Single item, as one comparable string:
// the value, "refused", or the error text. The reader that returns its
// error (prompted input's) must give the same outcome as the one that
// throws it.
std::string single_outcome(std::string_view line) {
  const SingleItem r = read_single(line);
  const std::string returned =
      r.error != 0 ? std::string(error_text(r.error)) : value_or_refused(r.value);
  std::string thrown;
  try {
    thrown = value_or_refused(read_single_item(line));
  } catch (const RunError& e) {
    thrown = std::string(error_text(e.number));
  }
  EXPECT_EQ(returned, thrown) << "line \"" << line << '"';
  return thrown;
}

std::string single_text(Single v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%a", static_cast<double>(v));
  return buf;
}

void expect_values(const SingleCase* begin, const SingleCase* end) {
  for (const SingleCase* c = begin; c != end; ++c) {
    EXPECT_EQ(single_outcome(c->line), single_text(c->value)) << "line \"" << c->line << '"';
  }
}

void expect_outcome(std::initializer_list<const char*> lines, const std::string& outcome) {
  for (const char* line : lines) {
    EXPECT_EQ(single_outcome(line), outcome) << "line \"" << line << '"';
  }
}

// --- the examples of the header ---

TEST(InputItemSingle, HeaderExamples) {
  const SingleCase cases[] = {
      {"1 2", 12.0f},   {" 12 ", 12.0f},  {"- 5", -5.0f},   {"5 E 3", 5000.0f},
      {"55.5", 55.5f},  {".5", 0.5f},     {"5E-1", 0.5f},   {"5D-1", 0.5f},
      {"+0.5", 0.5f},   {"1.5E", 1.5f},   {"", 0.0f},       {"+", 0.0f},
      {".", 0.0f},      {"E5", 0.0f},     {"1E-50", 0.0f},  {"5!", 5.0f},
      {"5#", 5.0f},     {"1.5!", 1.5f},   {"5%", 5.0f},     {"-70000&", -70000.0f},
      {"&HFFFF", -1.0f}, {"&H10000", 65536.0f}, {"&H1F", 31.0f}, {"&17", 15.0f},
      {"&O17", 15.0f},  {"&HFFFFFFFF", -1.0f}, {"&H", 0.0f}, {"&", 0.0f},
  };
  expect_values(std::begin(cases), std::end(cases));
  expect_outcome({"55,5", "12abc", "abc", "1.2.3", "1+2", "&H-1", "-&H1", "&H1F%", "&O8"},
                 "refused");
  expect_outcome({"1E39", "&H100000000", "1E39x"}, "Overflow");
  expect_outcome({"1.5%", "40000%", "5E0%", "2147483648&"}, "Type mismatch");
}

TEST(InputItemText, HeaderExamples) {
  const TextCase cases[] = {
      {" y ", "y"},          {"\"y \"", "y "},      {"yes", "yes"},
      {"", ""},              {"   ", ""},           {"a\"b", "a\"b"},
      {"\"a,b\" ", "a,b"},   {"\"ab  ", "ab  "},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(read_text_item(c.line), std::optional<Text>(c.value)) << "line \"" << c.line << '"';
  }
  for (const char* line : {"y,n", "\"y\"n"}) {
    EXPECT_EQ(read_text_item(line), std::nullopt) << "line \"" << line << '"';
  }
}

// --- decimal numbers ---

TEST(InputItemSingle, AcceptedDecimalForms) {
  const SingleCase cases[] = {
      {"   ", 0.0f},
      {"-", 0.0f},
      {"-.", 0.0f},
      {"1.5E+", 1.5f},          // sign without digits: still exponent 0
      {"5e-1", 0.5f},           // letters in either case
      {"5d-1", 0.5f},
      {"0.50", 0.5f},
      {"5.E-1", 0.5f},          // point, then the exponent at once
      {"  -  1 2 . 5  e  +  1  ", -125.0f},  // blanks ignored everywhere
      {"55.75", 55.75f},
      {"37.616665", 37.616665f},
      {"0.1", 0.1f},            // nearest Single, 0.100000001490116...
      {"-3.25", -3.25f},
      {"00000000000000000000012", 12.0f},   // leading zeros are not significant
      {"0.000000000000000000001", 1e-21f},
      {"1234567890123456789012", 1.23456789012e21f},  // digits past the 18th keep the magnitude
      {"1.2345678901234567899999999", 1.2345679f},
      {"3.4028235E38", FLT_MAX},
      {"-3.4028235E38", -FLT_MAX},
      {"3.402823567797336E38", FLT_MAX},    // just below the overflow threshold
      {"1.4E-45", 0x1p-149f},   // smallest subnormal
      {"7.1E-46", 0x1p-149f},   // above half of it: rounds up
      {"7E-46", 0.0f},          // below half of it: 0
      {"1.17549435E-38", FLT_MIN},
      {"0E999999999999", 0.0f}, // no digits, no overflow
      {"1E-99999999999999", 0.0f},
  };
  expect_values(std::begin(cases), std::end(cases));
}

TEST(InputItemSingle, RoundsToDoubleThenToSingle) {
  // 1 + 2^-24 is halfway between 1 and the next Single. 1.0000000596046448
  // is a little above it, but its nearest double is the halfway point
  // itself, which then rounds to even: 1. Rounded straight to a Single it
  // would give 1.0000001.
  EXPECT_EQ(single_outcome("1.0000000596046448"), single_text(1.0f));
  // The full decimal lies above the double halfway between 1 + 2^-24 and the
  // next double and would come out as 1.0000001; its first 18 digits lie
  // below, and only they count.
  EXPECT_EQ(single_outcome("1.0000000596046448864130"), single_text(1.0f));
  EXPECT_EQ(single_outcome("1.0000000596046449"), single_text(1.0000001f));
  // Also near the top of the range: below the overflow threshold as a
  // decimal, but its nearest double is the threshold.
  EXPECT_EQ(single_outcome("3.4028235677973366E38"), "Overflow");
}

TEST(InputItemSingle, ZeroIsPositive) {
  for (const char* line : {"-0", "-", "-0.000", "-1E-50", "-0E5", "-0%"}) {
    const std::optional<Single> v = read_single_item(line);
    ASSERT_TRUE(v.has_value()) << line;
    EXPECT_EQ(*v, 0.0f) << line;
    EXPECT_FALSE(std::signbit(*v)) << line;
  }
}

TEST(InputItemSingle, RefusedWithoutMessage) {
  expect_outcome(
      {
          "1,",        ",",        "1 2 , 3",  // a second item
          "+-5",       "--5",      "5-",       "5+",  // a second sign
          ".5.",       "1E5E5",    "1E5.",     "1.5E+-3",
          "5%%",       "5%x",      "5!!",      "5! 1",  "5 !x",
          "\t5",       "5\t",      "5 \t",     // a tab is no blank
          "x",         "E5x",      "12 abc",   "1e5 h",
      },
      "refused");
}

TEST(InputItemSingle, RefusedWithOverflow) {
  expect_outcome(
      {
          "-1E39",  "3.4028236E38",  "1E400",  "1D309",  "1E99999999999999",
          "123456789012345678901234567890123456789012",
          "340282356779733661637539395458142568448",  // exactly the threshold
          "1E39!x", "1E39,5",  // the error comes before the stray characters
      },
      "Overflow");
}

// --- type suffixes ---

TEST(InputItemSingle, IntegerSuffixLimits) {
  const SingleCase cases[] = {
      {"32767%", 32767.0f},
      {"-32768%", -32768.0f},
      {"+5%", 5.0f},
      {"5 %", 5.0f},
      {"%", 0.0f},
      {"00000000000000000000005%", 5.0f},
      {"2147483647&", 2147483648.0f},  // nearest Single
      {"-2147483648&", -2147483648.0f},
      {"40000&", 40000.0f},
      {"1.5#", 1.5f},
      {"1E3!", 1000.0f},
  };
  expect_values(std::begin(cases), std::end(cases));
  expect_outcome(
      {
          "32768%", "-32769%", "5.%", "5.0%", "5E%", "5D0%", "0.5%",
          "100000000000000000000%",  // more than 18 digits
          "2147483648&", "-2147483649&", "1.0&", "1E3&",
          "40000% x",  // the error comes before the stray characters
      },
      "Type mismatch");
}

// --- hexadecimal and octal numbers ---

TEST(InputItemSingle, RadixNumbers) {
  const SingleCase cases[] = {
      {"&h1f", 31.0f},
      {"&o17", 15.0f},
      {"  &H1F  ", 31.0f},
      {"&H7FFF", 32767.0f},
      {"&H8000", -32768.0f},  // 16 bits: signed
      {"&177777", -1.0f},
      {"&H7FFFFFFF", 2147483648.0f},  // nearest Single
      {"&H80000000", -2147483648.0f},
      {"&37777777777", -1.0f},
      {"&H0000000000FF", 255.0f},     // leading zeros do not widen it
      {"&O", 0.0f},
  };
  expect_values(std::begin(cases), std::end(cases));
  // A blank ends the digits, and no digit of another base belongs.
  expect_outcome({"&H1 F", "& H1F", "&O17 8", "&9", "&HG", "&H1F!", "&H1F,1", "&H1.5"},
                 "refused");
  expect_outcome({"&H100000000", "&40000000000", "&HFFFFFFFFFFFFFFFFFFFF"}, "Overflow");
}

// --- text items ---

TEST(InputItemText, AcceptedForms) {
  const TextCase cases[] = {
      {"\"Y\"", "Y"},
      {"Y", "Y"},
      {"\"\"", ""},
      {"\"", ""},
      {"  \"  x , y  ", "  x , y  "},  // never closed: the rest of the line
      {"\"y\"   ", "y"},
      {"a b ", "a b"},                 // inner blanks stay
      {"y\t", "y\t"},                  // a tab is no blank
      {"\ty", "\ty"},
      {"ab\"", "ab\""},
      {std::string(255, 'z'), std::string(255, 'z')},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(read_text_item(c.line), std::optional<Text>(c.value)) << "line \"" << c.line << '"';
  }
}

TEST(InputItemText, Refused) {
  for (const char* line : {",", "a,", " ,a", "\"y\",n", "\"y\" \"n\"", "\"y\" n", "a\"b,c\""}) {
    EXPECT_EQ(read_text_item(line), std::nullopt) << "line \"" << line << '"';
  }
}

}  // namespace
}  // namespace nomen

namespace nomen {
namespace {

TEST(InputItemSingle, PlainDecimalsReadAsTheScannerReadsThem) {
  // Digits with at most one point (and blanks after them) are read on a
  // path of their own; a leading blank sends the same number through the
  // scanner.
  std::vector<std::string> lines = {"0", "0.0", ".", "1.", "000123", "999999999999999",
                                    "0.00000000000001", "1234567.5", "16777217", "3.4028236"};
  std::uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::size_t length = 1 + (state >> 33) % 15;
    std::string line;
    for (std::size_t j = 0; j < length; ++j) line += static_cast<char>('0' + (state >> (j * 4 % 60)) % 10);
    line[(state >> 20) % length] = '.';
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(single_outcome(line), single_outcome(" " + line)) << "line \"" << line << '"';
    const std::string padded = line + std::string(line.size() * 3, ' ');
    EXPECT_EQ(single_outcome(padded), single_outcome(" " + padded)) << "line \"" << padded << '"';
  }
}

}  // namespace
}  // namespace nomen
