/*
 * Binds command-line options to the option structs and turns arguments or a file into rows of
 * output. The add_ functions register options that write into InputOptions and OutputOptions, and
 * run then does the work: it checks the options, lays out the columns (echoed input, kept input,
 * results), and passes one reused Row for each item through the echo, the command's answer and the
 * writer. Outlines are drawn in a CRS set on the writer before a row is written, once for a fixed
 * CRS or by the row's zone for gk and gk3.
 */
#include "common.h"

#include "coordinates.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>

#include "progress.h"

namespace nomen::cli {

namespace sh = nomen::sheets;

// The flags exclude one another where add_output_options registers them, so the order of these
// tests does not matter then; the cyrillic flag is not looked at because its spelling is the
// fallback.
sh::Spelling OutputOptions::spelling() const {
  if (latin) return sh::Spelling::kLatin;
  if (old) return sh::Spelling::kOldPrograms;
  return sh::Spelling::kCyrillic;
}

namespace {

std::map<std::string, Format> formats() {
  return {{"text", Format::kText},
          {"csv", Format::kCsv},
          {"jsonl", Format::kJsonl},
          {"geojson", Format::kGeojson},
          {"wkt", Format::kWkt}};
}

std::map<std::string, sh::Spelling> spellings() {
  return {{"cyrillic", sh::Spelling::kCyrillic},
          {"latin", sh::Spelling::kLatin},
          {"old", sh::Spelling::kOldPrograms}};
}

}  // namespace

namespace {

std::string lowered(std::string_view text) {
  std::string c;
  for (char ch : text) c += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return c;
}

}  // namespace

// 0 means that the CRS does not depend on a zone; 6 and 3 are zone widths in degrees, which run
// passes on to Zones.
int OutputOptions::gk_width() const {
  const std::string c = lowered(crs);
  return c == "gk" ? 6 : c == "gk3" ? 3 : 0;
}

// Gives 4284 for an empty option, and 0 for gk and gk3, whose code is not known until the sheets'
// zone is; callers must take 0 as undecided, not as a code. Other text throws a command-line
// error.
int OutputOptions::crs_epsg() const {
  const std::string c = lowered(crs);
  if (c.empty() || c == "sk42" || c == "sk-42") return 4284;
  if (c == "wgs84" || c == "wgs-84") return 4326;
  if (gk_width()) return 0;
  // At most 11 characters leave one to six digits after «epsg:», so stoi cannot overflow:
  // EPSG:28407 has 10 characters and gives 28407, while a sign or a blank fails the digit test.
  if (c.starts_with("epsg:") && c.size() > 5 && c.size() <= 11 &&
      c.find_first_not_of("0123456789", 5) == std::string::npos) {
    return std::stoi(c.substr(5));
  }
  throw CLI::ValidationError("--crs", "«" + shown(crs) + "» is not a CRS: sk42, wgs84, gk, gk3 or EPSG:N");
}

// crs_epsg runs before the format is looked at, so a malformed --crs is refused with csv too.
// GeoJSON lets an explicit wgs84 through; gk gives 0 there and is refused like other codes. layer
// lifts the last condition, for a caller that draws layers.
void OutputOptions::check(bool layer) const {
  if (crs.empty()) return;
  const int epsg = crs_epsg();
  if (format == Format::kGeojson && epsg != 4326) {
    throw CLI::ValidationError("--crs", "GeoJSON is on WGS 84 (RFC 7946); --crs is for wkt and layers");
  }
  if (format != Format::kWkt && format != Format::kGeojson && !layer) {
    throw CLI::ValidationError("--crs", "nothing is drawn: --crs is for --format wkt and layers");
  }
}

// A nonzero epsg overrides --crs, which is how run hands in the zone it found; GeoJSON overrides
// both with 4326. For gk or gk3 the caller has to give the code, since crs_epsg yields 0.
OutlineCrs outline_crs(const OutputOptions& out, int epsg) {
  OutlineCrs c;
  c.epsg = out.format == Format::kGeojson ? 4326 : epsg ? epsg : out.crs_epsg();
  // The sheets are on SK-42 already, so both functions stay empty and no Geodesy is opened.
  if (c.epsg == 4284) return c;
  auto g = std::make_shared<geodesy::Geodesy>();
  prepare(*g, out.operation);
  try {
    g->check_crs(c.epsg);
  } catch (const geodesy::Error& e) {
    throw sh::Error(e.what());
  }
  const int to = c.epsg;
  // Both closures share one Geodesy: operation reports the last transformation that from_sk42 made
  // on it, and the shared pointer keeps it alive for as long as a copy of the result is in use.
  c.from_sk42 = [g, to](double lon, double lat) { return g->from_sk42({lon, lat}, to); };
  if (to == 4326) c.operation = [g] { return g->last_operation(); };
  return c;
}

// Walks east from the zone of the west edge, adding the numbers not yet seen. With 6° zones a
// sheet from 36 to 48 starts in the zone that ends at 42; 42 < 48 adds the next one, which ends at
// 48, and there it stops.
void Zones::add(double west, double east) {
  geodesy::Zone z = geodesy::zone_at(west, width_);
  // The zone's east edge, east of the sheet's west edge (a zone's centre
  // is given in [-180, 180)).
  double edge = geodesy::central_meridian(z) + width_ / 2.0;
  while (edge <= west) edge += 360;
  for (;;) {
    if (std::find(numbers_.begin(), numbers_.end(), z.number) == numbers_.end()) numbers_.push_back(z.number);
    // A sheet that ends exactly on a zone's edge does not reach into the next zone.
    if (!(edge < east)) break;
    z = geodesy::zone_at(edge, width_);
    edge += width_;
  }
}

// Resolves the zones gathered by add to one EPSG code, and throws when there are several, none, or
// one that has no such code.
int Zones::epsg(geodesy::Geodesy& g) const {
  const std::string width = std::to_string(width_) + "°";
  auto label = [&](int n) {
    try {
      return g.grid_label(geodesy::Zone(geodesy::ZoneWidth(width_), n));
    } catch (const geodesy::Error& e) {
      throw sh::Error(e.what());
    }
  };
  if (numbers_.size() > 1) {
    std::string zones, codes;
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
      // Commas between the numbers and « and » before the last: three zones read «7, 8 and 9», two
      // read «7 and 8».
      zones += (i == 0 ? "" : i + 1 == numbers_.size() ? " and " : ", ") + std::to_string(numbers_[i]);
      codes += (i == 0 ? "" : ", ") + label(numbers_[i]);
    }
    throw sh::Error("the sheets lie in " + width + " zones " + zones + " (" + codes +
                    "): name the one to draw them in with --crs EPSG:N");
  }
  if (numbers_.empty()) throw sh::Error("no sheet to find the zone of");
  const std::string code = label(numbers_[0]);
  if (!code.starts_with("EPSG:")) {
    throw sh::Error("the sheets lie in " + width + " zone " + std::to_string(numbers_[0]) +
                    ", which has no EPSG code: --crs takes another CRS by its code, EPSG:N");
  }
  return std::stoi(code.substr(5));
}

