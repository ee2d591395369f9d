// Number text, step by step: sign, 16 significant digits of the exact value,
// rounding half up to 7 digits at the 8th, trailing zeros dropped, then the
// plain form or the exponent form.
#include "console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace nomen {

namespace {

// Significant digits with a decimal exponent: the value is the digits,
// read as a whole number, times 10^x.
struct Digits {
  char d[16];
  int n;
  int x;

  void drop_trailing_zeros() {
    while (n > 1 && d[n - 1] == '0') {
      --n;
      ++x;
    }
  }
};

}  // namespace

Text number_text(Single v) {
  Text out(1, std::signbit(v) && v != 0 ? '-' : ' ');
  if (v == 0) {
    out += '0';
    return out;
  }
  // A whole number below 10^7 in size is its digits: the common case of
  // sheet numbers, without the exact expansion.
  if (const Single a = std::fabs(v); a < 1e7f && a == static_cast<Single>(static_cast<int>(a))) {
    char digits[8];
    const char* end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(a)).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
    return out;
  }

  // The exact binary value to 16 significant digits, rounded to nearest (a
  // Single widens exactly to double; to_chars with a precision rounds the
  // exact expansion as printf does): "d.ddddddddddddddde+xx".
  char buf[32];
  const char* end = std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<double>(v)),
                                  std::chars_format::scientific, 15).ptr;
  Digits g{};
  g.d[0] = buf[0];
  for (int i = 1; i < 16; ++i) g.d[i] = buf[i + 1];
  g.n = 16;
  int e10 = 0;
  std::from_chars(buf[18] == '+' ? buf + 19 : buf + 18, end, e10);
  g.x = e10 - 15;
  g.drop_trailing_zeros();

  if (g.n > 7) {
    const bool up = g.d[7] >= '5';
    g.x += g.n - 7;
    g.n = 7;
    if (up) {
      // A carry through nines: each 9 that turns to 0 is dropped with x
      // raised by one; a carry out of the first digit leaves "1".
      while (g.n > 0 && g.d[g.n - 1] == '9') {
        --g.n;
        ++g.x;
      }
      if (g.n == 0) {
        g.d[0] = '1';
        g.n = 1;
      } else {
        ++g.d[g.n - 1];
      }
    }
  }
  g.drop_trailing_zeros();

  const int n = g.n;
  const int x = g.x;
  if (std::abs(x) > 7 || x + n > 7) {
    out += g.d[0];
    if (n > 1) {
      out += '.';
      out.append(g.d + 1, static_cast<std::size_t>(n - 1));
    }
    const int e = x + n - 1;
    out += 'E';
    out += e < 0 ? '-' : '+';
    const int a = std::abs(e);
    if (a >= 100) out += static_cast<char>('0' + a / 100);
    out += static_cast<char>('0' + a / 10 % 10);
    out += static_cast<char>('0' + a % 10);
    return out;
  }
  const int p = x + n;  // digits before the point
  if (p >= n) {
    out.append(g.d, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(p - n), '0');
  } else if (p > 0) {
    out.append(g.d, static_cast<std::size_t>(p));
    out += '.';
    out.append(g.d + p, static_cast<std::size_t>(n - p));
  } else {
    out += '.';
    out.append(static_cast<std::size_t>(-p), '0');
    out.append(g.d, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace nomen
