// The designators of a cell of a scale's grid, shared by the name writer
// and the name reader: how each scale divides its parent (the chain of
// levels), a cell's designators, and back.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "nomen/sheets.h"
#include "sheets/grid.h"

namespace nomen::sheets::naming {

using grid::per_million;

// ---- levels of division -------------------------------------------------

enum class Kind {
  kNumber,       // 1:100,000: 1..144
  kRoman,        // 1:200,000: I..XXXVI
  kRomanPrefix,  // 1:300,000: I..IX, before the key
  kCapital,      // 1:500,000 and 1:50,000: А Б В Г
  kSmall,        // 1:25,000: а б в г
  kDigit,        // 1:10,000: 1..4
  kParen,        // 1:5,000: (1)..(256)
  kParenLetter,  // 1:2,000: а..и inside the 1:5,000 parentheses
};

struct Level {
  int factor;  // the parent is cut factor x factor
  Kind kind;
};

struct Chain {
  std::array<Level, 4> levels;
  int count;
};

constexpr Chain chain(Scale s) {
  constexpr Level n{12, Kind::kNumber};
  switch (s) {
    case Scale::k1000000: return {{}, 0};
    case Scale::k500000: return {{Level{2, Kind::kCapital}}, 1};
    case Scale::k300000: return {{Level{3, Kind::kRomanPrefix}}, 1};
    case Scale::k200000: return {{Level{6, Kind::kRoman}}, 1};
    case Scale::k100000: return {{n}, 1};
    case Scale::k50000: return {{n, Level{2, Kind::kCapital}}, 2};
    case Scale::k25000: return {{n, Level{2, Kind::kCapital}, Level{2, Kind::kSmall}}, 3};
    case Scale::k10000:
      return {{n, Level{2, Kind::kCapital}, Level{2, Kind::kSmall}, Level{2, Kind::kDigit}}, 4};
    case Scale::k5000: return {{n, Level{16, Kind::kParen}}, 2};
    case Scale::k2000: return {{n, Level{16, Kind::kParen}, Level{3, Kind::kParenLetter}}, 3};
  }
  return {{}, 0};
}

// A cell by its designators: the 1:1,000,000 row (0 = A) and column
// (1..60), the hemisphere, and the 0-based index at each level, counted
// row by row from the north-west corner of the parent.
struct Designators {
  int million_row = 0;
  int column = 0;
  bool south = false;
  std::array<int, 4> index{};
};

// For one scale at a time, so that every divisor is a constant: names are
// written for every point of a batch.
template <Scale s>
Designators designators_at(std::int32_t row, std::int32_t column) {
  constexpr std::int32_t m = per_million(s);
  Designators d;
  d.south = row < 0;
  const std::int32_t j = d.south ? -1 - row : row;  // rows from the equator
  d.million_row = j / m;
  // Rows inside the 1:1,000,000 sheet from its northern edge: the poleward
  // edge in the north, the equator-side edge in the south.
  const std::int32_t local_row = d.south ? j % m : m - 1 - j % m;
  const std::int32_t local_column = column % m;
  d.column = column / m + 1;
  constexpr Chain c = chain(s);
  std::int32_t rest = m;
  for (int k = 0; k < c.count; ++k) {
    const int f = c.levels[k].factor;
    rest /= f;
    d.index[k] = (local_row / rest) % f * f + (local_column / rest) % f;
  }
  return d;
}

inline Designators designators_of(Scale s, std::int32_t row, std::int32_t column) {
  switch (s) {
    case Scale::k1000000: return designators_at<Scale::k1000000>(row, column);
    case Scale::k500000: return designators_at<Scale::k500000>(row, column);
    case Scale::k300000: return designators_at<Scale::k300000>(row, column);
    case Scale::k200000: return designators_at<Scale::k200000>(row, column);
    case Scale::k100000: return designators_at<Scale::k100000>(row, column);
    case Scale::k50000: return designators_at<Scale::k50000>(row, column);
    case Scale::k25000: return designators_at<Scale::k25000>(row, column);
    case Scale::k10000: return designators_at<Scale::k10000>(row, column);
    case Scale::k5000: return designators_at<Scale::k5000>(row, column);
    case Scale::k2000: return designators_at<Scale::k2000>(row, column);
  }
  return {};
}

// The grid row and column of a cell from its designators.
inline std::pair<std::int32_t, std::int32_t> cell_of(Scale s, const Designators& d) {
  const std::int32_t m = per_million(s);
  const Chain c = chain(s);
  std::int32_t local_row = 0, local_column = 0, rest = m;
  for (int k = 0; k < c.count; ++k) {
    const int f = c.levels[k].factor;
    rest /= f;
    local_row += d.index[k] / f * rest;
    local_column += d.index[k] % f * rest;
  }
  const std::int32_t j = d.million_row * m + (d.south ? local_row : m - 1 - local_row);
  return {d.south ? -1 - j : j, (d.column - 1) * m + local_column};
}

// The 1:200,000 numerals (I..IX also prefix the 1:300,000 key).
inline constexpr std::string_view kRomans[] = {
    "I",     "II",    "III",    "IV",   "V",    "VI",    "VII",    "VIII",  "IX",
    "X",     "XI",    "XII",    "XIII", "XIV",  "XV",    "XVI",    "XVII",  "XVIII",
    "XIX",   "XX",    "XXI",    "XXII", "XXIII", "XXIV", "XXV",    "XXVI",  "XXVII",
    "XXVIII", "XXIX", "XXX",    "XXXI", "XXXII", "XXXIII", "XXXIV", "XXXV", "XXXVI"};

// The scale suffix of the old programs' designations: « (2km)».
inline std::string_view old_suffix(Scale s) {
  switch (s) {
    case Scale::k500000: return " (5km)";
    case Scale::k300000: return " (3km)";
    case Scale::k200000: return " (2km)";
    case Scale::k100000: return " (1km)";
    case Scale::k50000: return " (0.5km)";
    case Scale::k25000: return " (0.25km)";
    default: return "";
  }
}

}  // namespace nomen::sheets::naming