// The options write through references into out, so it must outlive the parsing of the command
// line; the commands keep it in the shared options that their callbacks hold.
void add_output_options(CLI::App& cmd, OutputOptions& out, bool draws) {
  cmd.add_option("--operation", out.operation,
                 "the transformation between SK-42 and WGS 84, by its code (EPSG:5044); by default PROJ's choice "
                 "for each point by area of use")
      ->option_text("EPSG:N");
  // A command that draws nothing gets --operation and the three plain formats; the outline,
  // spelling and quiet options below are not registered for it.
  if (!draws) {
    std::map<std::string, Format> plain = {{"text", Format::kText}, {"csv", Format::kCsv}, {"jsonl", Format::kJsonl}};
    cmd.add_option("-f,--format", out.format, "output format: text, csv or jsonl")
        ->transform(CLI::CheckedTransformer(plain))
        ->option_text("FORMAT");
    return;
  }
  cmd.add_option("--crs", out.crs,
                 "the CRS of the outlines of wkt and of layers: sk42 (the default), wgs84, gk or gk3 (the 6° or "
                 "3° Gauss-Krüger zone the sheets lie in), or EPSG:N (any PROJ knows, such as zone 7's "
                 "EPSG:28407); GeoJSON is always WGS 84")
      ->option_text("CRS");
  cmd.add_option("-f,--format", out.format, "output format: text, csv, jsonl, geojson or wkt")
      ->transform(CLI::CheckedTransformer(formats()))
      ->option_text("FORMAT");
  auto* cyr = cmd.add_flag("--cyrillic", out.cyrillic, "names as printed on the maps (the default)");
  auto* lat = cmd.add_flag("--latin", out.latin, "names in Latin letters");
  auto* old = cmd.add_flag("--old", out.old, "names as the old programs print them");
  cyr->excludes(lat)->excludes(old);
  lat->excludes(old);
  cmd.add_option("--densify", out.densify,
                 "degrees between the vertices of a sheet's outline (geojson, wkt)")
      ->check(CLI::Validator(
          [](const std::string& v) {
            double d = 0;
            const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
            // The whole text must be a number, so «0.25x» fails on the end pointer. Written as !(d
            // > 0), the test refuses a NaN too, which d <= 0 would let through.
            if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !(d > 0) || d > 360) {
              return "«" + shown(v) + "» is not a step in degrees (above 0, at most 360)";
            }
            return std::string();
          },
          "DEGREES"))
      ->option_text("DEGREES (0.25)");
  cmd.add_flag_callback("-q,--quiet", [] { Progress::set_quiet(true); },
                        "no progress line on standard error");
}

