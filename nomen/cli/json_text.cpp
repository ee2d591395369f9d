#include "json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  bool plain = true;  // nothing to escape
  bool ascii = true;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    plain &= (c >= 0x20) & (c != '"') & (c != '\\');
    ascii &= c < 0x80;
  }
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

void append_fixed(std::string& out, double v, int decimals) {
  char buf[400];
  int e = 0;
  const double f = std::frexp(std::fabs(v), &e);
  if (!(std::fabs(v) < 0x1p53) || decimals > 18) {
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr);
    return;
  }
  __extension__ typedef unsigned __int128 U128;
  const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
  e -= 53;  // |v| = m 2^e, e < 0 here unless v is 0
  U128 n = m;
  for (int k = 0; k < decimals; ++k) n *= 10;
  if (e < 0) {
    const int shift = -e;
    if (shift >= 127) {
      n = 0;  // below 2^-74: rounds to zero
    } else {
      const U128 q = n >> shift, rest = n - (q << shift), half = U128{1} << (shift - 1);
      n = q + ((rest > half || (rest == half && (q & 1))) ? 1 : 0);
    }
  } else {
    n <<= e;
  }
  // The digits, at least decimals + 1 of them, then the point put in.
  char digits[48];
  int count = 0;
  while (n >> 64 != 0) {
    digits[count++] = static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
  }
  // The common case in 64 bits, where a division by 10 is a multiplication.
  auto low = static_cast<std::uint64_t>(n);
  do {
    digits[count++] = static_cast<char>('0' + static_cast<int>(low % 10));
    low /= 10;
  } while (low != 0 || count <= decimals);
  char* p = buf;
  if (std::signbit(v)) *p++ = '-';
  for (int i = count - 1; i >= 0; --i) {
    *p++ = digits[i];
    if (i == decimals && i > 0) *p++ = '.';
  }
  out.append(buf, p);
}

void append_json_rounded(std::string& out, double v, int decimals) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  const std::size_t at = out.size();
  append_fixed(out, v, decimals);
  if (decimals > 0) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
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
