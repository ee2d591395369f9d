// The grid arithmetic of the sheet rules: where a point lies inside its
// million sheet, and which cell of a grid holds it. Two ways to the same
// numbers:
//
//   - the extended arithmetic, as each step is stated: one extended
//     expression per value, stored once as a Single. It is the definition of
//     what the rules compute, and it serves every Single.
//
//   - a shortcut in integer arithmetic on the Singles' bits, for a latitude
//     and a longitude below 2^24 degrees in size (exact_grid::in_domain),
//     where every step of the extended arithmetic turns out to be exact:
//
//     * Remainders. For a Single x = M * 2^e of the domain (M below 2^24,
//       e <= 0), a quotient x / 6 that is not a whole number lies at least
//       2^e / 6 from every whole number, while rounding it to 64 significant
//       bits moves it by at most 2^-64 * |x / 6| < 2^(e-40) / 6. So the
//       truncated quotient is the exact one, trunc(x / 6) * 6 is exact, and
//       so is the difference: a multiple of 2^e below 6 in size, a Single.
//       The remainder is the exact x - 6 * trunc(x / 6) (and likewise
//       with 4).
//     * Rows. For a remainder r = M * 2^e and a row height h = H * 2^f
//       (M and H below 2^24), a quotient r / h that is not a whole number
//       lies at least 2^min(e,f) / h from every whole number. That is either at least 2^e / h, more than the rounding moves it
//       (below 2^(e-40) / h), or at least 2^f / h = 1 / H, more than 2^-24,
//       while the rounding moves a quotient below 48 by less than 2^-58.
//       Again the truncated quotient is the exact one.
//     * Columns. A column width is a power of two: the division is exact.
//     * Sheet numbers. Columns, rows and sheet numbers are whole numbers
//       below 2^13 in size: exact, and never a negative zero (a sum or a
//       difference of two whole numbers that cancels is +0).
//
//     With the remainders exact, |r| * 2^27 rounded down (27 bits below the
//     point, enough for every row height, which is a whole multiple of 2^-27)
//     decides every comparison: |r| >= n * h exactly when
//     floor(|r| * 2^27) >= n * h * 2^27, a whole number. So a cell is a
//     division of whole numbers, and floor(|x| * 2^27) modulo 6 * 2^27 (below
//     2^51 for |x| < 2^24) is floor(|r| * 2^27) for the remainder r of x.
//
//   The shortcut is compared with the extended arithmetic for every Single
//   of its domain outside the test suite; the tests pin its boundaries.
#pragma once

#include <bit>
#include <cstdint>

#include "nomenclature/designation.h"
#include "numeric/extended.h"