namespace {

// A column given by number is checked with the command line: 1 and up.
CLI::Validator column_check() {
  // Text with a character other than a digit passes as a header name and is not checked further
  // here. In a number, leading zeros are not counted: 0012 passes, 000 is refused as zero, and so
  // are more than six digits after the zeros.
  return CLI::Validator(
      [](const std::string& v) {
        if (v.empty()) return std::string("a column is a header name or a number from 1");
        if (v.find_first_not_of("0123456789") != std::string::npos) return std::string();
        const std::size_t digits = v.find_first_not_of('0');
        if (digits == std::string::npos) return std::string("column numbers start at 1");
        if (v.size() - digits > 6) return "column " + v + " is beyond any line's columns";
        return std::string();
      },
      "COLUMN");
}

}  // namespace

namespace {

// --keep and --separator, which every batch takes.
void add_batch_options(CLI::App& cmd, InputOptions& in, CLI::Option* file) {
  // keep set with an empty kept list stands for all columns, and that is what «*», the default
  // text, leaves behind. The list is cleared first so that it holds just the names of this value.
  cmd.add_option_function<std::string>(
         "--keep",
         [&in](const std::string& v) {
           in.columns.keep = true;
           in.columns.kept.clear();
           if (v == "*") return;
           // Cuts at commas and trims blanks: «id, name» gives id and name. A trailing comma
           // leaves an empty last piece, so «id,» is refused rather than read as id alone.
           for (std::size_t b = 0;;) {
             const std::size_t e = v.find(',', b);
             std::string k = v.substr(b, e == v.npos ? v.npos : e - b);
             const std::size_t first = k.find_first_not_of(' '), last = k.find_last_not_of(' ');
             k = first == k.npos ? "" : k.substr(first, last - first + 1);
             if (k.empty()) throw CLI::ValidationError("--keep", "«" + shown(v) + "» names an empty column");
             in.columns.kept.push_back(std::move(k));
             if (e == v.npos) break;
             b = e + 1;
           }
         },
         "keep the input's columns in csv, jsonl and geojson: every one, or those named (id,name: header names or "
         "numbers from 1)")
      ->expected(0, 1)
      ->default_str("*")
      ->option_text("[COLUMNS]")
      ->needs(file);
  // The validator runs parse_separator just for its error, so that a bad separator is reported
  // with the command line in the parser's own words; the callback then parses it again for the
  // value.
  cmd.add_option_function<std::string>(
         "--separator", [&in](const std::string& v) { in.columns.separator = parse_separator(v); },
         "the cells' separator: ';', ',', tab or blank; by default the first line's")
      ->check(CLI::Validator(
          [](const std::string& v) {
            try {
              parse_separator(v);
              return std::string();
            } catch (const sh::Error& e) {
              return std::string(e.what());
            }
          },
          "SEPARATOR"))
      ->option_text("SEPARATOR")
      ->needs(file);
}

}  // namespace

void add_point_input(CLI::App& cmd, InputOptions& in) {
  in.kind = RowKind::kPoint;
  // One or two values are taken here without telling the forms apart; run does that through
  // pasted_point, and refuses a single value for grid coordinates.
  auto* point = cmd.add_option("point", in.args,
                               "longitude and latitude; or one argument «LAT, LON» as maps copy a point")
                    ->expected(1, 2)
                    ->option_text("LON LAT");
  auto* file = cmd.add_option("-i,--input", in.file, "read points from a file, - for standard input")
                   ->option_text("FILE");
  point->excludes(file);
  auto* lon = cmd.add_option("--lon-column", in.columns.lon,
                             "the longitude's (or easting's) column: header name or number")
                  ->option_text("COLUMN")
                  ->check(column_check())
                  ->needs(file);
  auto* lat = cmd.add_option("--lat-column", in.columns.lat,
                             "the latitude's (or northing's) column: header name or number")
                  ->option_text("COLUMN")
                  ->check(column_check())
                  ->needs(file);
  // A named column already says which number it holds, so an order given beside it could
  // contradict it.
  cmd.add_flag("--lat-first", in.columns.lat_first,
               "the latitude (northing) first: of the arguments, and of the columns of a file without a header")
      ->excludes(lon)
      ->excludes(lat);
  add_batch_options(cmd, in, file);
}

