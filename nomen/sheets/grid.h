// The global grid of each scale, in units of 1/7200 degree.
//
// Every scale cuts each 1:1,000,000 sheet (4° x 6°) into an n x n grid, n
// being its `per_million`; the cells of one scale form one global grid whose
// row r spans latitudes [r h, (r + 1) h] (row 0 just north of the equator,
// row -1 just south of it) and whose column c spans longitudes
// [-180° + c w, -180° + (c + 1) w]. From 60° and from 76° of latitude (in
// either hemisphere) the cells are published combined, as fixed runs of
// 2, 3 or 4 cells of one row that start at a column divisible by the run.
#pragma once

#include <cstdint>

#include "nomen/sheets.h"

namespace nomen::sheets {

// The library's own construction of sheets, which it makes only valid.
struct SheetAccess {
  static constexpr Sheet make(Scale s, std::int32_t row, std::int32_t column, std::int32_t span, bool polar) {
    return Sheet(s, row, column, span, polar);
  }
};

}  // namespace nomen::sheets

namespace nomen::sheets::grid {

inline constexpr std::int64_t kMillionHeight = 4 * 7200;
inline constexpr std::int64_t kMillionWidth = 6 * 7200;
inline constexpr std::int64_t kCap = 88 * 7200;     // the polar caps begin here
inline constexpr std::int64_t kPole = 90 * 7200;
inline constexpr std::int64_t kHalfTurn = 180 * 7200;
inline constexpr std::int32_t kMillionRows = 22;    // rows A..V in each hemisphere
inline constexpr std::int32_t kMillionColumns = 60;

// Cells per 1:1,000,000 sheet along each side.
constexpr std::int32_t per_million(Scale s) {
  switch (s) {
    case Scale::k1000000: return 1;
    case Scale::k500000: return 2;
    case Scale::k300000: return 3;
    case Scale::k200000: return 6;
    case Scale::k100000: return 12;
    case Scale::k50000: return 24;
    case Scale::k25000: return 48;
    case Scale::k10000: return 96;
    case Scale::k5000: return 192;
    case Scale::k2000: return 576;
  }
  return 0;
}

constexpr std::int64_t cell_height(Scale s) { return kMillionHeight / per_million(s); }
constexpr std::int64_t cell_width(Scale s) { return kMillionWidth / per_million(s); }
constexpr std::int32_t rows_per_hemisphere(Scale s) { return kMillionRows * per_million(s); }
constexpr std::int32_t columns(Scale s) { return kMillionColumns * per_million(s); }

// The 1:1,000,000 row (0 = A ... 21 = V) of a grid row, counted from the
// equator in its own hemisphere.
constexpr std::int32_t million_row(Scale s, std::int32_t row) {
  return (row >= 0 ? row : -1 - row) / per_million(s);
}

// How many cells a sheet of the row holds: 2 from 60°, 4 from 76° (3 at
// 1:200,000); 1:300,000, 1:5,000 and 1:2,000 are never combined.
constexpr std::int32_t span(Scale s, std::int32_t row) {
  if (s == Scale::k300000 || s == Scale::k5000 || s == Scale::k2000) return 1;
  const std::int32_t k = million_row(s, row);
  if (k >= 19) return s == Scale::k200000 ? 3 : 4;
  if (k >= 15) return 2;
  return 1;
}

// The sheet of the cell at row, column (the run that holds the cell).
constexpr Sheet sheet_of_cell(Scale s, std::int32_t row, std::int32_t column) {
  const std::int32_t n = span(s, row);
  return SheetAccess::make(s, row, column - column % n, n, false);
}

// The polar cap of a hemisphere.
constexpr Sheet cap(bool south) {
  return SheetAccess::make(Scale::k1000000, south ? -kMillionRows - 1 : kMillionRows, 0, 1, true);
}

// A box by the ceilings of its west and south edges and the floors of its
// east and north edges, in units: all that decides which sheets it meets,
// as every border is a whole number of units.
struct UnitBox {
  std::int64_t west_ceil, south_ceil, east_floor, north_floor;
  bool crosses_180;  // the box runs east from its west edge across 180°
};

// Every sheet of the scale whose closed outline meets the box, row by row
// from the north, west to east from the box's west edge.
std::vector<Sheet> meeting(const UnitBox& box, Scale s);

}  // namespace nomen::sheets::grid
