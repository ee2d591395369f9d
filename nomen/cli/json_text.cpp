#include "json_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace nomen::cli {

namespace {

// Whether the bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing beyond U+10FFFF).
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int k = 2; k <= n; ++k) {
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    }
    p += n + 1;
  }
  return true;
}

// What a text holds that its JSON string must escape (a control character,
// a quote, a backslash: 1) and whether it holds bytes beyond ASCII (2),
// looked at eight bytes at a time.
unsigned json_marks(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  // The high bit of bytes below n (n at most 0x80), and maybe of ones
  // above such a byte: nonzero exactly when one is below n.
  const auto below = [](std::uint64_t x, unsigned n) { return (x - kOnes * n) & ~x; };
  std::uint64_t escapes = 0, high = 0;
  const auto look = [&](std::uint64_t w) {
    escapes |= below(w, 0x20) | below(w ^ (kOnes * '"'), 1) | below(w ^ (kOnes * '\\'), 1);
    high |= w;
  };
  std::size_t k = 0;
  for (; k + 8 <= text.size(); k += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + k, 8);
    look(w);
  }
  if (k < text.size()) {
    char tail[8];
    std::memset(tail, 'a', sizeof tail);  // a byte that is none of them
    std::memcpy(tail, text.data() + k, text.size() - k);
    std::uint64_t w;
    std::memcpy(&w, tail, 8);
    look(w);
  }
  return static_cast<unsigned>((escapes & kHighs) != 0) | static_cast<unsigned>((high & kHighs) != 0) << 1;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  const unsigned marks = json_marks(text);
  const bool plain = !(marks & 1), ascii = !(marks & 2);
  if (plain && (ascii || valid_utf8(text))) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // Escapes and replacements exactly as the library writes them.
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void append_json_double(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  // The shortest digits that read back as v, and their decimal exponent,
  // laid out as the library lays them out: plain from 1e-5 to below 1e15,
  // else with an exponent of at least two digits.
  char sci[32];
  const char* const sci_end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
  const char* p = sci;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[20];
  int k = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), sci_end, exponent);
  const int n = exponent + 1;  // digits before the decimal point
  const std::string_view d(digits, static_cast<std::size_t>(k));
  if (k <= n && n <= 15) {
    out += d;
    out.append(static_cast<std::size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= 15) {
    out += d.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += d.substr(static_cast<std::size_t>(n));
  } else if (-4 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += d;
  } else {
    out += d[0];
    if (k > 1) {
      out += '.';
      out += d.substr(1);
    }
    const int e = n - 1;
    out += e < 0 ? "e-" : "e+";
    if (std::abs(e) < 10) out += '0';
    char buf[8];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, std::abs(e)).ptr);
  }
}

namespace {

__extension__ typedef unsigned __int128 U128;

// n / 10^D with D decimals (n below 2^53 10^D), `negative` with a minus
// sign; without the fraction's trailing zeros (and then without a point)
// when `trim`.
template <int D>
void append_scaled(std::string& out, bool negative, U128 n, bool trim) {
  constexpr std::uint64_t kScale = [] {
    std::uint64_t p = 1;
    for (int k = 0; k < D; ++k) p *= 10;
    return p;
  }();
  char buf[64];
  char* p = buf;
  if (negative) *p++ = '-';
  // The whole part of a value below 2^53 fits 64 bits; so does all of n
  // for most values, where the division by the constant is a product.
  std::uint64_t whole, fraction;
  if (static_cast<std::uint64_t>(n >> 64) == 0) {
    const auto low = static_cast<std::uint64_t>(n);
    whole = low / kScale;
    fraction = low % kScale;
  } else {
    whole = static_cast<std::uint64_t>(n / kScale);
    fraction = static_cast<std::uint64_t>(n % kScale);
  }
  p = std::to_chars(p, buf + 40, whole).ptr;
  int places = D;
  if (trim) {
    while (places > 0 && fraction % 10 == 0) {
      fraction /= 10;
      --places;
    }
  }
  if (places > 0) {
    *p++ = '.';
    for (int k = places - 1; k >= 0; --k) {
      p[k] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    p += places;
  }
  out.append(buf, p);
}

// v with `decimals` places, rounded to nearest (ties to even), from v's
// own bits in integer arithmetic: v = m 2^e exactly, so v 10^decimals =
// m 10^decimals 2^e, and the shift by -e is rounded by the bits it drops.
// False when v is not finite or not below 2^53 in magnitude.
template <int D>
bool append_exact(std::string& out, double v, bool trim) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const bool negative = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return false;
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int e = biased == 0 ? -1074 : biased - 1075;
  if (e > 0) return false;
  constexpr U128 kScale = [] {
    U128 p = 1;
    for (int k = 0; k < D; ++k) p *= 10;
    return p;
  }();
  const int shift = -e;
  if (m <= std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(kScale) && shift < 64) {
    // The same rounding in 64 bits, where the product fits them (every
    // value at 3 places, grid coordinates in metres among them).
    std::uint64_t q = m * static_cast<std::uint64_t>(kScale);
    if (shift > 0) {
      const std::uint64_t all = q;
      q = all >> shift;
      const std::uint64_t rest = all - (q << shift), half = std::uint64_t{1} << (shift - 1);
      q += (rest > half || (rest == half && (q & 1))) ? 1 : 0;
    }
    append_scaled<D>(out, negative, q, trim);
    return true;
  }
  U128 n = U128(m) * kScale;
  if (shift >= 127) {
    n = 0;  // below 2^-74, far below half a unit of the last place
  } else if (shift > 0) {
    const U128 q = n >> shift, rest = n - (q << shift), half = U128{1} << (shift - 1);
    n = q + ((rest > half || (rest == half && (q & 1))) ? 1 : 0);
  }
  append_scaled<D>(out, negative, n, trim);
  return true;
}

bool append_exact(std::string& out, double v, int decimals, bool trim) {
  switch (decimals) {
    case 3: return append_exact<3>(out, v, trim);
    case 6: return append_exact<6>(out, v, trim);
    case 9: return append_exact<9>(out, v, trim);
    default: return false;
  }
}

}  // namespace

void append_fixed(std::string& out, double v, int decimals) {
  if (append_exact(out, v, decimals, false)) return;
  char buf[400];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr);
}

void append_json_rounded(std::string& out, double v, int decimals) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  const std::size_t at = out.size();
  if (!append_exact(out, v, decimals, true)) {
    append_fixed(out, v, decimals);
    if (decimals > 0) {
      while (out.back() == '0') out.pop_back();
      if (out.back() == '.') out.pop_back();
    }
  }
  if (out.compare(at, std::string::npos, "-0") == 0) out.erase(at, 1);
}

void append_json_number(std::string& out, std::string_view text) {
  std::int64_t whole = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), whole);
  if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, whole).ptr);
    return;
  }
  double v = 0;
  const auto d = std::from_chars(text.data(), text.data() + text.size(), v);
  if (d.ec != std::errc() || d.ptr != text.data() + text.size()) v = std::strtod(std::string(text).c_str(), nullptr);
  append_json_double(out, v);
}

}  // namespace nomen::cli
