/*
 * Turns the coordinates given on the command line or in a batch row into exact SK-42 points, and
 * writes numbers back as text. The option functions bind CLI11 options to a CoordinateOptions,
 * which then decides how PointInput works: add_columns lays out the columns once, point() fills
 * them for a row, and compare() fills the trailing ones with the old linear rule's answer. These
 * three share one column order and must change together. For a row, point() runs before compare(),
 * because it leaves the kilometre texts that compare() reads. Refusals met while handling points
 * are mostly thrown as sh::Error, with a message meant for the user.
 */
#include "coordinates.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "common.h"
#include "json_text.h"
#include "rectangular/linear_rule.h"

namespace nomen::cli {

namespace sh = nomen::sheets;
namespace geo = nomen::geodesy;

// __extension__ keeps pedantic builds from warning about the non-standard 128-bit type.
__extension__ typedef unsigned __int128 U128;

// An option not given stays empty instead of being filled with "sk42", because given() tests for
// emptiness: an explicit --datum sk42 brings the longer set of columns, although the datum is the
// same.
geo::Datum CoordinateOptions::datum_of() const {
  return datum.empty() ? geo::Datum::kSk42 : geo::parse_datum(datum);
}

void add_datum_option(CLI::App& cmd, CoordinateOptions& o) {
  // CLI11 keeps a reference to o.datum and writes it during parsing, so the options object must
  // stay alive and in place until then. The same holds for the other option functions below.
  cmd.add_option("--datum", o.datum,
                 "the datum of the longitudes and latitudes given: sk42 (the sheets' own, the default) or wgs84 "
                 "(moved to SK-42 by the transformation PROJ chooses, or --operation)")
      ->check(CLI::IsMember({"sk42", "wgs84"}, CLI::ignore_case))
      ->option_text("DATUM");
}

// Turns PROJ's errors into sh::Error, so that a caller has one error type to handle. The database
// is checked first, so its absence is reported as such and not as a bad operation.
void prepare(geo::Geodesy& g, const std::string& operation) {
  try {
    g.check_database();
    g.use_operation(operation);
  } catch (const geo::Error& e) {
    throw sh::Error(e.what());
  }
}

void prepare(geo::Geodesy& g, const CoordinateOptions& o) { prepare(g, o.operation); }

// Runs after parsing, because the limit depends on two options that may come in either order. The
// range check on --zone lets 61 through for both widths; with 6° zones it is refused here. Zone 0
// means that none was forced.
void CoordinateOptions::check() const {
  if (zone == 0) return;
  try {
    geo::check_zone(geo::Zone(geo::ZoneWidth(zone_width), zone));
  } catch (const geo::Error& e) {
    throw CLI::ValidationError("--zone", e.what());
  }
}

// `input` changes only the help text of --zone; the fields bound and the checks are the same
// either way.
void add_zone_options(CLI::App& cmd, CoordinateOptions& o, bool input) {
  cmd.add_option("--units", o.units, "grid coordinates in metres (the default) or kilometres")
      ->check(CLI::IsMember({"m", "km"}))
      ->option_text("m|km");
  cmd.add_option("--zone", o.zone,
                 input ? "the Gauss-Krüger zone of the eastings: added to an easting without the zone in its "
                         "millions, checked against one with it (1-60 for 6° zones, 1-120 for 3°)"
                       : "the Gauss-Krüger zone to give the grid coordinates in, instead of the zone of the "
                         "point or of the sheet's western edge (1-60 for 6° zones, 1-120 for 3°)")
      ->check(CLI::Range(1, 120))
      ->option_text("N");
  cmd.add_option("--zone-width", o.zone_width, "6 (the default) or 3-degree zones")
      ->check(CLI::IsMember({6, 3}))
      ->option_text("6|3");
}

void add_coordinate_options(CLI::App& cmd, CoordinateOptions& o) {
  auto* grid = cmd.add_flag("--grid", o.grid,
                            "the point is SK-42 Gauss-Krüger easting and northing (easting first, with the zone "
                            "in its millions, or in its thousands in km), not longitude and latitude");
  add_zone_options(cmd, o, true);
  add_datum_option(cmd, o);
  // Tied to --grid because the old rule works on the grid texts, which point() sets only on its
  // grid path.
  cmd.add_flag("--compare-linear", o.compare_linear,
               "also the old programs' linear rule (110.82 km per degree of latitude, 1.852 cos(lat) km per "
               "minute of longitude) and whether its sheet differs")
      ->needs(grid);
}

sh::Point exact_point(const geo::Geographic& g) {
  return {sh::Angle::from_degrees(g.lon), sh::Angle::from_degrees(g.lat)};
}

geo::Geographic degrees_of(const sh::Point& p) { return {p.lon.degrees(), p.lat.degrees()}; }

void assign_degrees_text(std::string& out, double d) {
  if (!std::isfinite(d) || std::fabs(d) > 9000) {
    // Not an angle: the exact reader's refusal.
    out = sh::decimal_text(sh::Angle::from_degrees(d), 9);
    return;
  }
  // |d| = m / 2^shift exactly, with m below 2^53 and shift at least 39 (as
  // |d| <= 9000): its billionths are m * 10^9 / 2^shift, below 2^83 over a
  // power of two, rounded ties to even as the exact angle's decimals are.
  // Zero, subnormals and anything below 2^-128 billionth round to zero.
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  // The value is m / 2^shift. For 1.0 the biased exponent is 1023 and shift is 52; for 9000, which
  // lies between 2^13 and 2^14, it is 1036 and shift is 39.
  const int shift = 1075 - biased;
  std::uint64_t billionths = 0;
  // A biased exponent of 0 means zero or a subnormal, which has no implicit leading bit. The limit
  // of 128 also keeps the shifts below inside the width of U128, beyond which they would be
  // undefined.
  if (biased != 0 && shift < 128) {
    // Puts back the leading 1 bit that a normal double leaves out of its stored fraction.
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const U128 n = static_cast<U128>(m) * 1'000'000'000u;
    billionths = static_cast<std::uint64_t>(n >> shift);
    const U128 rest = n - (static_cast<U128>(billionths) << shift);
    const U128 half = U128{1} << (shift - 1);
    // A tie goes to the even neighbour: 0.0009765625 is 976562.5 billionths and stays at 976562,
    // while 0.0029296875 is 2929687.5 and goes up to 2929688. A carry into the whole degrees needs
    // no special step, as both parts are still one integer.
    if (rest > half || (rest == half && (billionths & 1) != 0)) ++billionths;
  }
  // Written from the last decimal back; one whole digit at least.
  char text[32];
  char* at = text + sizeof text;
  // Decided after rounding, so that -4e-10 is written 0.000000000 without a minus sign, and before
  // the loops below, which divide billionths down to zero.
  const bool negative = (bits >> 63) != 0 && billionths != 0;
  // Always nine decimals, trailing zeros included; what is left in billionths afterwards is the
  // whole part.
  for (int k = 0; k < 9; ++k, billionths /= 10) *--at = static_cast<char>('0' + billionths % 10);
  *--at = '.';
  do {
    *--at = static_cast<char>('0' + billionths % 10);
    billionths /= 10;
  } while (billionths != 0);
  if (negative) *--at = '-';
  out.assign(at, text + sizeof text);
}

std::string degrees_text(double d) {
  std::string out;
  assign_degrees_text(out, d);
  return out;
}


// Both forms go down to the millimetre: 6170000 m is written 6170000.000, or 6170.000000 in km.
std::string grid_text(double metres, bool km) {
  std::string out;
  km ? append_fixed(out, metres / 1000, 6) : append_fixed(out, metres, 3);
  return out;
}

namespace {

// [-]digits[.digits] with at most 15 digits, as grid coordinates usually
// come: the digits are an integer below 2^53 and the power of ten is exact,
// so their one division is the correctly rounded value, the one from_chars
// reads. Anything else is left to from_chars.
std::optional<double> plain_number(std::string_view t) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  const std::size_t first = i;
  std::uint64_t digits = 0;
  int count = 0;
  const auto digit = [&] { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  // A very long run of digits wraps around in the unsigned integer, which is harmless because the
  // count then exceeds 15 and the result is dropped. Leading zeros count too, so a padded number
  // may take the slower path.
  for (; digit(); ++i, ++count) digits = digits * 10 + static_cast<unsigned>(t[i] - '0');
  if (i == first || count > 15) return std::nullopt;
  int decimals = 0;
  if (i < t.size() && t[i] == '.') {
    const std::size_t point = ++i;
    for (; digit(); ++i, ++count) digits = digits * 10 + static_cast<unsigned>(t[i] - '0');
    decimals = static_cast<int>(i - point);
    // "12." is not refused here, only passed on to from_chars, which accepts it.
    if (decimals == 0 || count > 15) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  const double v = static_cast<double>(digits) / kPowers[decimals];
  // 5360143.850 arrives here as 5360143850 / 1e3. The sign is applied to the double and not to the
  // integer, so that "-0" gives negative zero as from_chars does.
  return first == 1 ? -v : v;
}

}  // namespace

double parse_number(std::string_view text, std::string_view what) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // from_chars does not accept a leading plus sign.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (const std::optional<double> plain = plain_number(t)) return *plain;
  double v = 0;
  const auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // Only text that is a number to its last character gets this message, such as 1e999; one with
  // trailing rubbish falls through to the next.
  if (!t.empty() && end == t.data() + t.size() && err == std::errc::result_out_of_range) {
    throw sh::Error("«" + shown(text) + "» is out of range (the " + std::string(what) + ")");
  }
  // The end test refuses partly read text: "0x10" stops after its 0. The isfinite test is needed
  // because from_chars reads "inf" and "nan" successfully.
  if (t.empty() || err != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) {
    throw sh::Error("«" + shown(text) + "» is not a number (the " + std::string(what) + ")");
  }
  return v;
}

void check_easting_zone(double easting, const geo::Zone& z, const std::string& what) {
  // Stays empty when the easting names no zone at all; that compares unequal to z and is reported
  // as "no zone".
  std::optional<geo::Zone> named;
  try {
    named = geo::zone_of_easting(easting, z.width);
  } catch (const geo::Error&) {
  }
  if (named == z) return;
  throw sh::Error("the " + what + " is too far from zone " + std::to_string(z.number) + ": its easting " +
                  grid_text(easting, false) + " m would name " +
                  (named ? "zone " + std::to_string(named->number) : std::string("no zone")));
}

// The difference is folded into -180..180 so that zones beside the 180° meridian work: against a
// central meridian of 177, a longitude of -180 gives -357, which folds to 3, the edge of a 6°
// zone. The small allowance keeps edge points inside despite rounding.
bool in_zone(double lon, const geo::Zone& z) {
  double d = std::fmod(lon - geo::central_meridian(z), 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return std::abs(d) <= z.width / 2.0 + 1e-9;
}

// Keeps a reference to the options, which must outlive this object; the scales are copied. PROJ is
// readied here, so a missing database or a bad operation stops the run before any row.
PointInput::PointInput(const CoordinateOptions& o, std::span<const sh::Scale> scales, sh::Spelling spelling)
    : o_(o), scales_(scales.begin(), scales.end()), spelling_(spelling) {
  if (o_.given() && o_.need_database()) prepare(geodesy_, o_);
}

// The order here is a contract: point() fills the cells by position from the front, and compare()
// finds its own by counting from the back.
void PointInput::add_columns(std::vector<Column>& columns) const {
  if (!o_.given()) {
    // The sheets' own datum, said in every output but beside the bare
    // answer.
    columns.push_back({"datum", "datum", Kind::kText, false, true});
    return;
  }
  auto add = [&](std::string key, std::string label, Kind kind) { columns.push_back({key, label, kind, false}); };
  add("datum", "datum", Kind::kText);
  if (o_.grid) {
    add("zone", "zone", Kind::kNumber);
    add("grid", "grid", Kind::kText);
  }
  add("sk42_lon", "SK-42 lon", Kind::kNumber);
  add("sk42_lat", "SK-42 lat", Kind::kNumber);
  if (o_.grid && o_.datum_of() == geo::Datum::kWgs84) {
    add("wgs84_lon", "WGS 84 lon", Kind::kNumber);
    add("wgs84_lat", "WGS 84 lat", Kind::kNumber);
  }
  if (o_.compare_linear) {
    add("linear_lat", "linear lat", Kind::kText);
    add("linear_lon", "linear lon", Kind::kText);
    for (sh::Scale s : scales_) {
      add("linear_" + std::to_string(static_cast<std::int32_t>(s)), "linear " + sh::scale_text(s), Kind::kText);
    }
    add("differs", "differs", Kind::kText);
  }
}

std::string PointInput::other_order() const {
  return o_.lat_first ? "the easting (Y) comes first without --lat-first"
                      : "the easting (Y) comes first, or --lat-first reads the northing first";
}

sh::Point PointInput::point(const InputRow& item, std::span<Value> mine) {
  if (!o_.given()) {
    mine[0].text = "SK-42";
    return sh::parse_point(item.lon, item.lat);
  }
  const geo::Datum datum = o_.datum_of();
  std::size_t at = 0;
  auto put = [&](std::string text) { mine[at++].text = std::move(text); };
  if (!o_.grid) {
    const sh::Point given = sh::parse_point(item.lon, item.lat);
    // Must come before the next line, since last_operation() names the transformation just made.
    const sh::Point p = datum == geo::Datum::kSk42 ? given : exact_point(geodesy_.to_sk42(degrees_of(given)));
    put(datum == geo::Datum::kSk42 ? "SK-42" : "WGS 84 to SK-42 (" + geodesy_.last_operation() + ")");
    put(sh::decimal_text(p.lon, 9));
    put(sh::decimal_text(p.lat, 9));
    return p;
  }
  if (o_.compare_linear && o_.zone_width != 6) throw sh::Error("the old linear rule knows only the 6° zones");
  const double scale = o_.in_km() ? 1000.0 : 1.0;
  double easting = parse_number(item.lon, "easting") * scale;
  const double northing = parse_number(item.lat, "northing") * scale;
  geo::Zone zone;
  if (o_.zone != 0) {
    zone = geo::Zone(geo::ZoneWidth(o_.zone_width), o_.zone);
    geo::check_zone(zone);
    // An easting below a million carries no zone, so the forced one is put in front: 412000 with
    // --zone 7 becomes 7412000.
    if (easting < 1e6) {
      easting += zone.number * 1e6;
    } else if (geo::zone_of_easting(easting, zone.width) != zone) {
      std::string why = "the easting's millions say zone " +
                        std::to_string(geo::zone_of_easting(easting, zone.width).number) + ", --zone says " +
                        std::to_string(zone.number);
      // The swapped reading only adds a hint. If the northing names no zone, the error is
      // swallowed so that the refusal already built is the one thrown.
      try {
        // Given the other way round, the pair's first number is often the
        // easting of the zone named.
        if (northing >= 1e6 && geo::zone_of_easting(northing, zone.width) == zone) why += "; " + other_order();
      } catch (const geo::Error&) {
      }
      throw sh::Error(why);
    }
  } else {
    zone = geo::zone_of_easting(easting, o_.zone_width);
  }
  const geo::Geographic g = geodesy_.to_geographic({geo::Northing{northing}, geo::Easting{easting}}, zone);
  if (!in_zone(g.lon, zone)) {
    // An easting's zone must be the zone its point lies in; a pair given
    // northing first usually lands zones away.
    std::string why = "the point lies at " + degrees_text(g.lon) + "°, outside zone " +
                      std::to_string(zone.number) + " of its easting " + grid_text(easting, false) + " m";
    try {
      const geo::Zone other = geo::zone_of_easting(northing, zone.width);
      // Tried only without --zone: with a forced zone, the easting may hold a prefix that was not
      // typed, and would be no fair northing.
      if (o_.zone == 0 && in_zone(geodesy_.to_geographic({geo::Northing{easting}, geo::Easting{northing}}, other).lon, other)) {
        why += "; the other way round, as easting " + std::string(item.lat) + " and northing " +
               std::string(item.lon) + ", it lies in zone " + std::to_string(other.number) + ": " + other_order();
      }
    } catch (const geo::Error&) {
      // The other way round is no grid point either.
    }
    throw sh::Error(why);
  }
  geo::Geographic w;
  // Done before the datum cell is written, because that cell quotes the operation used by this
  // call.
  if (datum == geo::Datum::kWgs84) w = geodesy_.to_wgs84(g);
  // Into the row's cells, whose storage is reused from row to row.
  if (datum == geo::Datum::kSk42) {
    mine[at++].text.assign("SK-42");
  } else {
    put("SK-42; WGS 84 by " + geodesy_.last_operation());
  }
  char number[12];
  mine[at++].text.assign(number, std::to_chars(number, number + sizeof number, zone.number).ptr);
  mine[at++].text.assign(geodesy_.grid_label(zone));
  // The point's own double is the exact angle named: its text is the
  // angle's.
  const sh::Point p = exact_point(g);
  assign_degrees_text(mine[at++].text, g.lon);
  assign_degrees_text(mine[at++].text, g.lat);
  if (datum == geo::Datum::kWgs84) {
    assign_degrees_text(mine[at++].text, w.lon);
    assign_degrees_text(mine[at++].text, w.lat);
  }
  // The old rule reads kilometres as typed; a prefix added for --zone or
  // metres are written out for it.
  if (o_.compare_linear) {
    const bool as_typed = o_.in_km() && o_.zone == 0;
    // Kept for compare(), which must therefore run for this row before point() takes the next one.
    horizontal_km_ = as_typed ? std::string(item.lon) : grid_text(easting, true);
    vertical_km_ = as_typed ? std::string(item.lat) : grid_text(northing, true);
  }
  return p;
}

void PointInput::compare(std::span<const Value> exact, std::span<Value> mine) {
  if (!o_.compare_linear) return;
  // The old rule's columns are the last ones: latitude, longitude, one per scale, and "differs".
  // With two scales and SK-42 grid input there are ten columns, and at starts at 10 - 2 - 3 = 5,
  // after datum, zone, grid and the SK-42 pair.
  std::size_t at = mine.size() - scales_.size() - 3;
  // Where the old program refuses an answer or stops, the old rule has no
  // point: its columns stay empty.
  const LinearAnswer linear = linear_rule(horizontal_km_, vertical_km_);
  mine[at++].text = linear.answered() ? linear.latitude_text : "";
  mine[at++].text = linear.answered() ? linear.longitude_text : "";
  bool differs = false;
  for (std::size_t i = 0; i < scales_.size(); ++i) {
    std::string name;
    if (linear.answered()) {
      try {
        name = sh::name(sh::sheet_at(exact_point({linear.longitude, linear.latitude}), scales_[i]), spelling_);
      } catch (const sh::Error&) {
        // The old rule's point has no sheet at this scale (beyond a pole,
        // in the polar cap).
      }
    }
    // Names are compared as text, so the exact ones must use the same spelling. An empty name
    // differs from any exact name, so a row the old rule cannot answer is marked "yes" wherever an
    // exact sheet was named.
    differs = differs || name != exact[i].text;
    mine[at++].text = std::move(name);
  }
  mine[at].text = differs ? "yes" : "no";
}

}  // namespace nomen::cli
