// Number text, step by step: sign, 16 significant digits of the exact value,
// rounding half up to 7 digits at the 8th, trailing zeros dropped, then the
// plain form or the exponent form.
#include "console/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace nomen {

namespace {

void drop_trailing_zeros(std::string& digits, int& x) {
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++x;
  }
}

}  // namespace

Text number_text(Single v) {
  Text out(1, std::signbit(v) && v != 0 ? '-' : ' ');
  if (v == 0) {
    out += '0';
    return out;
  }

  // The exact binary value to 16 significant digits, rounded to nearest
  // (a Single widens exactly to double; printf rounds the exact expansion).
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15e", std::fabs(static_cast<double>(v)));
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 15);
  // |v| = digits (read as a whole number) * 10^x.
  int x = std::atoi(buf + 18) - 15;
  drop_trailing_zeros(digits, x);

  if (digits.size() > 7) {
    const bool up = digits[7] >= '5';
    x += static_cast<int>(digits.size()) - 7;
    digits.resize(7);
    if (up) {
      // A carry through nines: each 9 that turns to 0 is dropped with x
      // raised by one; a carry out of the first digit leaves "1".
      while (!digits.empty() && digits.back() == '9') {
        digits.pop_back();
        ++x;
      }
      if (digits.empty()) {
        digits.assign(1, '1');
      } else {
        ++digits.back();
      }
    }
  }
  drop_trailing_zeros(digits, x);

  const int n = static_cast<int>(digits.size());
  if (std::abs(x) > 7 || x + n > 7) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    const int e = x + n - 1;
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    out += exp;
    return out;
  }
  const int p = x + n;  // digits before the point
  if (p >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(p - n), '0');
  } else if (p > 0) {
    out.append(digits, 0, static_cast<std::size_t>(p));
    out += '.';
    out.append(digits, static_cast<std::size_t>(p));
  } else {
    out += '.';
    out.append(static_cast<std::size_t>(-p), '0');
    out += digits;
  }
  return out;
}

}  // namespace nomen
