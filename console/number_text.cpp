// Number text, step by step: sign, 16 significant digits of the exact value,
// rounding half up to 7 digits at the 8th, trailing zeros dropped, then the
// plain form or the exponent form.
//
// Most numbers get their 7 digits straight from the exact value in integer
// arithmetic, without the 16 digits in between (seven_digits_exact); the
// very large and the very small take the 16 digits from to_chars.
#include "console/number_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace nomen {

namespace {

__extension__ typedef unsigned __int128 U128;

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

// 5^i for i up to kMaxPow5, exact: 5^44 < 2^103, so a 24-bit significand
// times any of them fits in 128 bits.
constexpr int kMaxPow5 = 44;
constexpr std::array<U128, kMaxPow5 + 1> kPow5 = [] {
  std::array<U128, kMaxPow5 + 1> p{};
  p[0] = 1;
  for (int i = 1; i <= kMaxPow5; ++i) p[i] = p[i - 1] * 5;
  return p;
}();

// The two digits of 0 <= v < 100 at p.
void put_pair(char* p, std::uint32_t v) {
  static constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
      t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
      t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
  }();
  p[0] = kPairs[2 * v];
  p[1] = kPairs[2 * v + 1];
}

// The 7 digits of a > 0, rounded half up at the 8th of its 16 correctly
// rounded digits, trailing zeros dropped; false, with g untouched, when a is
// outside 2^-94 <= a < 2^56 (about 5e-29 to 7e16). In that range the scale
// 10^s below needs no division (s >= 0) and 5^s no more than 128 bits.
//
// The two roundings in a row come to one test on the exact value. With
// 10^k <= a < 10^(k+1) and u = 10^(k-15) the unit of the 16th digit, the
// 7 digits go up exactly when the remainder below the 7th digit, in units
// u, rounds to nearest (ties to even) to 5 * 10^8 or more, that is when it
// is at least 5 * 10^8 - 1/2: the tie there rounds to the even 5 * 10^8.
// In halves of u, w = floor(2a/u) lies in [2*10^15, 2*10^16); the 7 digits
// are w / (2*10^9), and they go up when the remainder is 10^9 - 1 or more
// (the floor changes nothing: the bound is whole). A 16-digit rounding that
// carries to 10^(k+1) is 9999999 rounding up here: the same "1" at k + 1.
bool seven_digits_exact(Single a, Digits& g) {
  const auto bits = std::bit_cast<std::uint32_t>(a);
  const int biased = static_cast<int>(bits >> 23);  // the sign bit is clear
  if (biased == 0 || biased == 255) return false;
  // a = m * 2^(e2 - 23) with 2^23 <= m < 2^24, so 2^e2 <= a < 2^(e2 + 1).
  const std::uint64_t m = (bits & 0x7fffffu) | 0x800000u;
  const int e2 = biased - 127;
  // floor((e2 + 1) * log10(2)): k is this or one less.
  const int k_high = ((e2 + 1) * 78913) >> 18;
  // w10 = floor(2a * 10^s) with s = 16 - k_high: w itself when k is
  // k_high - 1, ten times w (plus a digit) when k is k_high.
  const int s = 16 - k_high;
  if (s < 0 || s > kMaxPow5) return false;
  const U128 p = m * kPow5[static_cast<std::size_t>(s)];  // a * 5^s / 2^(e2-23)
  const int shift = e2 - 22 + s;                          // times 2^(e2-23+1+s)
  const auto w10 = static_cast<std::uint64_t>(shift >= 0 ? p << shift : p >> -shift);
  int k = k_high - 1;
  std::uint64_t w = w10;
  if (w10 >= 20'000'000'000'000'000u) {
    w = w10 / 10;
    k = k_high;
  }

  auto q = static_cast<std::uint32_t>(w / 2'000'000'000u);
  if (w % 2'000'000'000u >= 999'999'999u) ++q;
  if (q == 10'000'000u) {  // 9999999 rounded up to 10^(k+1)
    q = 1'000'000u;
    ++k;
  }
  // 10^6 <= q < 10^7: its first digit, then three pairs of digits, so that
  // no digit waits on the division for the one after it.
  const std::uint32_t high = q / 10'000;  // 100..999
  const std::uint32_t low = q % 10'000;
  g.d[0] = static_cast<char>('0' + high / 100);
  put_pair(g.d + 1, high % 100);
  put_pair(g.d + 3, low / 100);
  put_pair(g.d + 5, low % 100);
  g.n = 7;
  g.x = k - 6;
  g.drop_trailing_zeros();
  return true;
}

// The 7 digits of a, as seven_digits_exact, for any a > 0: the exact binary
// value to 16 significant digits, rounded to nearest (a Single widens
// exactly to double; to_chars with a precision rounds the exact expansion
// as printf does): "d.ddddddddddddddde+xx", then rounded half up at the 8th.
Digits seven_digits_from_sixteen(Single a) {
  char buf[32];
  const char* end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(a),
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
  return g;
}

}  // namespace

Text number_text(Single v) {
  // The text is put together here, at most 13 characters, and copied once.
  char out[16];
  std::size_t len = 0;
  out[len++] = std::signbit(v) && v != 0 ? '-' : ' ';
  if (v == 0) {
    out[len++] = '0';
    return Text(out, len);
  }
  // A whole number below 10^7 in size is its digits: the common case of
  // sheet numbers, without the exact expansion.
  const Single a = std::fabs(v);
  if (a < 1e7f && a == static_cast<Single>(static_cast<int>(a))) {
    const char* end = std::to_chars(out + len, out + sizeof out, static_cast<int>(a)).ptr;
    return Text(out, static_cast<std::size_t>(end - out));
  }

  Digits g;
  if (!seven_digits_exact(a, g)) g = seven_digits_from_sixteen(a);

  const int n = g.n;
  const int x = g.x;
  if (std::abs(x) > 7 || x + n > 7) {
    out[len++] = g.d[0];
    if (n > 1) {
      out[len++] = '.';
      for (int i = 1; i < n; ++i) out[len++] = g.d[i];
    }
    const int e = x + n - 1;
    out[len++] = 'E';
    out[len++] = e < 0 ? '-' : '+';
    const int ae = std::abs(e);
    if (ae >= 100) out[len++] = static_cast<char>('0' + ae / 100);
    out[len++] = static_cast<char>('0' + ae / 10 % 10);
    out[len++] = static_cast<char>('0' + ae % 10);
    return Text(out, len);
  }
  const int p = x + n;  // digits before the point
  if (p >= n) {
    for (int i = 0; i < n; ++i) out[len++] = g.d[i];
    for (int i = n; i < p; ++i) out[len++] = '0';
  } else if (p > 0) {
    for (int i = 0; i < p; ++i) out[len++] = g.d[i];
    out[len++] = '.';
    for (int i = p; i < n; ++i) out[len++] = g.d[i];
  } else {
    out[len++] = '.';
    for (int i = p; i < 0; ++i) out[len++] = '0';
    for (int i = 0; i < n; ++i) out[len++] = g.d[i];
  }
  return Text(out, len);
}

}  // namespace nomen