namespace nomen {

// --- The extended arithmetic ---

// Degrees east of the million sheet's western edge and north of its southern
// edge, truncated toward zero, so that a negative coordinate gives a
// remainder of its own sign.
inline Single longitude_remainder(Single longitude) {
  constexpr Single k6 = 6.0f;  // degrees of longitude per million sheet
  return store(wide(longitude) - trunc(wide(longitude) / wide(k6)) * wide(k6));
}
inline Single latitude_remainder(Single latitude) {
  constexpr Single k4 = 4.0f;  // degrees of latitude per million sheet
  return store(wide(latitude) - trunc(wide(latitude) / wide(k4)) * wide(k4));
}

// The grid column (from 1 at the west) and grid row (from 1 at the north) of
// the cell that holds a point, from its remainders. A template on the grid,
// so that each grid's constants are known where its cell is formed: a
// division by a width that is a power of two is then the exact
// multiplication by its inverse, with the same bits.
template <const Grid& g>
Single grid_column(Single longitude_remainder) {
  // At the 1:200,000 grid the width is 1 and the quotient is the remainder
  // itself, exactly.
  return store(trunc(wide(longitude_remainder) / wide(g.width)) + wide(1.0f));
}
template <const Grid& g>
Single grid_row(Single latitude_remainder) {
  // A remainder of 0 is the southern edge: the last row, N.
  return store(wide(g.size) - trunc(wide(latitude_remainder) / wide(g.height)));
}

// 1 to N along the northernmost row, N * N at the south-eastern corner.
inline Single sheet_number(const Grid& g, Single column, Single row) {
  return store((wide(row) - wide(1.0f)) * wide(g.size) + wide(column));
}

// --- The integer shortcut ---

namespace exact_grid {

// Bits below the point of the scaled remainders.
inline constexpr int kFractionBits = 27;
inline constexpr std::uint32_t kOne = std::uint32_t{1} << kFractionBits;

// The shortcut's domain: a coordinate below 2^24 in size.
inline constexpr std::uint32_t kLimitBits = 0x4b800000;  // 2^24
constexpr bool in_domain(Single s) {
  return (std::bit_cast<std::uint32_t>(s) & 0x7fffffff) < kLimitBits;
}

// |s| * 2^27 rounded down, for s in the domain (below 2^51).
constexpr std::uint64_t scaled(Single s) {
  const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(s) & 0x7fffffff;
  const int biased_exponent = static_cast<int>(magnitude >> 23);
  if (biased_exponent == 0) return 0;  // below 2^-126
  const std::uint64_t significand = (magnitude & 0x7fffff) | 0x800000;
  // |s| = significand * 2^(biased_exponent - 150).
  const int shift = biased_exponent - 150 + kFractionBits;
  if (shift >= 0) return significand << shift;
  return shift > -32 ? significand >> -shift : 0;
}

// A remainder as the shortcut holds it: its sign and floor(|r| * 2^27).
struct Remainder {
  bool negative;
  std::uint32_t scaled;  // below 6 * 2^27
};

// The remainder of s on division by `whole` (6 or 4), s in the domain. A
// remainder of 0 from a negative s is the Single +0 and behaves as 0.
constexpr Remainder remainder(Single s, std::uint32_t whole) {
  const bool negative = std::bit_cast<std::uint32_t>(s) >> 31;
  return {negative, static_cast<std::uint32_t>(scaled(s) % (std::uint64_t{whole} * kOne))};
}

// Whether the remainder is `whole` or more (negative ones never are).
constexpr bool at_least(Remainder r, std::uint32_t whole) {
  return !r.negative && r.scaled >= whole * kOne;
}

// A grid length scaled by 2^27: a whole number for every width and height.
constexpr std::uint32_t scaled_length(Single length) {
  return static_cast<std::uint32_t>(scaled(length));
}
template <const Grid& g>
inline constexpr std::uint32_t kScaledWidth = scaled_length(g.width);
template <const Grid& g>
inline constexpr std::uint32_t kScaledHeight = scaled_length(g.height);

// A grid cell in whole numbers.
struct Cell {
  std::int32_t column;
  std::int32_t row;
};

template <const Grid& g>
constexpr std::int32_t column(Remainder longitude) {
  static_assert(kScaledWidth<g> * (1.0 / kOne) == g.width, "width not a multiple of 2^-27");
  const auto q = static_cast<std::int32_t>(longitude.scaled / kScaledWidth<g>);
  return longitude.negative ? 1 - q : 1 + q;
}
template <const Grid& g>
constexpr std::int32_t row(Remainder latitude) {
  static_assert(kScaledHeight<g> * (1.0 / kOne) == g.height, "height not a multiple of 2^-27");
  const auto size = static_cast<std::int32_t>(g.size);
  const auto q = static_cast<std::int32_t>(latitude.scaled / kScaledHeight<g>);
  return latitude.negative ? size + q : size - q;
}
template <const Grid& g>
constexpr Cell cell(Remainder longitude, Remainder latitude) {
  return {column<g>(longitude), row<g>(latitude)};
}

constexpr std::int32_t sheet_number(const Grid& g, Cell c) {
  return (c.row - 1) * static_cast<std::int32_t>(g.size) + c.column;
}

}  // namespace exact_grid
}  // namespace nomen
