// The sheet naming system of the topographic maps built on the
// international 1:1,000,000 grid, from 1:1,000,000 down to 1:2,000, exact.
//
// Everything here is pure: no I/O, no global state, no floating point in any
// decision. Coordinates are held as exact rationals in units of 1/7200
// degree (half an arc second); every sheet border of every scale is a whole
// number of those units, so "which sheet holds this point" is decided by
// integer arithmetic.
//
// Examples:
//     const Sheet s = sheet_at(parse_point("37.6173", "55.7558"), Scale::k25000);
//     name(s) -> "N-37-4-В-а"
//     name(s, Spelling::kLatin) -> "N-37-4-V-a"
//     const Bounds b = bounds(parse_name("N-37-4"));
//     dms_text(b.west) -> "37°30'00\""
//     dms_text(b.south) -> "55°40'00\""
//     decimal_text(b.east, 1) -> "38.0"
//     decimal_text(b.north, 1) -> "56.0"
//     name(parent(s, Scale::k100000)) -> "N-37-4"
//     parse_name("N-37-145") -> throws Error
//
// From 60° (either hemisphere) sheets are published doubled in longitude,
// from 76° to 88° quadrupled (1:200,000: tripled), 1:1,000,000 to 1:10,000;
// 1:300,000, 1:5,000 and 1:2,000 never combined.
//
// The border rule: a sheet holds its western border and its equator-side
// border, not its eastern and poleward ones; the equator belongs to the
// north; 180° E is 180° W (column 1); the polar cap Z holds 88° and the pole.
//
// Errors of input (an unreadable coordinate, an impossible name, a scale
// with no sheet at the point) are thrown as nomen::sheets::Error with a
// message fit to show the user. Every nomen library's error derives from
// nomen::Error, so that one handler catches them all.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nomen/error.h"

namespace nomen::sheets {

// A fault of the input: the message says what is wrong and, where it can,
// what would be right («N-37-145: the 1:100,000 number is 1..144»).
class Error : public nomen::Error {
 public:
  using nomen::Error::Error;
};

// The scales of the system, by the denominator of the scale.
enum class Scale : std::int32_t {
  k1000000 = 1000000,
  k500000 = 500000,
  k300000 = 300000,
  k200000 = 200000,
  k100000 = 100000,
  k50000 = 50000,
  k25000 = 25000,
  k10000 = 10000,
  k5000 = 5000,
  k2000 = 2000,
};

// Every scale, the smallest first (1:1,000,000 ... 1:2,000).
inline constexpr std::array<Scale, 10> kScales{
    Scale::k1000000, Scale::k500000, Scale::k300000, Scale::k200000,
    Scale::k100000,  Scale::k50000,  Scale::k25000,  Scale::k10000,
    Scale::k5000,    Scale::k2000};

// 25000 -> Scale::k25000; anything else throws Error.
Scale scale_of(std::int64_t denominator);

// "1:25,000".
std::string scale_text(Scale s);

class AngleAccess;
struct SheetAccess;

// An exact angle in degrees: a rational number of units of 1/7200 degree.
class Angle {
 public:
  static constexpr std::int64_t kUnitsPerDegree = 7200;

  constexpr Angle() = default;
  // Exactly units / 7200 degrees.
  static Angle from_units(std::int64_t units);
  // Exactly num / den units; den > 0, magnitude below 2^26 units (about
  // 9,300 degrees), else Error.
  static Angle from_ratio(std::int64_t num, std::int64_t den);
  // Exactly digits / 10^decimals degrees, decimals 0..18: a decimal number
  // as written, without a division or a gcd for the common short ones.
  // Error as for from_ratio.
  static Angle from_decimal(std::int64_t digits, int decimals);
  // The exact value of a double (as PROJ returns it), in degrees; Error for
  // NaN, infinities and magnitudes above 9,000 degrees.
  static Angle from_degrees(double degrees);

  // The largest whole number of units not above the angle.
  std::int64_t floor_units() const;
  // True when the angle is a whole number of units (it may lie on a border).
  bool on_grid() const;
  // The nearest double, in degrees (ties to even).
  double degrees() const;
  friend bool operator==(const Angle& a, const Angle& b);
  friend std::strong_ordering operator<=>(const Angle& a, const Angle& b);