void add_name_input(CLI::App& cmd, InputOptions& in) {
  in.kind = RowKind::kName;
  auto* name = cmd.add_option("name", in.args, "sheet names, in any spelling, one answer each")->option_text("NAME...");
  auto* file = cmd.add_option("-i,--input", in.file, "read names from a file, - for standard input")
                   ->option_text("FILE");
  name->excludes(file);
  cmd.add_option("--name-column", in.columns.name, "the name's column: header name or number")
      ->option_text("COLUMN")
      ->check(column_check())
      ->needs(file);
  // Set through a callback, so in.from is left untouched when the option is absent.
  cmd.add_option_function<sh::Spelling>(
         "--from", [&in](const sh::Spelling& s) { in.from = s; },
         "the spelling that decides a name that reads two ways: cyrillic (N-37-V is 1:200,000, "
         "as without the option; Cyrillic Н is N, Latin B is В), latin (N-37-V is 1:500,000; Н is "
         "H, B is Б) or old (N-37-2 is 1:200,000)")
      ->transform(CLI::CheckedTransformer(spellings()))
      ->option_text("SPELLING");
  add_batch_options(cmd, in, file);
}

// After an optional «1:», collects digits while skipping blanks and commas, then looks at what is
// left: «1:25 000» gives 25000, and «25k» gives 25 times 1000. Text without digits or with another
// ending throws.
sh::Scale parse_scale(std::string_view text) {
  std::string_view s = text;
  if (s.starts_with("1:")) s.remove_prefix(2);
  std::int64_t n = 0;
  int digits = 0;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      // Twelve digits keep the arithmetic within 64 bits: 999999999999 times 1000000, for «m»,
      // stays below 9.2e18. A thirteenth digit leaves digits at 13, which fails the test after the
      // loop.
      if (++digits > 12) break;
      n = n * 10 + (c - '0');
    } else if (c != ' ' && c != ',') {
      break;
    }
  }
  std::string_view rest = s.substr(i);
  if (digits > 0 && digits <= 12) {
    if (rest == "k" || rest == "K") return sh::scale_of(n * 1000);
    if (rest == "m" || rest == "M") return sh::scale_of(n * 1000000);
    if (rest.empty()) return sh::scale_of(n);
  }
  throw sh::Error("«" + shown(text) + "» is not a scale (25000, 1:25000, 1:25 000 or 25k)");
}

CLI::Validator scale_check() {
  return CLI::Validator(
      [](const std::string& v) {
        try {
          parse_scale(v);
          return std::string();
        } catch (const sh::Error& e) {
          return std::string(e.what());
        }
      },
      "SCALE");
}

std::string message_of(const std::exception& e) {
  std::string out;
  assign_shown(out, e.what());
  return out;
}

std::vector<Column> cover_columns() {
  return {{"name", "name", Kind::kText, false},   {"scale", "scale", Kind::kNumber, false},
          {"west", "west", Kind::kNumber, false}, {"south", "south", Kind::kNumber, false},
          {"east", "east", Kind::kNumber, false}, {"north", "north", Kind::kNumber, false},
          {"datum", "datum", Kind::kText, false}};
}

// The indexes and the 7 follow the order of cover_columns, so a column added or moved there has to
// be changed here as well.
void fill_cover_row(Row& row, const sh::Sheet& sheet, sh::Spelling spelling) {
  row.reset(7);  // the columns above
  const sh::Bounds b = sh::bounds(sheet);
  row.values[0].text = sh::name(sheet, spelling);
  row.values[1].text = std::to_string(static_cast<std::int32_t>(sheet.scale()));
  row.values[2].text = sh::decimal_text(b.west);
  row.values[3].text = sh::decimal_text(b.south);
  row.values[4].text = sh::decimal_text(b.east);
  row.values[5].text = sh::decimal_text(b.north);
  row.values[6].text = "SK-42";
}

// name_lat is Latin whatever spelling was chosen. The bounds are SK-42 degrees, and run gives the
// west and east ones to Zones to find the zone a row is drawn in.
void fill_shape(Shape& shape, const sh::Sheet& sheet, const OutputOptions& out) {
  shape.name = sh::name(sheet, out.spelling());
  shape.name_lat = sh::name(sheet, sh::Spelling::kLatin);
  shape.scale = static_cast<std::int32_t>(sheet.scale());
  sh::Bounds b = sh::bounds(sheet);
  shape.west = b.west.degrees();
  shape.south = b.south.degrees();
  shape.east = b.east.degrees();
  shape.north = b.north.degrees();
  shape.ring = sh::outline(sheet, out.densify);
  // Extra properties go in after this call, as run_neighbours does with the direction; clearing
  // here drops those of an earlier use of the shape.
  shape.properties.clear();
}

