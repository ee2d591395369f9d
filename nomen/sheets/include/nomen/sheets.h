// The sheet naming system of the topographic maps built on the
// international 1:1,000,000 grid, from 1:1,000,000 down to 1:2,000, exact.
//
// Everything here is pure: no I/O, no global state, no floating point in any
// decision. Coordinates are held as exact rationals in units of 1/7200
// degree (half an arc second); every sheet border of every scale is a whole
// number of those units, so "which sheet holds this point" is decided by
// integer arithmetic.
//
//     sheet_at(parse_point("37.6173", "55.7558"), Scale::s25000)
//         -> name(...) == "N-37-4-В-а"
//     bounds(parse_name("N-37-4"))
//         -> west 37°30', south 55°40', east 38°, north 56°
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
// message fit to show the user.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nomen::sheets {

// A signed 128-bit integer: the numerator of an exact angle.
__extension__ typedef __int128 Int128;

// A fault of the input: the message says what is wrong and, where it can,
// what would be right («N-37-145: the 1:100,000 number is 1..144»).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The scales of the system, by the denominator of the scale.
enum class Scale : std::int32_t {
  s1000000 = 1000000,
  s500000 = 500000,
  s300000 = 300000,
  s200000 = 200000,
  s100000 = 100000,
  s50000 = 50000,
  s25000 = 25000,
  s10000 = 10000,
  s5000 = 5000,
  s2000 = 2000,
};

// Every scale, the smallest first (1:1,000,000 ... 1:2,000).
inline constexpr std::array<Scale, 10> kScales{
    Scale::s1000000, Scale::s500000, Scale::s300000, Scale::s200000,
    Scale::s100000,  Scale::s50000,  Scale::s25000,  Scale::s10000,
    Scale::s5000,    Scale::s2000};

// 25000 -> Scale::s25000; anything else throws Error.
Scale scale_of(std::int64_t denominator);

// "1:25,000".
std::string scale_text(Scale s);

// An exact angle in degrees: a rational number of units of 1/7200 degree.
class Angle {
 public:
  static constexpr std::int64_t kUnitsPerDegree = 7200;

  constexpr Angle() = default;
  // Exactly units / 7200 degrees.
  static Angle from_units(std::int64_t units);
  // Exactly num / den units; den > 0, magnitude below 2^26 units (about
  // 9,300 degrees), else Error.
  static Angle from_ratio(Int128 num, std::int64_t den);
  // Exactly digits / 10^decimals degrees, decimals 0..18: a decimal number
  // as written, without a division or a gcd for the common short ones.
  // Error as for from_ratio.
  static Angle from_decimal(Int128 digits, int decimals);
  // The exact value of a double (as PROJ returns it), in degrees; Error for
  // NaN, infinities and magnitudes above 9,000 degrees.
  static Angle from_degrees(double degrees);

  // The largest whole number of units not above the angle.
  std::int64_t floor_units() const;
  // True when the angle is a whole number of units (it may lie on a border).
  bool on_grid() const;
  // The nearest double, in degrees (ties to even).
  double degrees() const;
  // The value in units is numerator() / denominator(), in lowest terms.
  Int128 numerator() const { return num_; }
  Int128 denominator() const { return den_; }

  friend bool operator==(const Angle& a, const Angle& b);
  friend std::strong_ordering operator<=>(const Angle& a, const Angle& b);

 private:
  // In lowest terms, den_ > 0. A double's exact value needs a denominator
  // of up to 2^100 (a power of two); the few that need more all lie within
  // 2e-16 degree of zero and are held as a nonzero multiple of 2^-100 unit
  // of the same sign (truncated toward zero), which puts them in the same
  // sheets.
  Int128 num_ = 0;
  Int128 den_ = 1;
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
struct Sheet {
  Scale scale = Scale::s1000000;
  std::int32_t row = 0;
  std::int32_t column = 0;
  std::int32_t span = 1;  // 1, or 2, 3, 4 for a combined sheet
  bool polar = false;

  friend bool operator==(const Sheet&, const Sheet&) = default;
};

// The closed outline of a sheet: west <= east, south <= north.
struct Bounds {
  Angle west;
  Angle south;
  Angle east;
  Angle north;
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
// candidates of a cover), row by row from the north, west to east. A box
// whose west edge is east of its east edge runs east across 180°. Throws
// Error for more than 4,000,000 sheets.
std::vector<Sheet> sheets_meeting(const Bounds& box, Scale s);

// The outline of the sheet.
Bounds bounds(const Sheet& sheet);

// The centre of the sheet's outline, exact (a whole number of units, or a
// half at 1:5,000 and 1:2,000, whose sheets are an odd number of units wide).
Point centre(const Sheet& sheet);

// The sheets around a sheet, at its own scale, each once, clockwise from the
// north-west: across columns, rows, combined sheets, 180° and the pole.
std::vector<Sheet> neighbours(const Sheet& sheet);

// The sheet at a smaller scale (or the same) that holds this one. Throws
// Error where none does: the 1:300,000 grid (3 x 3 in the 1:1,000,000
// sheet) is not nested in the 1:500,000 one (2 x 2), and from 76° the
// 1:100,000 quadruples (2° wide) not in the 1:200,000 triples (3° wide).
Sheet parent(const Sheet& sheet, Scale smaller);

// The sheets of a larger scale (or the same) that tile this one exactly,
// row by row from the north, west to east. Throws Error where they do not
// tile it (as for parent) and for the polar cap.
std::vector<Sheet> children(const Sheet& sheet, Scale larger);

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
// and one more designator, it is formed so, else written whole. The same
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