 private:
  friend class AngleAccess;
  // The value in units is num / den, in lowest terms, den > 0, each a
  // 128-bit two's-complement integer held as its low and high words.
  // A double's exact value needs a denominator of up to 2^100 (a power of
  // two); the few that need more all lie within 2e-16 degree of zero and
  // are held as a nonzero multiple of 2^-100 unit of the same sign
  // (truncated toward zero), which puts them in the same sheets.
  std::uint64_t num_lo_ = 0;
  std::int64_t num_hi_ = 0;
  std::uint64_t den_lo_ = 1;
  std::int64_t den_hi_ = 0;
};

// Degrees-minutes-seconds, exact: every border is a whole number of half
// seconds («55°40'00"», «37°37'02.5"»); a negative angle gets a "-".
std::string dms_text(const Angle& a);

// Decimal degrees rounded to `decimals` places: «55.6666666667».
std::string decimal_text(const Angle& a, int decimals = 10);

// A point: longitude and latitude, east and north positive.
struct Point {
  Angle lon;
  Angle lat;
};

enum class Axis { kLongitude, kLatitude };

// Reads one coordinate exactly from its text: decimal degrees «37.6173»,
// degrees and minutes «37 37.04», degrees-minutes-seconds «37°37'02.3"»,
// «37:37:02.3», «37d37m02.3s», with a sign or a hemisphere letter (N/S for
// latitude, E/W for longitude, before or after). Latitude beyond ±90 and
// longitude beyond ±180 throw Error.
Angle parse_angle(std::string_view text, Axis axis);

// parse_angle of both, longitude first.
Point parse_point(std::string_view lon, std::string_view lat);

// A sheet: one cell of a scale's grid, or a combined sheet of `span`
// adjacent cells in one grid row, as the sheet is published there.
//
// The grid of a scale covers the globe with cells of that scale's size:
// `row` is counted from the equator, 0 for the first row north of it, -1 for
// the first row south of it; `column` is counted from 180° W, 0 for the
// first cell east of it. A combined sheet names its westernmost cell. The
// polar caps are the sheet Z at 1:1,000,000 (`polar`, row 22 north, -23
// south); no larger-scale sheet is cut from them.
//
// A Sheet is valid once made: the library's functions return only sheets
// that exist, and Sheet::of_cell and Sheet::polar_cap check what they are
// given, so no function that takes a Sheet checks it again.
//
// Examples:
//     name(Sheet::of_cell(Scale::k1000000, 13, 36)) -> "N-37"
//     name(Sheet::of_cell(Scale::k1000000, 15, 37)) -> "P-37,38"
//     Sheet::of_cell(Scale::k1000000, 22, 0) -> throws Error
//     name(Sheet::polar_cap(false)) -> "Z"
class Sheet {
 public:
  // A-1 (1:1,000,000, row 0, column 0).
  constexpr Sheet() = default;
  // The sheet that holds the grid cell at row, column of the scale: the
  // cell's own, or the combined sheet it is a member of. Throws Error for a
  // cell outside the grid (rows from -22·n to 22·n - 1 and columns from 0
  // to 60·n - 1, n cells of the scale per 1:1,000,000 side).
  static Sheet of_cell(Scale scale, std::int32_t row, std::int32_t column);
  // The polar cap Z of the northern or the southern hemisphere.
  static Sheet polar_cap(bool south);

  Scale scale() const { return scale_; }
  std::int32_t row() const { return row_; }
  std::int32_t column() const { return column_; }
  // 1, or 2, 3, 4 for a combined sheet.
  std::int32_t span() const { return span_; }
  bool polar() const { return polar_; }

  friend bool operator==(const Sheet&, const Sheet&) = default;

 private:
  friend struct SheetAccess;
  constexpr Sheet(Scale scale, std::int32_t row, std::int32_t column, std::int32_t span, bool polar)
      : scale_(scale), row_(row), column_(column), span_(span), polar_(polar) {}
  Scale scale_ = Scale::k1000000;
  std::int32_t row_ = 0;
  std::int32_t column_ = 0;
  std::int32_t span_ = 1;
  bool polar_ = false;
};

// A closed box of longitudes and latitudes, south <= north. West <= east
// for a box that does not cross 180°; a box whose west edge is east of its
// east edge crosses it, running east from `west` to 180° and on from -180°
// to `east` (as a GeoJSON bbox does). The outline of a sheet never crosses
// 180° (a sheet at 180° ends there): bounds() always has west < east.
//
// Example:
//     const Bounds across{parse_angle("179", Axis::kLongitude), parse_angle("1", Axis::kLatitude),
//                         parse_angle("-179", Axis::kLongitude), parse_angle("2", Axis::kLatitude)};
//     across.crosses_180() -> true
//     sheets_meeting(across, Scale::k1000000).size() -> 2u
struct Bounds {
  Angle west;
  Angle south;
  Angle east;
  Angle north;