// With list the name is appended, so repeated calls build up the answer; without it a second call
// replaces the text but still adds another shape. The name is made first, so if that throws no
// shape has been added.
void put_sheet(Value& value, Row& row, const sh::Sheet& sheet, const OutputOptions& out, bool list) {
  if (list) {
    value.items.push_back(sh::name(sheet, out.spelling()));
  } else {
    value.text = sh::name(sheet, out.spelling());
  }
  if (out.shapes()) fill_shape(row.add_shape(), sheet, out);
}

namespace {

std::vector<Column> echo_columns(const InputOptions& in) {
  if (in.kind == RowKind::kPoint)
    return {{in.echo[0], in.echo[0], Kind::kText, true}, {in.echo[1], in.echo[1], Kind::kText, true}};
  return {{"input", "input", Kind::kText, true}};
}

// Writes the cells in the order in which run lays out the columns: those of echo_columns, then the
// kept ones. The longitude cell comes first even for input read latitude first.
void fill_echo(const InputRow& item, RowKind kind, Row& row) {
  std::size_t at = 0;
  if (kind == RowKind::kPoint) {
    assign_shown(row.values[at++].text, item.lon_cell);
    assign_shown(row.values[at++].text, item.lat_cell);
  } else {
    assign_shown(row.values[at++].text, item.name);
  }
  for (std::string_view cell : item.kept) assign_shown(row.values[at++].text, cell);
}

// The kept columns of the input, keyed by their names; a name that is one
// of nomen's own keys in the output (a column, or a GeoJSON feature's
// field) is prefixed with «input_», as often as it takes to be unique, so
// that neither hides the other.
std::vector<Column> kept_columns(const std::vector<std::string>& keys, const std::vector<Column>& own,
                                 Format format) {
  std::vector<std::string> taken;
  for (const Column& c : own) taken.push_back(c.key);
  if (format == Format::kGeojson)
    for (std::string_view f : geojson_fields()) taken.emplace_back(f);
  std::vector<Column> kept;
  for (std::string key : keys) {
    while (std::find(taken.begin(), taken.end(), key) != taken.end()) key = "input_" + key;
    // The chosen key counts as taken for the keys after it, so two input columns both called id
    // come out as id and input_id.
    taken.push_back(key);
    kept.push_back({key, key, Kind::kText, true});
  }
  return kept;
}

// A point in one argument, as maps and phones copy one: «55.7558,
// 37.6173» or «55.7558 37.6173», latitude first; or two arguments of which
// the first ends in the comma of that form.
struct Pasted {
  std::string first, second;
};

// Gives the point's two texts latitude first, or nothing for two plain arguments, whose order the
// caller settles. The texts are split here but not checked as numbers.
std::optional<Pasted> pasted_point(const std::vector<std::string>& args) {
  auto trimmed = [](std::string_view t) {
    const auto b = t.find_first_not_of(' ');
    if (b == t.npos) return std::string();
    return std::string(t.substr(b, t.find_last_not_of(' ') - b + 1));
  };
  if (args.size() == 2) {
    // «55.7558,» followed by «37.6173» is one copied point that arrived as two arguments; the
    // comma is dropped.
    if (!args[0].ends_with(',')) return std::nullopt;
    return Pasted{trimmed(std::string_view(args[0]).substr(0, args[0].size() - 1)), args[1]};
  }
  const std::string& a = args.at(0);
  const auto comma = a.find(',');
  if (comma != a.npos && a.find(',', comma + 1) == a.npos)
    return Pasted{trimmed(a.substr(0, comma)), trimmed(a.substr(comma + 1))};
  const std::string t = trimmed(a);
  const auto blank = t.find(' ');
  // Without a comma there must be exactly one run of blanks: «55.7558   37.6173» splits in two,
  // while a single number or three of them fall through to the error.
  if (comma == a.npos && blank != t.npos && t.find(' ', t.find_first_not_of(' ', blank)) == t.npos)
    return Pasted{t.substr(0, blank), trimmed(t.substr(blank))};
  throw sh::Error("«" + shown(a) + "» is not a point: give it as two arguments LON LAT, or as one «LAT, LON»");
}

// For a point that cannot be read as it was: whether its numbers the other
// way round are a point, said with the way to read it so.
std::string other_way(const InputRow& item, bool lat_first, bool arguments) {
  // If the numbers do read as a point in the order used, the error lies elsewhere and a hint about
  // the order would mislead.
  try {
    sh::parse_point(item.lon, item.lat);
    return "";
  } catch (const sh::Error&) {
  }
  try {
    sh::parse_point(item.lat, item.lon);
  } catch (const sh::Error&) {
    return "";
  }
  // The two are crossed: item.lon 55.7 with item.lat 137.6 fails as a latitude beyond 90, and the
  // hint then speaks of latitude 55.7, longitude 137.6.
  const std::string lon = shown(item.lat), lat = shown(item.lon);
  if (!lat_first) return "; latitude first it is latitude " + lat + ", longitude " + lon + ": --lat-first reads it so";
  return "; longitude first it is longitude " + lon + ", latitude " + lat +
         (arguments ? ": give it as two arguments LON LAT" : ": read so without --lat-first");
}

}  // namespace

