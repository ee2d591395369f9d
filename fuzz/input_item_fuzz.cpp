// libFuzzer harness for the item readers. The input bytes become one typed
// line (code 0 removed, at most 255 characters, as the line editor delivers
// it) and go to both readers, which must not crash and must keep to their
// contract:
//   - a Single result is finite;
//   - the Single reader throws only RunError with "Overflow" or
//     "Type mismatch", and the text reader throws nothing;
//   - a text result is a piece of the line;
//   - a plain decimal line (sign, at most 18 digits with one point, an "e"
//     exponent of at most 4 digits, blanks anywhere) gives the Single of
//     strtod of the line without its blanks, or Overflow when that is out of
//     range.
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     fuzz/input_item_fuzz.cpp console/input_item.cpp console/text.cpp \
//     -o input_item_fuzz
//   ./input_item_fuzz fuzz/corpus/input_item
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/input_item.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& line) {
  std::fprintf(stderr, "%s: line \"%s\"\n", what, line.c_str());
  std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The line without blanks when it is a plain decimal number that strtod
// reads the same way, otherwise empty.
std::string plain_decimal(const std::string& line) {
  std::string s;
  for (char c : line) {
    if (c != ' ') s += c;
  }
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  int digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (is_digit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0 || digits > 18) return {};
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    int exponent_digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) ++exponent_digits;
    if (exponent_digits == 0 || exponent_digits > 4) return {};
  }
  return i == s.size() ? s : std::string();
}

void check_single(const std::string& line) {
  std::optional<nomen::Single> v;
  try {
    v = nomen::read_single_item(line);
  } catch (const nomen::RunError& e) {
    if (e.number != static_cast<int>(nomen::Err::kOverflow) &&
        e.number != static_cast<int>(nomen::Err::kTypeMismatch)) {
      fail("unexpected run-time error", line);
    }
    const std::string plain = plain_decimal(line);
    if (!plain.empty() && e.number == static_cast<int>(nomen::Err::kOverflow) &&
        std::fabs(std::strtod(plain.c_str(), nullptr)) < 0x1.ffffffp+127) {
      fail("overflow on a value in range", line);
    }
    return;
  }
  if (v && !std::isfinite(*v)) fail("non-finite Single", line);
  const std::string plain = plain_decimal(line);
  if (plain.empty()) return;
  const double d = std::strtod(plain.c_str(), nullptr);
  if (std::fabs(d) >= 0x1.ffffffp+127) fail("no overflow on a value out of range", line);
  if (!v) fail("plain decimal refused", line);
  if (*v != static_cast<nomen::Single>(d)) fail("value differs from strtod", line);
}

void check_text(const std::string& line) {
  std::optional<std::string_view> t;
  try {
    t = nomen::read_text_item(line);
  } catch (...) {
    fail("text reader threw", line);
  }
  if (t && !t->empty() && line.find(*t) == std::string::npos) fail("text not from the line", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line;
  for (std::size_t i = 0; i < size && line.size() < 255; ++i) {
    if (data[i] != 0) line += static_cast<char>(data[i]);
  }
  check_single(line);
  check_text(line);
  return 0;
}
