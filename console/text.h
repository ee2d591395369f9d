// Texts: 0 to 32767 characters of 8 bits, with value semantics.
//
// A Text is a std::string used as a sequence of 8-bit codes; no operation
// changes a text in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace nomen {

using Text = std::string;

// Longest text the programs can hold.
inline constexpr std::size_t kMaxTextLength = 32767;

// The text without its leading blanks (code 32 only; a tab stays):
// " 37" -> "37", "   " -> "".
Text left_trim(std::string_view t);

// The one-character text of a code 0..255; any other code is
// "Illegal function call".
Text chr(std::int16_t code);

// a followed by b; a result over 32767 characters is "Illegal function call".
Text concat(std::string_view a, std::string_view b);

// Equal when the codes agree one by one and the lengths are equal: no case
// folding, no trimming ("y" == "y", "y" != "Y", "y" != "y ").
inline bool text_equal(std::string_view a, std::string_view b) { return a == b; }

// Copies the first and the last sizeof(Piece) of n bytes, which together
// cover them all (sizeof(Piece) <= n <= 2 * sizeof(Piece)).
template <class Piece>
void copy_first_and_last(const char* from, char* out, std::size_t n) {
  Piece first, last;
  std::memcpy(&first, from, sizeof first);
  std::memcpy(&last, from + n - sizeof last, sizeof last);
  std::memcpy(out, &first, sizeof first);
  std::memcpy(out + n - sizeof last, &last, sizeof last);
}

// Copies t to out and returns the end of the copy. Most texts the programs
// put together are short: up to 16 bytes go as two pieces of fixed size
// that overlap (a first and a last one), without a library call.
[[gnu::always_inline]] inline char* copy_text(std::string_view t, char* out) {
  const std::size_t n = t.size();
  const char* from = t.data();
  if (n > 16) {
    std::memcpy(out, from, n);
  } else if (n >= 8) {
    copy_first_and_last<std::uint64_t>(from, out, n);
  } else if (n >= 4) {
    copy_first_and_last<std::uint32_t>(from, out, n);
  } else if (n > 0) {
    // 1 to 3: the first, the middle and the last byte.
    out[0] = from[0];
    out[n / 2] = from[n / 2];
    out[n - 1] = from[n - 1];
  }
  return out + n;
}

}  // namespace nomen