std::vector<std::string> names_of_arguments(const std::vector<std::string>& args) {
  // An argument continues the name before it when that name is not yet
  // whole: it has no row letter and column yet («Eto fragment lista N-37»,
  // «9 N-37 (3km)»), it ends in a hyphen or a comma, or a parenthesis is
  // open; or when the argument starts with what cannot begin a name (a
  // digit, a hyphen, a comma, a parenthesis, the southern marker: «P-47,
  // 48», «N-37 (Ю. П.)»).
  std::vector<std::string> names;
  // Whole means that a letter is followed by a digit, directly or after one hyphen (N-37), or that
  // the text is just Z; that no parenthesis is still open; and that the end is neither a hyphen
  // nor a comma.
  auto whole = [](const std::string& n) {
    // Bytes from 0x80 up count as letters, so the last byte of a Cyrillic letter in UTF-8,
    // standing before «-37», is enough to make the key.
    auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; };
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    bool key = n == "Z" || n == "z";
    int open = 0;
    for (std::size_t i = 0; i < n.size(); ++i) {
      const auto c = static_cast<unsigned char>(n[i]);
      open += c == '(' ? 1 : c == ')' ? -1 : 0;
      if (!letter(c) || i + 1 >= n.size()) continue;
      const std::size_t d = n[i + 1] == '-' ? i + 2 : i + 1;
      key = key || (d < n.size() && digit(static_cast<unsigned char>(n[d])));
    }
    const char last = n.empty() ? '-' : n.back();
    return key && open <= 0 && last != '-' && last != ',';
  };
  for (const std::string& a : args) {
    const unsigned char first = a.empty() ? ' ' : static_cast<unsigned char>(a.front());
    const bool starts_a_name = !(first >= '0' && first <= '9') && first != '-' && first != ',' && first != '(' &&
                               !a.starts_with("\u042E") && !a.starts_with("\u044E");  // Ю: the southern marker
    // With «P-47,» «48» «N-37», 48 starts with a digit and is joined to give «P-47, 48»; that is
    // whole and N-37 can start a name, so a second name begins.
    if (names.empty() || (starts_a_name && whole(names.back()))) {
      names.push_back(a);
    } else {
      names.back() += " " + a;
    }
  }
  return names;
}

