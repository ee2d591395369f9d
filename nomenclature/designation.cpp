// Sheet designation: the sheet of a scale that holds a point.
//
// Each rule's answer depends on the point alone (its latitude, longitude
// and key), in these steps:
//
//   1. the remainders: degrees east of the column's western edge and north of
//      the row's southern edge, both truncated toward zero, so a negative
//      coordinate gives a remainder of its own sign;
//   2. the grid column (from 1 at the west) and grid row (from 1 at the north)
//      of the point in the rule's grid;
//   3. the sheet number, row by row from the north-west corner;
//   4. the sheet-number text: the number, or from latitude 60 on the pair of
//      sheets that one sheet of this scale covers there;
//   5. the quarter letters of the 1:50,000 and 1:25,000 sheets.
//
// Every arithmetic step is one extended expression stored once as a Single;
// a quotient that is truncated is truncated as it leaves the division
// (nomenclature/sheet_grid.h). For the coordinates met in practice steps 1
// to 3 and the parity tests of step 5 are done by that header's integer
// shortcut, which gives the same cells and numbers.
//
// What the rules of one point share (the remainders of step 1, and the
// 1:100,000 sheet-number text) is kept in a per-thread cache of the last
// point, keyed on the bits of its latitude and longitude, because the scale
// loop names sheet after sheet of the same point; a new point forms them
// afresh (Shared, below).
#include "nomenclature/designation.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "console/number_text.h"
#include "nomenclature/million_key.h"
#include "nomenclature/sheet_grid.h"
#include "numeric/run_error.h"