  bool crosses_180() const { return east < west; }
};

// The sheet of a scale that holds the point under the border rule, combined
// where sheets are published combined. Throws Error at 1:500,000 and larger
// inside a polar cap.
Sheet sheet_at(const Point& p, Scale s);

// Every sheet of the scale whose closed outline holds the point: 1, 2 or 4
// sheets, or 3 where combined sheets meet others; row by row from
// the north, west to east (at 180°: the sheet west of it first). Throws
// Error where no sheet of the scale touches the point (inside a cap).
std::vector<Sheet> sheets_touching(const Point& p, Scale s);

// Every sheet of the scale whose closed outline meets the closed box (the
// candidates of a cover), row by row from the north, west to east from the
// box's west edge, across 180° where the box crosses it. Throws Error for
// more than kMaxSheets sheets and for a box whose south is north of its
// north.
std::vector<Sheet> sheets_meeting(const Bounds& box, Scale s);

// The most sheets that sheets_meeting lists and a cover may hold.
inline constexpr std::int64_t kMaxSheets = 4'000'000;

// The grid of a scale (see Sheet::of_cell), in units of 1/7200 degree: the cell at
// row r, column c spans latitudes [r height, (r + 1) height] and longitudes
// [c width - 180°, (c + 1) width - 180°]; rows run from -rows to rows - 1,
// up to the polar caps at ±rows height (88°), columns from 0 to
// columns - 1.
struct Grid {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int32_t rows = 0;
  std::int32_t columns = 0;
};
Grid grid_of(Scale s);

// The outline of the sheet.
Bounds bounds(const Sheet& sheet);

// The centre of the sheet's outline, exact (a whole number of units, or a
// half at 1:5,000 and 1:2,000, whose sheets are an odd number of units wide).
Point centre(const Sheet& sheet);

// The sheets around a sheet, at its own scale, each once, clockwise from the
// north-west: across columns, rows, combined sheets, 180° and the pole.
std::vector<Sheet> neighbours(const Sheet& sheet);

// Where a neighbour lies from a sheet: N, E, S, W where it shares a stretch
// of that side (a combined sheet above two single ones is N of each; the
// polar cap is N of every sheet of the row below it, each of them S of it),
// NE, SE, SW, NW where it touches a corner only.
enum class Direction { kN, kNE, kE, kSE, kS, kSW, kW, kNW };

// "N", "NE", ... "NW".
std::string_view direction_text(Direction d);

// The direction of `other` from `sheet`, two sheets of one scale whose
// outlines touch (as neighbours() gives them; across 180° where they meet
// there). Throws Error for sheets of two scales or that do not touch.
Direction direction(const Sheet& sheet, const Sheet& other);

// The sheet at a smaller scale (or the same) that holds this one. Throws
// Error where none does: the 1:300,000 grid (3 x 3 in the 1:1,000,000
// sheet) is not nested in the 1:500,000 one (2 x 2), and from 76° the
// 1:100,000 quadruples (2° wide) not in the 1:200,000 triples (3° wide).
Sheet parent(const Sheet& sheet, Scale smaller);

// The sheet whose name this one's is built on, which always holds it:
// 1:1,000,000 for 1:500,000 to 1:100,000 (N-37-4 -> N-37, N-37-II -> N-37),
// 1:100,000 for 1:50,000 and 1:5,000 (N-37-4-(1) -> N-37-4), and the next
// scale up for 1:25,000, 1:10,000 and 1:2,000 (N-37-4-А-а -> N-37-4-А).
// Throws Error for a 1:1,000,000 sheet.
Sheet parent(const Sheet& sheet);

// The sheets of a larger scale (or the same) that tile this one exactly,
// row by row from the north, west to east. Throws Error where they do not
// tile it (as for parent) and for the polar cap.
std::vector<Sheet> children(const Sheet& sheet, Scale larger);

// The sheets of the next scale down the list kScales that tile this one,
// 1:1,000,000 -> 1:500,000 -> 1:200,000 -> 1:100,000 -> ... -> 1:2,000, and
// 1:300,000 -> 1:200,000 (the 1:300,000 grid does not nest in the
// 1:500,000 one): N-37 -> its four 1:500,000 sheets, N-37-А -> nine
// 1:200,000 ones, N-37-4 -> four 1:50,000 ones. Throws Error for a 1:2,000
// sheet, for the polar cap, and as children(sheet, scale) does where the
// grids do not nest (from 76°, the 1:200,000 triples and the 1:100,000
// quadruples).
std::vector<Sheet> children(const Sheet& sheet);

// How a name is written.
enum class Spelling {
  // As printed on the maps: «N-37-4-В-а», «IX-N-37», «P-47-9-А,Б»,
  // «F-36-34-(234-б)», «N-37-Б (Ю. П.)».
  kCyrillic,
  // Transliterated: «N-37-4-V-a», «N-37-4-(12-zh)», «N-37-B (Yu. P.)».
  kLatin,
  // As the two old programs print the designation: «N-37-4-V-a (0.25km)»,
  // «1 N-37 (3km)», «N-37-2 (2km)»; north of the equator, 1:1,000,000 to
  // 1:25,000, and from 60° their pairs «P-37-AB (5km)», «P-37-1,2 (2km)»,
  // «P-37-9,10 (1km)», which are the doubled sheets.
  kOldPrograms,
};

// The name of a sheet in a spelling (UTF-8). Throws Error where the
// spelling has no form for the sheet (the old programs' form at 1:10,000,
// in the south, or for a sheet they do not pair as it is published).
// Numbers are never padded; combined names have no blank after the comma.
std::string name(const Sheet& sheet, Spelling spelling = Spelling::kCyrillic);

// name() appended to `out`: with a reused buffer, no allocation per name.
void append_name(std::string& out, const Sheet& sheet, Spelling spelling = Spelling::kCyrillic);

// The scale whose sheet's name a name extends by one designator: 1:100,000
// for 1:50,000 and 1:5,000, 1:5,000 for 1:2,000, 1:1,000,000 for 1:500,000
// to 1:100,000 (the 1:300,000 designator goes before the key), ...; none
// for 1:1,000,000.
std::optional<Scale> scale_named_above(Scale s);

// append_name() for a sheet whose name of one scale above (`above`, the
// sheet of the next smaller scale that holds it, and `above_name`, its name
// in the same spelling) is already written: where the name is that name
// (or, above a combined sheet, its first cell's) and the last designators,
// it is formed so, else written whole. The same
// text as append_name either way; the names of a point at every scale,
// each from the one above, cost about one designator each.
void append_name_below(std::string& out, const Sheet& sheet, const Sheet& above, std::string_view above_name,
                       Spelling spelling = Spelling::kCyrillic);

// Reads a name in any spelling; forgiving where it is unambiguous (case,
// blanks, padded numbers, dashes, a row letter typed in Cyrillic as its
// Latin look-alike, Latin letters in the A B V G scheme where Cyrillic ones
// belong, combined names with the key repeated or members in any order),
// precise where it is not. Throws Error.
//
// Two readings depend on the spelling, and `hint` decides them when the
// text itself does not: «N-37-V» is the 1:200,000 sheet V, or with
// kLatin the 1:500,000 sheet В; «N-37-2» is the 1:100,000 sheet 2, or with
// kOldPrograms the 1:200,000 sheet 2. The old programs' scale suffix
// («N-37-2 (2km)») decides by itself, whatever the hint; the old programs'
// whole designation line («Eto fragment lista N-37-2 (2km)») is read too.
Sheet parse_name(std::string_view text);
Sheet parse_name(std::string_view text, Spelling hint);

// The outline as a closed ring of (longitude, latitude) in degrees, with a
// vertex at least every `step` degrees along each edge, so that the edges
// stay on their meridians and parallels when reprojected.
std::vector<std::array<double, 2>> outline(const Sheet& sheet, double step);

}  // namespace nomen::sheets
