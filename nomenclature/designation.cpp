// Sheet designation: the sheet of a scale that holds a point.
//
// Each rule works from the point alone, forming everything it needs afresh:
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
// a quotient that is truncated is truncated as it leaves the division.
#include "nomenclature/designation.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "console/number_text.h"
#include "nomenclature/million_key.h"
#include "numeric/run_error.h"

namespace nomen {
namespace {

constexpr Single k1 = 1.0f;
constexpr Single k2 = 2.0f;    // half the height of a million sheet
constexpr Single k3 = 3.0f;    // half its width
constexpr Single k4 = 4.0f;    // degrees of latitude per million sheet
constexpr Single k6 = 6.0f;    // degrees of longitude per million sheet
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
  Remainders r{};
  r.longitude = store(wide(p.longitude) - trunc(wide(p.longitude) / wide(k6)) * wide(k6));
  r.latitude = store(wide(p.latitude) - trunc(wide(p.latitude) / wide(k4)) * wide(k4));
  return r;
}

// Step 2: the grid cell that holds the point.
struct Cell {
  Single column;  // from 1 at the western edge
  Single row;     // from 1 at the northern edge
};

// A template on the grid, so that each grid's constants are known where its
// cell is formed: a division by a width that is a power of two is then the
// exact multiplication by its inverse, with the same bits.
template <const Grid& g>
Cell cell(const Remainders& r) {
  Cell c{};
  // At the 1:200,000 grid the width is 1 and the quotient is the remainder
  // itself, exactly.
  c.column = store(trunc(wide(r.longitude) / wide(g.width)) + wide(k1));
  // A remainder of 0 is the southern edge: the last row, N.
  c.row = store(wide(g.size) - trunc(wide(r.latitude) / wide(g.height)));
  return c;
}

// Step 3: 1 to N along the northernmost row, N * N at the south-eastern
// corner.
Single sheet_number(const Grid& g, const Cell& c) {
  return store((wide(c.row) - wide(k1)) * wide(g.size) + wide(c.column));
}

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

std::string_view quarter_letter(const Cell& c, const QuarterLetters& letters) {
  const bool east = is_even(c.column);
  const bool south = is_even(c.row);
  if (east) return south ? letters.south_east : letters.north_east;
  return south ? letters.south_west : letters.north_west;
}

// The 1:500,000 letter, from the remainders directly: a longitude remainder
// of 3 is eastern and a latitude remainder of 2 northern. From 60 on the
// two sheets of a row are named together.
std::string_view half_letter(const Remainders& r, Single latitude) {
  std::string_view letter;
  if (r.longitude >= k3) {
    letter = r.latitude >= k2 ? "-B" : "-G";
  } else {
    letter = r.latitude < k2 ? "-V" : "-A";
  }
  if (latitude >= k60) {
    letter = (letter == "-A" || letter == "-B") ? "-AB" : "-VG";
  }
  return letter;
}

// The 1:100,000 sheet-number text, shared by the rules 1, 0.5 and 0.25.
Text text_100k(const Point& p, const Remainders& r) {
  const Cell c = cell<kGrid100k>(r);
  const Single number = sheet_number(kGrid100k, c);
  return sheet_number_text(p.latitude, number);
}

// What the rules share for one point: its remainders, and the 1:100,000
// sheet-number text once a rule has needed it. The scale loop asks for one
// rule after another of the same point, so they are formed once per point
// and kept while the latitude and longitude stay the same, bit for bit.
struct Shared {
  std::uint32_t latitude_bits = 0;
  std::uint32_t longitude_bits = 0;
  bool valid = false;
  Remainders r{};
  std::optional<Text> text_100k;
};

Shared& shared(const Point& p) {
  thread_local Shared s;
  const auto lat = std::bit_cast<std::uint32_t>(p.latitude);
  const auto lon = std::bit_cast<std::uint32_t>(p.longitude);
  if (!s.valid || s.latitude_bits != lat || s.longitude_bits != lon) {
    s = {lat, lon, true, remainders(p), std::nullopt};
  }
  return s;
}

const Text& shared_text_100k(const Point& p) {
  Shared& s = shared(p);
  if (!s.text_100k) s.text_100k = text_100k(p, s.r);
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
      const Remainders& r = shared(p).r;
      const std::string_view letter = half_letter(r, p.latitude);
      join_into(body, {p.key, letter, " (5km)"});
      return fragment;
    }

    case ScaleRule::k3: {
      // Never paired; the number keeps its leading blank and stands before
      // the key.
      const Remainders& r = shared(p).r;
      const Cell c = cell<kGrid300k>(r);
      const Single number = sheet_number(kGrid300k, c);
      join_into(body, {number_text(number), " ", p.key, " (3km)"});
      return fragment;
    }

    case ScaleRule::k2: {
      const Remainders& r = shared(p).r;
      const Cell c = cell<kGrid200k>(r);
      const Single number = sheet_number(kGrid200k, c);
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
      const Remainders& r = shared(p).r;
      const Text& sheet_text = shared_text_100k(p);
      const std::string_view letter = quarter_letter(cell<kGrid50k>(r), kCapitals);
      join_into(body, {p.key, "-", sheet_text, "-", letter, " (0.5km)"});
      return fragment;
    }

    case ScaleRule::k025: {
      const Remainders& r = shared(p).r;
      const Text& sheet_text = shared_text_100k(p);
      const std::string_view letter = quarter_letter(cell<kGrid50k>(r), kCapitals);
      const std::string_view small = quarter_letter(cell<kGrid25k>(r), kSmalls);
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