namespace nomen {
namespace {

constexpr Single k1 = 1.0f;
constexpr Single k2 = 2.0f;    // half the height of a million sheet
constexpr Single k3 = 3.0f;    // half its width
constexpr Single k60 = 60.0f;  // latitude from which sheets are paired

constexpr std::string_view kListPrefix = "Eto list ";

// The texts one after the other into `out` (which keeps its room), built
// once at their whole length (which obeys the same limit as a
// concatenation).
void join_into(Text& out, std::initializer_list<std::string_view> parts) {
  // The limit is tested as the length is summed, part by part: a sum taken
  // sixteen bytes at a time would read the parts just stored eight bytes at
  // a time, which the processor cannot forward and waits for.
  std::size_t length = 0;
  for (std::string_view part : parts) {
    length += part.size();
    if (length > kMaxTextLength) throw RunError(Err::kIllegalFunctionCall);
  }
  out.resize(length);
  char* to = out.data();
  for (std::string_view part : parts) to = copy_text(part, to);
}

Text join(std::initializer_list<std::string_view> parts) {
  Text out;
  join_into(out, parts);
  return out;
}

// The number text without its leading blank: 4 -> "4". (A number text
// starts with one blank or "-".)
Text trimmed(Single v) {
  Text t = number_text(v);
  if (t.front() == ' ') t.erase(0, 1);
  return t;
}

// Step 1: the point's position inside its million sheet.
struct Remainders {
  Single longitude;  // degrees east of the western edge
  Single latitude;   // degrees north of the southern edge
};

Remainders remainders(const Point& p) {
  return {longitude_remainder(p.longitude), latitude_remainder(p.latitude)};
}

// Step 2: the grid cell that holds the point.
struct Cell {
  Single column;  // from 1 at the western edge
  Single row;     // from 1 at the northern edge
};

template <const Grid& g>
Cell cell(const Remainders& r) {
  return {grid_column<g>(r.longitude), grid_row<g>(r.latitude)};
}

// Step 3: the sheet number of the cell.
Single sheet_number(const Grid& g, const Cell& c) { return sheet_number(g, c.column, c.row); }

// Step 4: "4" south of 60; from 60 on the pair of the odd sheet and the even
// sheet east of it, "35,36". Each grid row holds an even number of sheets,
// so both lie in the same row.
Text sheet_number_text(Single latitude, Single number) {
  if (latitude < k60) return trimmed(number);
  if (is_even(number)) {
    const Single west = store(wide(number) - wide(k1));
    return join({trimmed(west), ",", trimmed(number)});
  }
  const Single east = store(wide(number) + wide(k1));
  return join({trimmed(number), ",", trimmed(east)});
}

// Step 5: the quarter of the parent sheet. Odd columns are its western
// halves and odd rows its northern halves; the column is tested first.
struct QuarterLetters {
  std::string_view north_west, north_east, south_west, south_east;
};
constexpr QuarterLetters kCapitals{"A", "B", "V", "G"};  // 1:50,000
constexpr QuarterLetters kSmalls{"a", "b", "v", "g"};    // 1:25,000

std::string_view quarter_letter(bool east, bool south, const QuarterLetters& letters) {
  if (east) return south ? letters.south_east : letters.north_east;
  return south ? letters.south_west : letters.north_west;
}

std::string_view quarter_letter(const Cell& c, const QuarterLetters& letters) {
  const bool east = is_even(c.column);
  const bool south = is_even(c.row);
  return quarter_letter(east, south, letters);
}

// The 1:500,000 letter, from the remainders directly: a longitude remainder
// of 3 or more is eastern and a latitude remainder of 2 or more northern.
// From 60 on the two sheets of a row are named together.
std::string_view half_letter(bool east, bool north, Single latitude) {
  std::string_view letter;
  if (east) {
    letter = north ? "-B" : "-G";
  } else {
    letter = north ? "-A" : "-V";
  }
  if (latitude >= k60) {
    letter = (letter == "-A" || letter == "-B") ? "-AB" : "-VG";
  }
  return letter;
}

// What the rules share for one point: its remainders, and the 1:100,000
// sheet-number text once a rule has needed it. The scale loop asks for one
// rule after another of the same point, so they are formed once per point
// and kept while the latitude and longitude stay the same, bit for bit.
//
// Where both coordinates lie in the domain of the integer shortcut
// (nomenclature/sheet_grid.h) the remainders are held as it forms them and
// every cell comes from it; elsewhere the extended arithmetic forms them.
// Both give the same cells, sheet numbers and letters.
struct Shared {
  std::uint32_t latitude_bits = 0;
  std::uint32_t longitude_bits = 0;
  bool valid = false;
  bool exact = false;
  exact_grid::Remainder exact_longitude{};  // when exact
  exact_grid::Remainder exact_latitude{};   // when exact
  Remainders r{};                           // when not exact
  std::optional<Text> text_100k;
};

Shared& shared(const Point& p) {
  thread_local Shared s;
  const auto lat = std::bit_cast<std::uint32_t>(p.latitude);
  const auto lon = std::bit_cast<std::uint32_t>(p.longitude);
  if (!s.valid || s.latitude_bits != lat || s.longitude_bits != lon) {
    if (exact_grid::in_domain(p.latitude) && exact_grid::in_domain(p.longitude)) {
      s = {lat, lon, true, true, exact_grid::remainder(p.longitude, 6),
           exact_grid::remainder(p.latitude, 4), {}, std::nullopt};
    } else {
      s = {lat, lon, true, false, {}, {}, remainders(p), std::nullopt};
    }
  }
  return s;
}

// The point's half letter, sheet number and quarter letter at a grid, by
// whichever way its remainders were formed.
std::string_view half_letter(const Shared& s, Single latitude) {
  if (s.exact) {
    return half_letter(exact_grid::at_least(s.exact_longitude, 3),
                       exact_grid::at_least(s.exact_latitude, 2), latitude);
  }
  return half_letter(s.r.longitude >= k3, s.r.latitude >= k2, latitude);
}

template <const Grid& g>
Single sheet_number(const Shared& s) {
  if (s.exact) {
    const exact_grid::Cell c = exact_grid::cell<g>(s.exact_longitude, s.exact_latitude);
    return static_cast<Single>(exact_grid::sheet_number(g, c));
  }
  return sheet_number(g, cell<g>(s.r));
}

template <const Grid& g>
std::string_view quarter_letter(const Shared& s, const QuarterLetters& letters) {
  if (s.exact) {
    const exact_grid::Cell c = exact_grid::cell<g>(s.exact_longitude, s.exact_latitude);
    return quarter_letter(c.column % 2 == 0, c.row % 2 == 0, letters);
  }
  return quarter_letter(cell<g>(s.r), letters);
}

// The 1:100,000 sheet-number text, shared by the rules 1, 0.5 and 0.25.
const Text& shared_text_100k(const Point& p) {
  Shared& s = shared(p);
  if (!s.text_100k) s.text_100k = sheet_number_text(p.latitude, sheet_number<kGrid100k>(s));
  return *s.text_100k;
}

}  // namespace

std::string_view designation(ScaleRule rule, const Point& p, Text& body) {
  const std::string_view fragment = kFragmentPrefix;
  switch (rule) {
    case ScaleRule::k10:
      body = p.key;
      return kListPrefix;

    case ScaleRule::k5: {
      const std::string_view letter = half_letter(shared(p), p.latitude);
      join_into(body, {p.key, letter, " (5km)"});
      return fragment;
    }

    case ScaleRule::k3: {
      // Never paired; the number keeps its leading blank and stands before
      // the key.
      const Single number = sheet_number<kGrid300k>(shared(p));
      join_into(body, {number_text(number), " ", p.key, " (3km)"});
      return fragment;
    }

    case ScaleRule::k2: {
      const Single number = sheet_number<kGrid200k>(shared(p));
      const Text sheet_text = sheet_number_text(p.latitude, number);
      join_into(body, {p.key, "-", sheet_text, " (2km)"});
      return fragment;
    }

    case ScaleRule::k1: {
      const Text& sheet_text = shared_text_100k(p);
      join_into(body, {p.key, "-", sheet_text, " (1km)"});
      return fragment;
    }

    case ScaleRule::k05: {
      const Text& sheet_text = shared_text_100k(p);
      const std::string_view letter = quarter_letter<kGrid50k>(shared(p), kCapitals);
      join_into(body, {p.key, "-", sheet_text, "-", letter, " (0.5km)"});
      return fragment;
    }

    case ScaleRule::k025: {
      const Text& sheet_text = shared_text_100k(p);
      const Shared& s = shared(p);
      const std::string_view letter = quarter_letter<kGrid50k>(s, kCapitals);
      const std::string_view small = quarter_letter<kGrid25k>(s, kSmalls);
      join_into(body, {p.key, "-", sheet_text, "-", letter, "-", small, " (0.25km)"});
      return fragment;
    }
  }
  return {};  // not reached: every rule is handled above
}

DesignationLine designation(ScaleRule rule, const Point& p) {
  DesignationLine line;
  line.prefix = designation(rule, p, line.body);
  return line;
}

}  // namespace nomen
