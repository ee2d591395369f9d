// Points to sheets and sheets to outlines, neighbours, parents and
// children, all by integer arithmetic on the global grid of each scale.
#include "sheets/grid.h"

#include <algorithm>
#include <cmath>

#include "sheets/exact.h"

namespace nomen::sheets {
namespace grid {
namespace {

// Negating turns the rounding of floor_div upward; b must be positive, as floor_div requires. For
// 7 / 4 it takes floor(-7 / 4) = -2 and returns 2, where plain division would give 1.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

}  // namespace

// Collects the sheets that share at least a border point with a closed box, from north to south
// and west to east within a row. The box edges arrive rounded inward to whole units; nothing is
// lost, because cell borders lie on whole units too. A single point works as a box of no size.
std::vector<Sheet> meeting(const UnitBox& box, Scale s) {
  const std::int64_t h = cell_height(s), w = cell_width(s);
  const std::int32_t rows = rows_per_hemisphere(s), cols = columns(s);
  // Row r spans [r h, (r + 1) h]; column c spans [c w, (c + 1) w] east of
  // 180° W.
  const std::int64_t row_lo = std::max<std::int64_t>(ceil_div(box.south_ceil, h) - 1, -rows);
  // Both ends count cells that only touch the box. At 1:1,000,000 a row is 4°, so latitude 52°
  // gives ceil(13) - 1 = 12 and floor(13) = 13, the rows on both sides of that border. The clamps
  // drop rows beyond 88°, which can leave the range empty.
  const std::int64_t row_hi = std::min<std::int64_t>(floor_div(box.north_floor, h), rows - 1);
  const std::int64_t col_lo = ceil_div(box.west_ceil + kHalfTurn, w) - 1;
  std::int64_t col_hi = floor_div(box.east_floor + kHalfTurn, w);
  // Unwraps the box so that col_hi stays above col_lo. From 170° E to 170° W in 6° columns, col_lo
  // is 58 and col_hi becomes 1 + 60 = 61: four columns, 58, 59, 0 and 1 after wrapping.
  if (box.crosses_180) col_hi += cols;
  // Columns -1 and `cols` are the last and the first: 180° W is 180° E.
  const std::int64_t col_count = std::min<std::int64_t>(col_hi - col_lo + 1, cols);
  // The caps belong to no grid row and exist at 1:1,000,000 only, so they are tested apart from
  // the row range. A box edge exactly at 88° touches both the cap and the last row.
  const bool north_cap = s == Scale::k1000000 && box.north_floor >= kCap;
  const bool south_cap = s == Scale::k1000000 && box.south_ceil <= -kCap;

  std::vector<Sheet> out;
  if (row_hi >= row_lo && col_count > 0) {
    // Checked before anything is allocated. The product counts grid cells, so a sheet spanning
    // several columns counts once for each of them.
    if ((row_hi - row_lo + 1) * col_count > kMaxSheets) {
      throw Error("more than " + std::to_string(kMaxSheets) + " sheets at " + scale_text(s));
    }
    // The two extra places are for the polar caps.
    out.reserve(static_cast<std::size_t>((row_hi - row_lo + 1) * col_count) + 2);
  }
  if (north_cap) out.push_back(cap(false));
  for (std::int64_t r = row_hi; r >= row_lo && col_count > 0; --r) {
    const std::size_t first = out.size();
    for (std::int64_t k = 0; k < col_count; ++k) {
      // The remainder of a negative number is negative in C++, so the column count is added before
      // the second remainder: -1 of 60 becomes 59.
      const std::int64_t c = ((col_lo + k) % cols + cols) % cols;
      const Sheet sheet = sheet_of_cell(s, static_cast<std::int32_t>(r), static_cast<std::int32_t>(c));
      // A sheet can span several columns and then turns up once per column. Repeats follow one
      // another, except when a whole turn starts in the middle of such a sheet: its remaining
      // columns then come last, and the comparison with the first sheet of the row catches them.
      if (out.size() > first && (out.back() == sheet || out[first] == sheet)) continue;
      out.push_back(sheet);
    }
  }
  if (south_cap) out.push_back(cap(true));
  return out;
}

}  // namespace grid

// Rows count from the equator, row 0 just north of it and row -1 just south, so the valid range is
// -rows to rows - 1. The scale is tested first because a Scale can be cast from any integer.
Sheet Sheet::of_cell(Scale scale, std::int32_t row, std::int32_t column) {
  const std::int32_t n = grid::per_million(scale);
  if (n == 0) throw Error("no such scale: 1:" + std::to_string(static_cast<std::int64_t>(scale)));
  const std::int32_t rows = grid::rows_per_hemisphere(scale), cols = grid::columns(scale);
  if (row < -rows || row >= rows || column < 0 || column >= cols) {
    throw Error("no " + scale_text(scale) + " cell at row " + std::to_string(row) + ", column " +
                std::to_string(column) + " (rows " + std::to_string(-rows) + ".." + std::to_string(rows - 1) +
                ", columns 0.." + std::to_string(cols - 1) + ")");
  }
  return grid::sheet_of_cell(scale, row, column);
}

Sheet Sheet::polar_cap(bool south) { return grid::cap(south); }

namespace {

using namespace grid;

// Rounds up to whole units: 10.5 gives 10 + 1 = 11, and -10.5 gives -11 + 1 = -10. An angle on a
// whole unit stays as it is.
std::int64_t ceil_units(const Angle& a) { return a.floor_units() + (a.on_grid() ? 0 : 1); }

void check_point(const Point& p) {
  const auto beyond = [](const Angle& a, std::int64_t limit) {
    const std::int64_t f = a.floor_units();
    // The two limits need different tests because the floor hides a fraction only at the upper
    // one. Half a unit above 90° has the floor 648000, equal to the limit, so on_grid decides;
    // half a unit below -90° has the floor -648001, which is already beyond.
    return f > limit || (f == limit && !a.on_grid()) || f < -limit;
  };
  if (beyond(p.lat, kPole)) throw Error("latitude " + decimal_text(p.lat, 10) + ": beyond ±90°");
  if (beyond(p.lon, kHalfTurn)) throw Error("longitude " + decimal_text(p.lon, 10) + ": beyond ±180°");
}

[[noreturn]] void no_sheet_in_cap(Scale s) {
  throw Error("no " + scale_text(s) + " sheet is cut from the polar cap Z (from 88° to the pole)");
}

// The enumerators are the denominators, so the smaller scale has the larger number: 1,000,000 >=
// 25,000. Equal scales pass, which lets parent and children accept the sheet's own scale.
bool scale_at_most(Scale smaller, Scale larger) {
  return static_cast<std::int32_t>(smaller) >= static_cast<std::int32_t>(larger);
}

struct UnitBounds {
  std::int64_t west, south, east, north;
};

// Edges in whole units, longitudes counted from Greenwich. A cap has no usable cell, only the sign
// of its row, and reaches round the whole turn; any other sheet is one row high and span() columns
// wide.
UnitBounds unit_bounds(const Sheet& sheet) {
  if (sheet.polar()) {
    return sheet.row() < 0 ? UnitBounds{-kHalfTurn, -kPole, kHalfTurn, -kCap}
                         : UnitBounds{-kHalfTurn, kCap, kHalfTurn, kPole};
  }
  const std::int64_t h = cell_height(sheet.scale()), w = cell_width(sheet.scale());
  const std::int64_t west = -kHalfTurn + sheet.column() * w;
  const std::int64_t south = sheet.row() * h;
  return {west, south, west + sheet.span() * w, south + h};
}

// The other sheet's bounds, moved by a whole turn when they lie wholly east
// or west of the sheet's: a neighbour across 180° is taken where it touches.
UnitBounds beside(const UnitBounds& sheet, UnitBounds other) {
  // The comparisons are strict so that sheets already touching stay put. For a sheet from 174° to
  // 180° and another from -180° to -174°, the second moves to 180°..186° and its west edge meets
  // the first one's east edge.
  if (other.west > sheet.east) {
    other.west -= 2 * kHalfTurn;
    other.east -= 2 * kHalfTurn;
  } else if (other.east < sheet.west) {
    other.west += 2 * kHalfTurn;
    other.east += 2 * kHalfTurn;
  }
  return other;
}

}  // namespace

Scale scale_of(std::int64_t denominator) {
  for (Scale s : kScales) {
    if (static_cast<std::int64_t>(s) == denominator) return s;
  }
  throw Error("1:" + std::to_string(denominator) +
              " is not a scale of the sheet system (1:1,000,000, 1:500,000, 1:300,000, 1:200,000, "
              "1:100,000, 1:50,000, 1:25,000, 1:10,000, 1:5,000, 1:2,000)");
}

std::string scale_text(Scale s) {
  const std::string digits = std::to_string(static_cast<std::int32_t>(s));
  std::string out = "1:";
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes wherever a multiple of three digits remains: in 25000 that is before the third
    // digit, giving 1:25,000.
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

// Gives exactly one sheet, even for a point on a border: the eastern one on a meridian, the one
// nearer the pole on a parallel, and the northern one on the equator. Use sheets_touching to get
// all the sheets at a border.
Sheet sheet_at(const Point& p, Scale s) {
  check_point(p);
  if (per_million(s) == 0) throw Error("no such scale");
  const std::int64_t lat = p.lat.floor_units();
  std::int64_t x = p.lon.floor_units() + kHalfTurn;
  if (x >= 2 * kHalfTurn) x -= 2 * kHalfTurn;  // 180° E is 180° W
  std::int64_t row;
  if (lat >= 0) {
    if (lat >= kCap) {
      if (s != Scale::k1000000) no_sheet_in_cap(s);
      return cap(false);
    }
    row = lat / cell_height(s);
  } else {
    // |lat| rounded down; a sheet holds its equator-side border.
    const std::int64_t a = -(lat + (p.lat.on_grid() ? 0 : 1));
    if (a >= kCap) {
      if (s != Scale::k1000000) no_sheet_in_cap(s);
      return cap(true);
    }
    // Row -1 starts at the equator and the numbers fall towards the pole. At 1:1,000,000 a row is
    // 28800 units: exactly 4° S gives -1 - 1 = -2, while half a unit north of it has a = 28799 and
    // stays in row -1. Using the plain floor would put that point in row -2.
    row = -1 - a / cell_height(s);
  }
  return sheet_of_cell(s, static_cast<std::int32_t>(row), static_cast<std::int32_t>(x / cell_width(s)));
}

std::vector<Sheet> sheets_touching(const Point& p, Scale s) {
  check_point(p);
  // For a point between whole units the west and south values end up one above the east and north
  // ones. The rounding in meeting allows for this and still finds the single row and column.
  std::vector<Sheet> out = meeting(
      {ceil_units(p.lon), ceil_units(p.lat), p.lon.floor_units(), p.lat.floor_units(), false}, s);
  // Only a point inside a cap at a scale other than 1:1,000,000 leaves the list empty.
  if (out.empty()) no_sheet_in_cap(s);
  return out;
}

// Unlike sheets_touching, returns an empty list when the box lies wholly within a cap at a scale
// that has no cap sheet.
std::vector<Sheet> sheets_meeting(const Bounds& box, Scale s) {
  check_point({box.west, box.south});
  check_point({box.east, box.north});
  if (box.south > box.north) throw Error("a box's south edge is north of its north edge");
  return meeting({ceil_units(box.west), ceil_units(box.south), box.east.floor_units(),
                  box.north.floor_units(), box.crosses_180()},
                 s);
}

Grid grid_of(Scale s) {
  if (per_million(s) == 0) throw Error("no such scale");
  return {cell_width(s), cell_height(s), rows_per_hemisphere(s), columns(s)};
}

Bounds bounds(const Sheet& sheet) {
  const UnitBounds b = unit_bounds(sheet);
  return {Angle::from_units(b.west), Angle::from_units(b.south), Angle::from_units(b.east),
          Angle::from_units(b.north)};
}

Point centre(const Sheet& sheet) {
  const UnitBounds b = unit_bounds(sheet);
  // The halves are kept as ratios, so the centre is exact even when the sum of two edges is odd.
  return {Angle::from_ratio(b.west + b.east, 2), Angle::from_ratio(b.south + b.north, 2)};
}

std::vector<Sheet> neighbours(const Sheet& sheet) {
  const UnitBounds b = unit_bounds(sheet);
  // Sheets meeting only at a corner are included, since meeting takes the box as closed. The sheet
  // itself is found too and is erased next.
  std::vector<Sheet> around = meeting({b.west, b.south, b.east, b.north, false}, sheet.scale());
  std::erase(around, sheet);
  // Clockwise from the north-west: the row above west to east, the east
  // side north to south, the row below east to west, the west side south to
  // north. A sheet across 180° is placed where it touches.
  struct Placed {
    Sheet sheet;
    int side;
    std::int64_t key;
  };
  std::vector<Placed> placed;
  for (const Sheet& n : around) {
    const UnitBounds o = beside(b, unit_bounds(n));
    // North and south are tested before east and west, so corner sheets go to the row above or
    // below.
    if (o.south >= b.north) {
      placed.push_back({n, 0, o.west});
    } else if (o.north <= b.south) {
      placed.push_back({n, 2, -o.west});
    } else if (o.west >= b.east) {
      // Negated keys turn the ascending sort into a descending one: the east side runs from the
      // north down and the row below from the east back.
      placed.push_back({n, 1, -o.north});
    } else {
      placed.push_back({n, 3, o.south});
    }
  }
  std::sort(placed.begin(), placed.end(), [](const Placed& x, const Placed& y) {
    return x.side != y.side ? x.side < y.side : x.key < y.key;
  });
  std::vector<Sheet> out;
  out.reserve(placed.size());
  for (const Placed& p : placed) out.push_back(p.sheet);
  return out;
}

std::string_view direction_text(Direction d) {
  // Indexed by the enumerator's value, so the order here must match that of Direction.
  static constexpr std::string_view kText[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  return kText[static_cast<int>(d)];
}

Direction direction(const Sheet& sheet, const Sheet& other) {
  if (sheet.scale() != other.scale()) throw Error("a direction is between two sheets of one scale");
  const UnitBounds b = unit_bounds(sheet);
  const UnitBounds o = beside(b, unit_bounds(other));
  if (o.west > b.east || o.east < b.west || o.south > b.north || o.north < b.south || other == sheet) {
    throw Error(name(other) + " does not touch " + name(sheet));
  }
  // Each axis is 1, -1 or 0, where 0 means that the two ranges overlap. A wider sheet above that
  // overlaps in longitude is therefore plain N, and only a true corner gives a diagonal.
  const int up = o.south >= b.north ? 1 : o.north <= b.south ? -1 : 0;
  const int right = o.west >= b.east ? 1 : o.east <= b.west ? -1 : 0;
  if (up == 0 && right == 0) throw Error(name(other) + " overlaps " + name(sheet));
  static constexpr Direction kByPlace[3][3] = {{Direction::kSW, Direction::kS, Direction::kSE},
                                               {Direction::kW, Direction::kN, Direction::kE},
                                               {Direction::kNW, Direction::kN, Direction::kNE}};
  // Row 0 of the table is south and column 0 is west: up 1 and right -1 read [2][0], NW. The
  // middle entry is never read, because two zeros have thrown above.
  return kByPlace[up + 1][right + 1];
}

Sheet parent(const Sheet& sheet) {
  // The sheet the name is built on.
  const std::optional<Scale> above = scale_named_above(sheet.scale());
  if (!above) throw Error(name(sheet) + " is a 1:1,000,000 sheet, the smallest scale: it has no parent");
  return parent(sheet, *above);
}

std::vector<Sheet> children(const Sheet& sheet) {
  // The next scale down the list, past 1:300,000 (not nested in 1:500,000).
  Scale next = Scale::k2000;
  switch (sheet.scale()) {
    case Scale::k1000000: next = Scale::k500000; break;
    // A 1:1,000,000 cell is cut 6 x 6 at 1:200,000, which both 2 and 3 divide: a 1:500,000 cell
    // holds 3 x 3 of these cells and a 1:300,000 cell 2 x 2.
    case Scale::k500000:
    case Scale::k300000: next = Scale::k200000; break;
    case Scale::k200000: next = Scale::k100000; break;
    case Scale::k100000: next = Scale::k50000; break;
    case Scale::k50000: next = Scale::k25000; break;
    case Scale::k25000: next = Scale::k10000; break;
    case Scale::k10000: next = Scale::k5000; break;
    case Scale::k5000: next = Scale::k2000; break;
    case Scale::k2000:
      throw Error(name(sheet) + " is a 1:2,000 sheet, the largest scale: it has no children");
  }
  return children(sheet, next);
}

Sheet parent(const Sheet& sheet, Scale smaller) {
  if (!scale_at_most(smaller, sheet.scale())) {
    throw Error(scale_text(smaller) + " is not a smaller scale than " + scale_text(sheet.scale()));
  }
  if (sheet.polar()) return sheet;  // only 1:1,000,000 is at most its scale
  // If any sheet of the smaller scale holds this one, it also holds its centre, so one lookup is
  // enough; the comparison of bounds then decides. The middle 1:300,000 column covers 2° to 4° of
  // a 6° sheet, across the 1:500,000 border at 3°, and so is refused.
  const Sheet p = sheet_at(centre(sheet), smaller);
  const UnitBounds inner = unit_bounds(sheet), outer = unit_bounds(p);
  if (inner.west < outer.west || inner.east > outer.east || inner.south < outer.south ||
      inner.north > outer.north) {
    throw Error("no " + scale_text(smaller) + " sheet holds " + name(sheet) + ": it lies across " +
                scale_text(smaller) + " sheets");
  }
  return p;
}

std::vector<Sheet> children(const Sheet& sheet, Scale larger) {
  if (!scale_at_most(sheet.scale(), larger)) {
    throw Error(scale_text(larger) + " is not a larger scale than " + scale_text(sheet.scale()));
  }
  if (sheet.polar() && larger != Scale::k1000000) no_sheet_in_cap(larger);
  const UnitBounds b = unit_bounds(sheet);
  // Moving each edge in by one unit leaves out sheets that only touch the border from outside,
  // which meeting would otherwise return.
  const std::vector<Sheet> out = meeting({b.west + 1, b.south + 1, b.east - 1, b.north - 1, false}, larger);
  for (const Sheet& c : out) {
    const UnitBounds o = unit_bounds(c);
    // A sheet that crosses the border still meets the smaller box, so partial overlaps are caught
    // here instead of being returned as children.
    if (o.west < b.west || o.east > b.east || o.south < b.south || o.north > b.north) {
      throw Error("the " + scale_text(larger) + " sheets do not tile " + name(sheet) + ": " +
                  name(c) + " lies across its border");
    }
  }
  return out;
}

std::vector<std::array<double, 2>> outline(const Sheet& sheet, double step) {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(step > 0) || !std::isfinite(step)) throw Error("the outline step must be a positive number of degrees");
  const UnitBounds b = unit_bounds(sheet);
  const double width = static_cast<double>(b.east - b.west) / Angle::kUnitsPerDegree;
  const double height = static_cast<double>(b.north - b.south) / Angle::kUnitsPerDegree;
  const double across = std::ceil(width / step), up = std::ceil(height / step);
  // Tested while the counts are still doubles, because a tiny step can give a value, even
  // infinity, that does not fit the integer conversion below.
  if (across + up > 1'000'000) throw Error("an outline step that small gives more than 2,000,000 vertices");
  // Rounding up shortens the step to fit the side: 6° with a step of 4° becomes two pieces of 3°.
  const std::int64_t nx = static_cast<std::int64_t>(across), ny = static_cast<std::int64_t>(up);
  std::vector<std::array<double, 2>> ring;
  ring.reserve(static_cast<std::size_t>(2 * (nx + ny) + 1));
  // A vertex k / n of the way from a to b, in units, to degrees.
  const auto at = [](std::int64_t a, std::int64_t b, std::int64_t k, std::int64_t n) {
    return (static_cast<double>(a) + static_cast<double>(b - a) * static_cast<double>(k) /
                                         static_cast<double>(n)) /
           Angle::kUnitsPerDegree;
  };
  const auto deg = [](std::int64_t u) { return static_cast<double>(u) / Angle::kUnitsPerDegree; };
  // Anticlockwise from the south-west corner.
  for (std::int64_t k = 0; k < nx; ++k) ring.push_back({at(b.west, b.east, k, nx), deg(b.south)});
  // Each side leaves out its end corner, which the next side adds as its own k = 0, so no corner
  // is doubled. At k = 0 the interpolation gives the same value as deg, and the sides join
  // exactly.
  for (std::int64_t k = 0; k < ny; ++k) ring.push_back({deg(b.east), at(b.south, b.north, k, ny)});
  for (std::int64_t k = 0; k < nx; ++k) ring.push_back({at(b.east, b.west, k, nx), deg(b.north)});
  for (std::int64_t k = 0; k < ny; ++k) ring.push_back({deg(b.west), at(b.north, b.south, k, ny)});
  // Repeats the first vertex to close the ring, which makes 2 (nx + ny) + 1 vertices in all.
  ring.push_back(ring.front());
  return ring;
}

}  // namespace nomen::sheets