// Serves three forms of input: one point from the arguments, names from the arguments, or a batch
// read row by row. They share answer_item and differ in what a failure does to the rest. Failed,
// when thrown here, means that the message has already been printed, so a caller needs to set the
// exit status but not to report again.
void run(const InputOptions& in, const OutputOptions& out, std::vector<Column> results,
         const Answer& answer) {
  out.check(false);
  const bool batch = !in.file.empty();
  if (in.columns.keep && out.format != Format::kCsv && out.format != Format::kJsonl &&
      out.format != Format::kGeojson) {
    throw CLI::ValidationError("--keep", "the input's columns are kept in csv, jsonl and geojson");
  }
  // With --crs gk or gk3 each row's outlines are drawn in the zone its
  // sheets lie in (an EWKT line states its own); a row whose sheets lie in
  // several zones is refused.
  const int gk = out.format == Format::kWkt ? out.gk_width() : 0;
  // A fixed CRS is set once, before the first row; with gk it has to wait for a row's shapes and
  // is set by zone_of_row.
  auto outlines = [&](Writer& w) {
    if (out.shapes() && !gk) w.set_outline_crs(outline_crs(out));
  };
  std::optional<geodesy::Geodesy> zone_geodesy;
  // Kept by EPSG code, because outline_crs opens and prepares a Geodesy, which a batch going back
  // and forth between zones would otherwise repeat.
  std::map<int, OutlineCrs> zone_crs;
  int drawn_in = 0;  // the EPSG code the writer draws in
  Zones zones(gk ? gk : 6);
  auto zone_of_row = [&](Writer& w, const Row& r) {
    if (!gk || r.shape_count == 0) return;
    zones.clear();
    for (std::size_t i = 0; i < r.shape_count; ++i) zones.add(r.shapes[i].west, r.shapes[i].east);
    if (!zone_geodesy) {
      zone_geodesy.emplace();
      prepare(*zone_geodesy, out.operation);
    }
    const int epsg = zones.epsg(*zone_geodesy);
    if (epsg == drawn_in) return;
    auto at = zone_crs.find(epsg);
    if (at == zone_crs.end()) at = zone_crs.emplace(epsg, outline_crs(out, epsg)).first;
    w.set_outline_crs(at->second);
    drawn_in = epsg;
  };
  if (!batch && in.args.empty()) {
    throw CLI::RequiredError(in.kind == RowKind::kPoint ? "a point (LON LAT) or --input"
                                                        : "a name or --input");
  }
  std::ifstream file;
  std::istream* stream = &std::cin;
  if (batch && in.file != "-") {
    struct stat st {};
    // Opening a directory as a stream can succeed and then fail at the first read, so it is
    // recognised beforehand and reported with the system's text.
    if (::stat(in.file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      throw sh::Error("cannot read «" + shown(in.file) + "»: " + std::strerror(EISDIR));
    }
    // Cleared so that an older error is not given as the reason when the open fails without
    // setting one.
    errno = 0;
    file.open(in.file, std::ios::binary);
    if (!file) {
      throw sh::Error("cannot open «" + shown(in.file) + "»" + (errno ? std::string(": ") + std::strerror(errno) : ""));
    }
    stream = &file;
  }
  const std::string input_name = in.file == "-" ? "standard input" : "«" + shown(in.file) + "»";
  std::optional<RowReader> reader;
  if (batch) reader.emplace(*stream, in.kind, in.columns);

  std::vector<Column> columns = echo_columns(in);
  if (reader) {
    // Kept names must clash neither with the echoed columns nor with the results, so both are
    // handed over as taken.
    std::vector<Column> own = columns;
    own.insert(own.end(), results.begin(), results.end());
    const std::vector<Column> kept = kept_columns(reader->kept_keys(), own, out.format);
    columns.insert(columns.end(), kept.begin(), kept.end());
  }
  // Columns before this index repeat the input; answer gets the span after them, so its r[0] is
  // the first result column. This count and width are taken now because columns is later moved
  // into the writer.
  const std::size_t echo = columns.size();
  columns.insert(columns.end(), results.begin(), results.end());
  const std::size_t width = columns.size();
  // A point that reads the other way round is said so in its error, where
  // the order of its numbers is only their place.
  const bool geographic = in.kind == RowKind::kPoint && !in.columns.grid;
  // Columns found by their header have a stated meaning, so the hint is kept to arguments and to
  // files read by position. Grid coordinates are left out, as they are not degrees.
  const bool positional = geographic && (!reader || reader->positional());
  bool lat_first = in.columns.lat_first;

  Row row;
  InputRow item;
  std::optional<Progress> progress;
  // Answers item in one or more parts: while answer leaves row.more set, it is called again for
  // the same item with row.part one higher. A failure in a batch writes the row and returns false;
  // for an argument it throws Failed before the row is written.
  auto answer_item = [&](Writer& writer, bool numbered) {
    row.part = 0;
    row.line = numbered ? item.line : 0;
    do {
      row.reset(width);
      fill_echo(item, in.kind, row);
      try {
        // An error found while reading the row takes the same path as one from answer, so both are
        // reported alike.
        if (!item.error.empty()) throw sh::Error(item.error);
        answer(item, std::span<Value>(row.values).subspan(echo), row);
        zone_of_row(writer, row);
      } catch (const nomen::Error& e) {
        row.failed = true;
        // Earlier answers go out first, so that on a terminal the message stands after them, and
        // the progress line is hidden before it is printed.
        writer.flush();
        std::fflush(stdout);
        if (progress) progress->hide();
        std::string msg = message_of(e);
        if (positional) msg += other_way(item, lat_first, !numbered);
        // reader holds a value here, because numbered is true for batches alone.
        msg = numbered ? "line " + std::to_string(item.line) + ": " + msg + reader->conventions() : "nomen: " + msg;
        std::fprintf(stderr, "%s\n", msg.c_str());
        if (!numbered) throw Failed{};
      }
      writer.write(row);
      ++row.part;
    } while (row.more && !row.failed);
    return !row.failed;
  };

  if (!batch && in.kind == RowKind::kPoint) {
    std::string first = in.args[0], second = in.args.size() > 1 ? in.args[1] : "";
    if (in.columns.grid && in.args.size() == 1) {
      throw sh::Error("«" + shown(first) + "» is one argument: grid coordinates are two, EASTING NORTHING (with "
                      "--lat-first NORTHING EASTING)");
    }
    // Grid arguments skip pasted_point, whose result is taken as latitude first.
    if (const auto p = in.columns.grid ? std::nullopt : pasted_point(in.args)) {
      // The form maps copy is latitude first.
      first = p->first;
      second = p->second;
      if (!lat_first && out.format == Format::kText) {
        std::string text = in.args[0];
        for (std::size_t i = 1; i < in.args.size(); ++i) text += " " + in.args[i];
        std::fprintf(stderr,
                     "nomen: «%s» is read latitude first, as maps copy a point: latitude %s, longitude %s "
                     "(--lat-first: the same without this note)\n",
                     shown(text).c_str(), shown(first).c_str(), shown(second).c_str());
      }
      // Needed by the assignments below, where «55.7558, 37.6173» must put 37.6173 into lon, and
      // by other_way, to which answer_item passes this same variable.
      lat_first = true;
    }
    item.lon_cell = item.lon = lat_first ? second : first;
    item.lat_cell = item.lat = lat_first ? first : second;
    Writer writer(out.format, std::move(columns), stdout, true);
    outlines(writer);
    answer_item(writer, false);
    writer.finish();
    return;
  }
  if (!batch) {
    // One answer for each name, in order; a bad one is reported and the
    // others are still answered.
    const std::vector<std::string> names = names_of_arguments(in.args);
    Writer writer(out.format, std::move(columns), stdout, names.size() == 1);
    outlines(writer);
    bool all_good = true;
    for (const std::string& n : names) {
      item.name = n;
      try {
        answer_item(writer, false);
      } catch (const Failed&) {
        // A lone name ends the command with its message and no row. Among several, the failed row
        // has to be written here, because answer_item threw before reaching its own write.
        if (names.size() == 1) throw;
        all_good = false;
        writer.write(row);  // in its place, as in a batch
      }
    }
    writer.finish();
    if (!all_good) throw Failed{};
    return;
  }

  Writer writer(out.format, std::move(columns), stdout, false);
  outlines(writer);
  progress.emplace("rows");
  // A file's size tells how far the batch is.
  std::uint64_t size = 0;
  // Standard input and pipes leave size at 0, and then the progress is given no part of a whole.
  if (struct stat st{}; file.is_open() && ::stat(in.file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    size = static_cast<std::uint64_t>(st.st_size);
  bool all_good = true;
  while (reader->next(item)) {
    // answer_item stands first, since && would otherwise skip the rows after the first failure.
    all_good = answer_item(writer, true) && all_good;
    if (size) progress->set_part(reader->bytes_read(), size);
    progress->advance();
    // Hand the answers over whenever more input would have to be waited
    // for, so that a batch fed by a slow producer streams.
    if (reader->would_wait()) {
      writer.flush();
      if (std::fflush(stdout) != 0) throw WriteError{errno};
    }
  }
  progress->finish();
  // Tested before the check for rows, so that a read failure at the very start is not reported as
  // an empty input.
  if (stream->bad()) {
    throw sh::Error("cannot read " + input_name + (errno ? std::string(": ") + std::strerror(errno) : ""));
  }
  // No row was read (an empty input, or a header only): no answer is not
  // an answer.
  if (item.line == 0) throw sh::Error(input_name + " has no rows (it is empty, or a header only)");
  // Finished before Failed is thrown, so a batch with bad rows still ends its output properly.
  writer.finish();
  if (!all_good) throw Failed{};
}

// Runs a command whose answer is the sheets that of derives from one name. Without list, of should
// return a single sheet, since put_sheet replaces the text at each call.
void run_sheets_of_name(const InputOptions& in, const OutputOptions& out, const std::string& column, bool list,
                        const std::function<std::vector<sh::Sheet>(const sh::Sheet&)>& of) {
  // The sheets are defined on SK-42, said beside the names as in every
  // other output (but the bare text answer).
  run(in, out,
      {{column, column, list ? Kind::kTextList : Kind::kText, false}, {"datum", "datum", Kind::kText, false, true}},
      [&](const InputRow& item, std::span<Value> r, Row& row) {
        // r begins after the echoed and kept columns, so r[0] is the column of names and r[1] the
        // datum.
        for (const sh::Sheet& s : of(in.read_name(item.name))) put_sheet(r[0], row, s, out, list);
        r[1].text = "SK-42";
      });
}

}  // namespace nomen::cli
