// Reading one item from a typed input line: a scanner over the line for the
// number grammar, and the quote and comma rules of a text item.
//
// A decimal number is scanned into its significant digits (at most 18), a
// power of ten and the facts the suffix rules need (point, exponent). The
// value is then formed by handing a canonical "<digits>e<power>" string to
// strtod, which rounds correctly to double, and rounding that double to a
// Single.
#include "console/input_item.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nomen {

namespace {

constexpr std::size_t kSignificantDigits = 18;
// Far beyond any double: a power of ten clamped to this still overflows or
// underflows as the exact one would, and the sums below cannot wrap.
constexpr long long kPowerLimit = 1'000'000;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Walks a line; blanks are skipped wherever the number grammar ignores them.
class Scanner {
 public:
  explicit Scanner(std::string_view line) : line_(line) {}

  // The next character after any blanks, or -1 at the end of the line.
  int peek_past_blanks() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
    return peek();
  }
  // The character at the position itself, or -1 at the end of the line.
  int peek() const {
    return pos_ < line_.size() ? static_cast<unsigned char>(line_[pos_]) : -1;
  }
  void advance() { ++pos_; }
  // True when nothing but blanks is left.
  bool only_blanks_left() { return peek_past_blanks() == -1; }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

// The parts of a scanned decimal number: |value| = digits * 10^power.
struct Decimal {
  // The significant digits kept, no leading zero.
  struct Digits {
    char d[kSignificantDigits];
    std::size_t n = 0;
    bool empty() const { return n == 0; }
    std::size_t size() const { return n; }
    void push(char c) { d[n++] = c; }
    const char* begin() const { return d; }
    const char* end() const { return d + n; }
  };
  bool negative = false;
  Digits digits;
  bool digits_dropped = false;  // a significant digit past the 18th before the point
  long long power = 0;
  bool has_point = false;
  bool has_exponent = false;
};

// The digits, point and exponent of a decimal number, blanks ignored.
Decimal scan_decimal(Scanner& s) {
  Decimal d;
  int c = s.peek_past_blanks();
  if (c == '+' || c == '-') {
    d.negative = c == '-';
    s.advance();
  }
  for (;;) {
    c = s.peek_past_blanks();
    if (is_digit(c)) {
      if (d.digits.empty() && c == '0') {
        // A leading zero is no significant digit; after the point it still
        // shifts the value.
        if (d.has_point) --d.power;
      } else if (d.digits.size() < kSignificantDigits) {
        d.digits.push(static_cast<char>(c));
        if (d.has_point) --d.power;
      } else if (!d.has_point) {
        d.digits_dropped = true;
        if (d.power < kPowerLimit) ++d.power;
      }
      s.advance();
    } else if (c == '.' && !d.has_point) {
      d.has_point = true;
      s.advance();
    } else {
      break;
    }
  }
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    d.has_exponent = true;
    s.advance();
    bool negative_exponent = false;
    c = s.peek_past_blanks();
    if (c == '+' || c == '-') {
      negative_exponent = c == '-';
      s.advance();
    }
    long long exponent = 0;
    while (is_digit(c = s.peek_past_blanks())) {
      exponent = std::min(exponent * 10 + (c - '0'), kPowerLimit);
      s.advance();
    }
    d.power += negative_exponent ? -exponent : exponent;
  }
  d.power = std::clamp(d.power, -kPowerLimit, kPowerLimit);
  return d;
}

// Whether a "%" (16 bits) or "&" (32 bits) entry is a whole number in range.
bool fits_integer_suffix(const Decimal& d, bool wide32) {
  if (d.has_point || d.has_exponent || d.digits_dropped) return false;
  // At most 18 digits: the whole number fits a long long.
  long long magnitude = 0;
  for (char c : d.digits) magnitude = magnitude * 10 + (c - '0');
  const long long v = d.negative ? -magnitude : magnitude;
  return wide32 ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= INT16_MIN && v <= INT16_MAX);
}

// The Single nearest the double nearest the decimal value.
// The fast path below needs double arithmetic rounded to double.
static_assert(FLT_EVAL_METHOD == 0, "double expressions must be evaluated in double");

// Up to 15 digits are exact in a double, and so is every power of ten up
// to 10^22; one multiplication or division of exact operands then rounds
// correctly by itself.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The double nearest digits * 10^power.
double nearest_double(const Decimal& d) {
  if (d.digits.size() <= 15 && d.power >= -22 && d.power <= 22) {
    std::int64_t m = 0;
    for (char c : d.digits) m = m * 10 + (c - '0');
    const double whole = static_cast<double>(m);
    return d.power >= 0 ? whole * kPowersOfTen[d.power] : whole / kPowersOfTen[-d.power];
  }
  const std::string canonical =
      std::string(d.digits.begin(), d.digits.end()) + 'e' + std::to_string(d.power);
  return std::strtod(canonical.c_str(), nullptr);
}

