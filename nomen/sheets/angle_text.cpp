// Angle texts: one coordinate read exactly from decimal degrees, degrees
// and minutes, or degrees-minutes-seconds, and exact angles written as DMS
// or as correctly rounded decimal degrees.
//
// A coordinate is [sign or letter] degrees [minutes [seconds]] [letter]:
//   37.6173   -37.6173   37.6173E   W 37.6173
//   37 37.04              (degrees and minutes, the old programs' answers)
//   37°37'02.3"  37°37′02.3″  37:37:02.3  37 37 02.3  37d37m02.3s
// Only the last of degrees, minutes and seconds may have a fraction;
// minutes and seconds are below 60. In the letter style (37d37m02.3s) an
// "s" after the seconds is their mark, not south.
#include <algorithm>
#include <array>
#include <string>

#include "nomen/sheets.h"
#include "sheets/exact.h"
#include "sheets/text.h"

namespace nomen::sheets {
namespace {

constexpr int kMaxDecimals = 18;

[[noreturn]] void fail(std::string_view text, const std::string& what) {
  throw Error(shown(text) + ": " + what);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

struct Number {
  std::string whole;     // digits before the point, leading zeros dropped
  std::string fraction;  // digits after it, trailing zeros dropped
};

class AngleReader {
 public:
  AngleReader(std::string_view text, Axis axis) : text_(text), axis_(axis) {}

  Angle read() {
    std::string_view s = text_;
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    if (s.empty()) fail(text_, "no coordinate");
    rest_ = s;

    // A leading sign or hemisphere letter.
    int sign = 0;
    char letter = 0;
    if (take("-") || take("\u2212")) {
      sign = -1;
    } else if (take("+")) {
      sign = 1;
    } else if (!rest_.empty() && hemisphere(rest_.front())) {
      letter = rest_.front();
      rest_.remove_prefix(1);
    }
    skip_blanks();

    // Degrees, minutes, seconds, each with its mark.
    Number parts[3];
    int count = 0;
    bool letter_style = false;
    for (; count < 3; ++count) {
      if (rest_.empty() || !(is_digit(rest_.front()) || rest_.front() == '.')) break;
      parts[count] = number();
      if (count == 0) {
        letter_style = take("d") || take("D");
        if (!letter_style && !(take("\u00B0") || take("\u00BA") || take(":"))) {
          if (!blank_then_digit()) {
            ++count;
            break;
          }
        }
      } else if (count == 1) {
        if (!(letter_style ? (take("m") || take("M"))
                           : (take("'") || take("\u2032") || take("\u2019") || take(":")))) {
          if (letter_style || !blank_then_digit()) {
            ++count;
            break;
          }
        }
      } else {
        if (letter_style) {
          if (!take("s")) take("S");
        } else if (!take("\"") && !take("\u2033") && !take("\u201D")) {
          take("''");
        }
      }
      skip_blanks();
    }
    if (count == 0) fail(text_, "no number of degrees");
    skip_blanks();

    // A trailing hemisphere letter.
    if (!rest_.empty() && hemisphere(rest_.front())) {
      if (letter != 0) fail(text_, "two hemisphere letters");
      letter = rest_.front();
      rest_.remove_prefix(1);
    }
    skip_blanks();
    if (!rest_.empty()) {
      std::size_t at = 0;
      std::string bad;
      append_utf8(bad, next_char(rest_, at));
      fail(text_, "«" + shown(bad) + "» is not part of a coordinate");
    }

    if (letter != 0) {
      if (sign != 0) fail(text_, "a sign or a hemisphere letter, not both");
      const char upper = static_cast<char>(letter & ~0x20);
      const bool latitude_letter = upper == 'N' || upper == 'S';
      if (latitude_letter != (axis_ == Axis::kLatitude)) {
        fail(text_, std::string(1, upper) +
                        (latitude_letter ? " is for a latitude; a longitude takes E or W"
                                         : " is for a longitude; a latitude takes N or S"));
      }
      sign = (upper == 'S' || upper == 'W') ? -1 : 1;
    }
    return value(parts, count, sign < 0);
  }

 private:
  bool take(std::string_view mark) {
    if (rest_.substr(0, mark.size()) != mark) return false;
    rest_.remove_prefix(mark.size());
    return true;
  }

  void skip_blanks() {
    while (!rest_.empty() && is_blank(rest_.front())) rest_.remove_prefix(1);
  }

  // Blanks followed by a digit: a blank separates two numbers.
  bool blank_then_digit() {
    std::size_t i = 0;
    while (i < rest_.size() && is_blank(rest_[i])) ++i;
    if (i == 0 || i == rest_.size() || !(is_digit(rest_[i]) || rest_[i] == '.')) return false;
    rest_.remove_prefix(i);
    return true;
  }

  bool hemisphere(char c) const {
    const char upper = static_cast<char>(c & ~0x20);
    return upper == 'N' || upper == 'S' || upper == 'E' || upper == 'W';
  }

  Number number() {
    Number n;
    bool point = false;
    int digits = 0;
    while (!rest_.empty()) {
      const char c = rest_.front();
      if (is_digit(c)) {
        (point ? n.fraction : n.whole) += c;
        ++digits;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
      rest_.remove_prefix(1);
    }
    if (digits == 0) fail(text_, "a lone «.»");
    exponent(n);
    n.whole.erase(0, n.whole.find_first_not_of('0'));
    n.fraction.erase(n.fraction.find_last_not_of('0') + 1);
    return n;
  }

  // A decimal exponent after the digits («1e-05», as programs print small
  // numbers) moves the point; «37E» with no digits after the letter is a
  // hemisphere.
  void exponent(Number& n) {
    if (rest_.size() < 2 || (rest_[0] != 'e' && rest_[0] != 'E')) return;
    std::size_t i = 1;
    const bool minus = rest_[i] == '-';
    if (rest_[i] == '-' || rest_[i] == '+') ++i;
    if (i >= rest_.size() || !is_digit(rest_[i])) return;
    long e = 0;
    for (; i < rest_.size() && is_digit(rest_[i]); ++i) e = std::min(e * 10 + (rest_[i] - '0'), 100000L);
    rest_.remove_prefix(i);
    exponent_ = true;
    std::string digits = n.whole + n.fraction;
    if (digits.find_first_not_of('0') == std::string::npos) return;  // zero, whatever the exponent
    // Far beyond any range or any number of decimals: a few zeros past the
    // limits say the same as a million.
    constexpr long kFar = 400;
    const long point = std::clamp(static_cast<long>(n.whole.size()) + (minus ? -e : e), -kFar, kFar);
    if (point <= 0) {
      n.whole.clear();
      n.fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= static_cast<long>(digits.size())) {
      n.whole = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
      n.fraction.clear();
    } else {
      n.whole = digits.substr(0, static_cast<std::size_t>(point));
      n.fraction = digits.substr(static_cast<std::size_t>(point));
    }
  }

  Angle value(const Number* parts, int count, bool negative) const {
    if (exponent_ && count > 1) fail(text_, "an exponent belongs to decimal degrees only");
    static constexpr std::int64_t kWeight[] = {7200, 120, 2};  // units per degree, minute, second
    const std::int64_t range = axis_ == Axis::kLatitude ? 90 : 180;
    Int128 whole_units = 0;
    for (int k = 0; k < count; ++k) {
      if (k + 1 < count && !parts[k].fraction.empty()) {
        fail(text_, "only the last of degrees, minutes and seconds may have a fraction");
      }
      const std::string& w = parts[k].whole;
      const int v = w.size() > 3 ? 1000 : (w.empty() ? 0 : std::stoi(w));
      if (k == 0 && v > range) out_of_range();
      if (k > 0 && v >= 60) fail(text_, k == 1 ? "the minutes are below 60" : "the seconds are below 60");
      whole_units += Int128{v} * kWeight[k];
    }
    const std::string& fraction = parts[count - 1].fraction;
    if (fraction.size() > kMaxDecimals) {
      fail(text_, "more than " + std::to_string(kMaxDecimals) + " decimals");
    }
    std::int64_t den = 1;
    Int128 frac = 0;
    for (char c : fraction) {
      den *= 10;
      frac = frac * 10 + (c - '0');
    }
    const Int128 num = whole_units * den + frac * kWeight[count - 1];
    if (num > Int128{range} * Angle::kUnitsPerDegree * den) out_of_range();
    return AngleAccess::from_ratio(negative ? -num : num, den);
  }

  [[noreturn]] void out_of_range() const {
    fail(text_, axis_ == Axis::kLatitude ? "out of range: a latitude lies within ±90°"
                                         : "out of range: a longitude lies within ±180°");
  }

  std::string_view text_;
  Axis axis_;
  std::string_view rest_;
  bool exponent_ = false;
};

// Digits of num / den for a positive den, after the point, by long
// division; leaves the remainder in num.
std::string fraction_digits(U128& num, U128 den, int count) {
  std::string digits;
  if (den >> 64 == 0) {
    // The usual denominators (an angle from a double has a power of two
    // times the units per degree) fit 64 bits, and so does the remainder:
    // up to 19 digits come from one division, the remainder times 10^n by
    // the denominator, whose quotient (below 10^n) fits 64 bits.
    const auto d = static_cast<std::uint64_t>(den);
    auto r = static_cast<std::uint64_t>(num);
    digits.resize(static_cast<std::size_t>(count));
    for (int done = 0; done < count;) {
      const int n = std::min(count - done, 19);
      std::uint64_t scale = 1;
      for (int k = 0; k < n; ++k) scale *= 10;
      const U128 scaled = U128(r) * scale;
      auto q = static_cast<std::uint64_t>(scaled / d);
      r = static_cast<std::uint64_t>(scaled - U128(q) * d);
      for (int k = n; k-- > 0;) {
        digits[static_cast<std::size_t>(done + k)] = static_cast<char>('0' + q % 10);
        q /= 10;
      }
      done += n;
    }
    num = r;
    return digits;
  }
  for (int k = 0; k < count; ++k) {
    num *= 10;
    digits += static_cast<char>('0' + static_cast<int>(num / den));
    num %= den;
  }
  return digits;
}

// Adds one to the last digit of a decimal digit string, carrying.
void increment(std::string& digits) {
  for (std::size_t k = digits.size(); k-- > 0;) {
    if (digits[k] != '9') {
      ++digits[k];
      return;
    }
    digits[k] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// Rounds num/den (den > 0) to `decimals` places, ties to even: the digits
// without a point, the whole part first.
std::string rounded_digits(U128 num, U128 den, int decimals) {
  std::string digits;
  if ((num >> 64) == 0 && (den >> 64) == 0) {
    const auto n = static_cast<std::uint64_t>(num), d = static_cast<std::uint64_t>(den);
    digits = std::to_string(n / d);
    num = n % d;
  } else {
    digits = std::to_string(static_cast<unsigned long long>(num / den));
    num %= den;
  }
  digits += fraction_digits(num, den, decimals);
  const U128 twice = num * 2;
  if (twice > den || (twice == den && (digits.back() - '0') % 2 == 1)) increment(digits);
  return digits;
}

// Plain decimal degrees, [sign] digits [. digits], as most batch input is:
// read into one integer over a power of ten. False for anything else, and
// for what the general reader must refuse (out of range, a lone «.», more
// than 18 decimals), which it then reads with its messages.
bool plain_decimal(std::string_view s, Axis axis, Angle& out) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  const bool negative = !s.empty() && s[0] == '-';
  std::size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  const std::size_t number_begin = i;
  while (i < s.size() && s[i] == '0') ++i;
  const std::size_t whole_begin = i;
  std::int64_t whole = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    if (i - whole_begin == 3) return false;
    whole = whole * 10 + (s[i] - '0');
  }
  bool any_digit = i > number_begin;
  std::int64_t fraction = 0;
  int decimals = 0;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i) {
      if (++decimals > kMaxDecimals) return false;
      fraction = fraction * 10 + (s[i] - '0');
    }
    any_digit = any_digit || decimals > 0;
  }
  if (i != s.size() || !any_digit) return false;
  const std::int64_t range = axis == Axis::kLatitude ? 90 : 180;
  if (whole > range || (whole == range && fraction != 0)) return false;
  static constexpr auto kTens = [] {
    std::array<std::int64_t, kMaxDecimals + 1> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
    return p;
  }();
  const Int128 digits = Int128{whole} * kTens[static_cast<std::size_t>(decimals)] + fraction;
  out = AngleAccess::from_decimal(negative ? -digits : digits, decimals);
  return true;
}

}  // namespace

Angle parse_angle(std::string_view text, Axis axis) {
  Angle a;
  if (plain_decimal(text, axis, a)) return a;
  return AngleReader(text, axis).read();
}

Point parse_point(std::string_view lon, std::string_view lat) {
  return {parse_angle(lon, Axis::kLongitude), parse_angle(lat, Axis::kLatitude)};
}

std::string dms_text(const Angle& a) {
  // In units of 1e-12 second, rounded: exact for every angle whose seconds
  // end within 12 decimals.
  constexpr int kPlaces = 12;
  const std::string digits =
      rounded_digits(magnitude(AngleAccess::parts(a).num), U128(AngleAccess::parts(a).den) * 2, kPlaces);
  const U128 total = std::stoull(digits.substr(0, digits.size() - kPlaces));
  std::string fraction = digits.substr(digits.size() - kPlaces);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  const auto two = [](U128 v) {
    std::string s = std::to_string(static_cast<unsigned>(v));
    return s.size() < 2 ? "0" + s : s;
  };
  std::string out = (AngleAccess::parts(a).num < 0 && (total != 0 || !fraction.empty())) ? "-" : "";
  out += std::to_string(static_cast<unsigned long long>(total / 3600)) + "\u00B0";
  out += two(total / 60 % 60) + "'" + two(total % 60);
  if (!fraction.empty()) out += "." + fraction;
  return out + "\"";
}

std::string decimal_text(const Angle& a, int decimals) {
  if (decimals < 0 || decimals > 30) throw Error("decimal places are 0..30");
  std::string digits = rounded_digits(magnitude(AngleAccess::parts(a).num),
                                      U128(AngleAccess::parts(a).den) * Angle::kUnitsPerDegree, decimals);
  const std::size_t whole = digits.size() - decimals;
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string out;
  if (AngleAccess::parts(a).num < 0 && !zero) out += '-';
  out.append(digits, 0, whole);
  if (decimals > 0) {
    out += '.';
    out.append(digits, whole);
  }
  return out;
}

}  // namespace nomen::sheets
