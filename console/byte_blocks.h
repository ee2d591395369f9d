// Sixteen bytes at a time, for the scans of long texts (typed lines, text
// written to a redirected output): a block of bytes, compared element by
// element with the compiler's vector types, which become the machine's
// vector instructions where it has them.
//
//     Block v = load_block(p);
//     first_flagged((v < 32) | (v == 127))   // index of the first such byte, or 16
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nomen {

using Block = unsigned char __attribute__((vector_size(16)));
// What a comparison of two blocks gives: each byte 0 or all ones.
using BlockFlags = signed char __attribute__((vector_size(16)));

inline Block load_block(const char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

// Index of the first flagged byte, 16 when none is.
inline std::size_t first_flagged(BlockFlags flags) {
  std::uint64_t first, second;  // the bytes 0..7 and 8..15
  std::memcpy(&first, &flags, 8);
  std::memcpy(&second, reinterpret_cast<const char*>(&flags) + 8, 8);
  if constexpr (std::endian::native == std::endian::little) {
    if (first != 0) return static_cast<std::size_t>(std::countr_zero(first)) / 8;
    if (second != 0) return 8 + static_cast<std::size_t>(std::countr_zero(second)) / 8;
  } else {
    if (first != 0) return static_cast<std::size_t>(std::countl_zero(first)) / 8;
    if (second != 0) return 8 + static_cast<std::size_t>(std::countl_zero(second)) / 8;
  }
  return 16;
}

// Whether any byte is flagged.
inline bool any_flagged(BlockFlags flags) {
  std::uint64_t first, second;
  std::memcpy(&first, &flags, 8);
  std::memcpy(&second, reinterpret_cast<const char*>(&flags) + 8, 8);
  return (first | second) != 0;
}

}  // namespace nomen
