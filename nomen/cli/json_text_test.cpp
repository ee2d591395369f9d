// JSON written straight against the library's own dump of the same value.
#include "json_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>

namespace nomen::cli {
namespace {

std::string dumped(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

TEST(JsonText, StringsAsTheLibraryWritesThem) {
  // Plain, Cyrillic, escapes, controls, DEL, C1 as UTF-8, and broken UTF-8:
  // a lone continuation byte, a cut sequence, overlong forms, a surrogate,
  // beyond U+10FFFF.
  const std::string cases[] = {"",        "N-37-4-В-а", "P-47-9,10", "a\"b\\c", "tab\there\nline\r", "\x01\x1f\x7f",
                               "\xc2\x85", "\x80",       "\xd0",      "\xe0\x80\xaf", "\xc0\xaf", "\xed\xa0\x80",
                               "\xf4\x90\x80\x80", "\xf0\x9f\x97\xba map", "Ю. П.\xff"};
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c);
    EXPECT_EQ(out, dumped(c)) << c;
  }
  std::mt19937_64 rng(11);
  const char alphabet[] = {'a', ' ', '"', '\\', '\x05', '\x7f', '\x80', '\xbf', '\xc2', '\xd0', '\xe0', '\xed',
                           '\xef', '\xf0', '\xf4', '\xf8', '\xa0', '\x90'};
  for (int k = 0; k < 100000; ++k) {
    std::string s(rng() % 20, ' ');  // a tail, one word and a tail, two words and a tail
    for (char& c : s) c = alphabet[rng() % sizeof alphabet];
    std::string out;
    append_json_string(out, s);
    ASSERT_EQ(out, dumped(s));
  }
}

// The digits read back, and are never more than the library's (whose
// digits are not always the shortest, nor the nearest of the shortest);
// laid out as the library lays them out: with as many digits, the same
// text but for the digits.
void expect_double(double v) {
  std::string out;
  append_json_double(out, v);
  const std::string theirs = dumped(v);
  ASSERT_EQ(std::strtod(out.c_str(), nullptr), v) << out;
  ASSERT_LE(out.size(), theirs.size()) << v;
  if (out.size() == theirs.size()) {
    auto layout = [](std::string t) {
      for (char& c : t) c = c >= '0' && c <= '9' ? 'd' : c;
      return t;
    };
    ASSERT_EQ(layout(out), layout(theirs)) << v;
  }
}

TEST(JsonText, DoublesShortestInTheLibrarysLayout) {
  for (double v : {0.0, -0.0, 1.0, 36.0, -63.0, 1e-5, 1e-4, 1.5e-4, 0.001, 1e15, 1e16, 123456789012345678.0, 0.1,
                   55.7, 1e-7, 5e-324, 1.7976931348623157e308, 44.27261837, 1e21, 9.5e14}) {
    expect_double(v);
  }
  std::string nan;
  append_json_double(nan, std::nan(""));
  EXPECT_EQ(nan, "null");
  std::mt19937_64 rng(12);
  for (int k = 0; k < 300000; ++k) {
    const std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) expect_double(v);
    expect_double(static_cast<double>(static_cast<std::int64_t>(rng() % 2592000000) - 1296000000) / 7200);
  }
}

TEST(JsonText, NumbersFromDecimalText) {
  for (const char* text : {"36", "-7", "9223372036854775807", "9223372036854775808", "55.6666666667", "36.0000000000",
                           "-0.5", "1e999", "x"}) {
    std::string out;
    append_json_number(out, text);
    std::int64_t whole = 0;
    const auto r = std::from_chars(text, text + std::strlen(text), whole);
    const bool is_whole = r.ec == std::errc() && *r.ptr == 0;
    EXPECT_EQ(out, is_whole ? dumped(whole) : dumped(std::strtod(text, nullptr))) << text;
  }
}

}  // namespace
}  // namespace nomen::cli