// Errors are returned, not thrown, so that a refused line costs no more than
// an accepted one.
constexpr int kOverflow = static_cast<int>(Err::kOverflow);
constexpr int kTypeMismatch = static_cast<int>(Err::kTypeMismatch);

// The value, or 0 with error set to Overflow.
Single decimal_value(const Decimal& d, int& error) {
  if (d.digits.empty()) return 0.0f;
  const double x = nearest_double(d);
  // Halfway between the largest Single and 2^128 rounds up (the largest
  // Single has an odd significand), so from here on the Single would be
  // infinite. Checking first keeps the conversion below defined.
  constexpr double kSingleOverflow = 0x1.ffffffp+127;
  if (!(x < kSingleOverflow)) {
    error = kOverflow;
    return 0.0f;
  }
  const Single magnitude = static_cast<Single>(x);
  if (magnitude == 0.0f) return 0.0f;
  return d.negative ? -magnitude : magnitude;
}

// A "&H" hexadecimal or "&O" / "&" octal number; the scanner stands just
// after the "&". Its digits end at the first character that is not one.
SingleItem read_radix(Scanner& s) {
  unsigned base = 8;
  const int letter = s.peek();
  if (letter == 'H' || letter == 'h') {
    base = 16;
    s.advance();
  } else if (letter == 'O' || letter == 'o') {
    s.advance();
  }
  std::uint64_t value = 0;
  bool too_wide = false;
  for (;;) {
    const int c = s.peek();
    unsigned digit;
    if (is_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
    if (value > UINT32_MAX) {
      too_wide = true;
      value = UINT32_MAX;  // keeps the product in range while digits remain
    }
    s.advance();
  }
  if (too_wide) return {std::nullopt, kOverflow};
  if (!s.only_blanks_left()) return {};
  // Up to 16 bits the pattern is a signed 16-bit number, else a signed
  // 32-bit one.
  const std::int32_t n = value <= UINT16_MAX
                             ? static_cast<std::int16_t>(static_cast<std::uint16_t>(value))
                             : static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return {static_cast<Single>(n)};
}

// The line without the blanks at its end, which follow an item without
// changing it; eight at a time.
std::string_view without_trailing_blanks(std::string_view line) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  std::size_t n = line.size();
  for (std::uint64_t w; n >= 8; n -= 8) {
    std::memcpy(&w, line.data() + n - 8, 8);
    if (w != kBlanks) break;
  }
  while (n > 0 && line[n - 1] == ' ') --n;
  return line.substr(0, n);
}

}  // namespace

// Every digit of such an answer is significant and the value is one exact
// operation away, so it is formed here without the scanner, to the value
// the scanner's path gives.
bool read_plain_decimal(std::string_view line, Single& value) {
  line = without_trailing_blanks(line);
  if (line.empty() || line.size() > 15) return false;
  std::int64_t digits = 0;
  std::size_t after_point = 0;
  bool point = false;
  bool any_digit = false;
  for (char c : line) {
    if (is_digit(c)) {
      digits = digits * 10 + (c - '0');
      any_digit = true;
      if (point) ++after_point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!any_digit) return false;
  const double whole = static_cast<double>(digits);
  value = digits == 0 ? 0.0f
                      : static_cast<Single>(after_point == 0 ? whole : whole / kPowersOfTen[after_point]);
  return true;
}

SingleItem read_single(std::string_view line) {
  if (Single v; read_plain_decimal(line, v)) return {v};
  Scanner s(line);
  if (s.peek_past_blanks() == '&') {
    s.advance();
    return read_radix(s);
  }
  const Decimal d = scan_decimal(s);
  const int suffix = s.peek_past_blanks();
  if (suffix == '!' || suffix == '#') {
    s.advance();
  } else if (suffix == '%' || suffix == '&') {
    if (!fits_integer_suffix(d, suffix == '&')) return {std::nullopt, kTypeMismatch};
    s.advance();
  }
  // The value is formed before the rest of the line is looked at, so an
  // overflow is reported even when stray characters follow.
  int error = 0;
  const Single v = decimal_value(d, error);
  if (error != 0) return {std::nullopt, error};
  if (!s.only_blanks_left()) return {};
  return {v};
}

std::optional<Single> read_single_item(std::string_view line) {
  const SingleItem r = read_single(line);
  if (r.error != 0) throw RunError(r.error);
  return r.value;
}

std::optional<std::string_view> read_text_item(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string_view();
  const std::string_view rest = line.substr(first);
  if (rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return rest.substr(1);
    if (rest.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
    return rest.substr(1, close - 1);
  }
  // A comma would begin a second item. (The item is short, mostly one
  // character: looked for in line, without a library call.)
  const std::string_view item = without_trailing_blanks(rest);
  if (std::find(item.begin(), item.end(), ',') != item.end()) return std::nullopt;
  return item;
}

}  // namespace nomen
