#include "sheets/text.h"

#include <charconv>

namespace nomen::sheets {

char32_t next_char(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned b0 = byte(i);
  int extra = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if (b0 >= 0xC2 && b0 < 0xE0) {
    extra = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 < 0xF5) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    ++i;
    return kNotUtf8;
  }
  if (i + extra >= text.size()) {
    ++i;
    return kNotUtf8;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kNotUtf8;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are invalid.
  const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (c < least[extra] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
    ++i;
    return kNotUtf8;
  }
  i += extra + 1;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  // What is not a character (kNotUtf8 from a bad byte, a surrogate, beyond
  // U+10FFFF) is written as U+FFFD, so no invalid byte is ever formed here.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Appends the shown form of at most `limit` characters of the text; false
// when more were left.
bool append_shown(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size(); ++count) {
    if (count == limit) return false;
    const char32_t c = next_char(text, i);
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0) || c == kNotUtf8;
    append_utf8(out, control ? kReplacement : c);
  }
  return true;
}

}  // namespace

void assign_shown(std::string& out, std::string_view text) {
  // Plain ASCII without a control character, as most input is, as it is.
  bool plain = true;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    plain &= (u >= 0x20) & (u < 0x7F);
  }
  if (plain) {
    out.assign(text);
    return;
  }
  out.clear();
  append_shown(out, text, text.size());
}

std::string shown(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string out;
  if (!append_shown(out, text, 80)) out += "...";
  return out;
}

std::string decimal_of_double(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace nomen::sheets
