#include "api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <nomen/geodesy.h>
#include <nomen/gis.h>
#include <nomen/sheets.h>
#include <sstream>
#include <unistd.h>

#include "common.h"
#include "coordinates.h"
#include "output.h"

namespace nomen::server {

namespace sh = nomen::sheets;
namespace geo = nomen::geodesy;
namespace gis = nomen::gis;
namespace cli = nomen::cli;
using nlohmann::json;

namespace {

// PROJ's objects are kept per thread (the server answers on several).
geo::Geodesy& geodesy() {
  thread_local geo::Geodesy g;
  return g;
}

// The parameter's one value, or null when it is absent. A parameter given
// twice could be meant either way: refused.
const std::string* optional(const Params& q, const std::string& key) {
  const auto [first, last] = q.equal_range(key);
  if (first == last) return nullptr;
  if (std::next(first) != last) throw BadRequest(key, "«" + key + "» is given more than once");
  return &first->second;
}

const std::string& required(const Params& q, const std::string& key, std::string_view what) {
  const std::string* v = optional(q, key);
  if (!v || v->empty()) throw BadRequest(key, "«" + key + "» is missing: " + std::string(what));
  return *v;
}

// Runs f, charging the library's refusals to the parameter.
template <class F>
auto about(const std::string& key, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const nomen::Error& e) {
    throw BadRequest(key, e.what());
  }
}

sh::Spelling spelling_of(const Params& q, const std::string& key, sh::Spelling fallback) {
  const std::string* v = optional(q, key);
  if (!v) return fallback;
  if (*v == "cyrillic") return sh::Spelling::kCyrillic;
  if (*v == "latin") return sh::Spelling::kLatin;
  if (*v == "old") return sh::Spelling::kOldPrograms;
  throw BadRequest(key, "«" + key + "» is cyrillic, latin or old, not «" + cli::shown(*v) + "»");
}

sh::Scale scale_of(const std::string& text) {
  return about("scale", [&] { return cli::parse_scale(text); });
}

// A decimal text of the library (exact, rounded) as a JSON number.
json number(const std::string& text) { return json::parse(text); }
// Degrees from PROJ to 1e-9° (0.1 mm), as the command line writes them.
json degrees(double d) { return std::round(d * 1e9) / 1e9; }
json degrees(const sh::Angle& a) { return number(sh::decimal_text(a)); }
json metres(double m) { return number(cli::grid_text(m, false)); }

json names_of(const sh::Sheet& s) {
  json names = json::object();
  names["cyrillic"] = sh::name(s, sh::Spelling::kCyrillic);
  names["latin"] = sh::name(s, sh::Spelling::kLatin);
  try {
    names["old"] = sh::name(s, sh::Spelling::kOldPrograms);
  } catch (const sh::Error&) {
    names["old"] = nullptr;  // the old programs had no name for it
  }
  return names;
}

// The sheet's name in the spelling asked for, falling back to Cyrillic
// where the spelling has no form for it.
std::string name_in(const sh::Sheet& s, sh::Spelling spelling) {
  try {
    return sh::name(s, spelling);
  } catch (const sh::Error&) {
    return sh::name(s, sh::Spelling::kCyrillic);
  }
}

json sheet_of(const sh::Sheet& s, sh::Spelling spelling) {
  return {{"name", name_in(s, spelling)},
          {"names", names_of(s)},
          {"scale", static_cast<std::int32_t>(s.scale())},
          {"scale_text", sh::scale_text(s.scale())}};
}

json sk42_bounds(const sh::Bounds& b) {
  return {{"datum", "SK-42"},
          {"west", degrees(b.west)},
          {"south", degrees(b.south)},
          {"east", degrees(b.east)},
          {"north", degrees(b.north)}};
}

json wgs84_point(double lon, double lat) {
  const geo::Geographic w = geodesy().to_wgs84({lon, lat});
  return json::array({degrees(w.lon), degrees(w.lat)});
}

// The outline moved from SK-42 to WGS 84, a GeoJSON polygon.
json outline_wgs84(const sh::Sheet& s, double step) {
  json ring = json::array();
  for (const auto& [lon, lat] : sh::outline(s, step)) ring.push_back(wgs84_point(lon, lat));
  return {{"type", "Polygon"}, {"coordinates", json::array({ring})}};
}

// The size of a scale's grid cell in degrees: its sheet at the equator.
struct Cell {
  double width, height;
};
Cell cell_of(sh::Scale s) {
  const sh::Bounds b = sh::bounds(sh::sheet_at({sh::Angle::from_units(0), sh::Angle::from_units(0)}, s));
  return {b.east.degrees() - b.west.degrees(), b.north.degrees() - b.south.degrees()};
}

// At least as many sheets of the scale as meet the box (an estimate from
// above: combined sheets only make fewer), without making them.
double sheets_at_most(const gis::Box& box, sh::Scale s) {
  const Cell c = cell_of(s);
  const double lon = box.west <= box.east ? box.east - box.west : box.east - box.west + 360;
  const double columns = std::min(std::floor(lon / c.width) + 2, 360 / c.width);
  const double rows = std::min(std::floor((box.north - box.south) / c.height) + 2, 180 / c.height + 1);
  return columns * rows;
}

void check_count(double count, const std::vector<sh::Scale>& scales, const std::string& key) {
  if (count <= static_cast<double>(kMaxSheets)) return;
  std::string which;
  for (sh::Scale s : scales) which += (which.empty() ? "" : ", ") + sh::scale_text(s);
  char n[32];
  std::snprintf(n, sizeof n, "%.0f", count);
  throw BadRequest(key, "the area meets up to " + std::string(n) + " sheets of " + which + ", more than " +
                            std::to_string(kMaxSheets) + " in one answer: take a smaller area or scale");
}

double parse_degrees(const std::string& text, sh::Axis axis, const std::string& key) {
  return about(key, [&] { return sh::parse_angle(text, axis).degrees(); });
}

// JSON text; bytes of the input that are not UTF-8 (echoed in a message)
// become U+FFFD.
std::string text_of(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Reply json_reply(const json& j, std::string type = "application/json") {
  return {200, std::move(type), text_of(j), {}};
}

// The answer about a point, as `nomen sheet LON LAT --datum D` and
// `nomen grid` give it.
json point_answer(const sh::Point& given, geo::Datum datum, sh::Spelling spelling) {
  geo::Geodesy& g = geodesy();
  const geo::Geographic given_deg = cli::degrees_of(given);
  const sh::Point p = datum == geo::Datum::kSk42 ? given : cli::exact_point(g.to_sk42(given_deg));
  const geo::Geographic sk42 = cli::degrees_of(p);
  const geo::Geographic wgs84 = datum == geo::Datum::kWgs84 ? given_deg : g.to_wgs84(sk42);
  const geo::Zone zone = geo::zone_at(sk42.lon);
  const geo::GridPoint grid = g.to_grid(sk42, zone);
  json sheets = json::array();
  for (sh::Scale s : sh::kScales) {
    try {
      sheets.push_back(sheet_of(sh::sheet_at(p, s), spelling));
    } catch (const sh::Error& e) {
      // No sheet of this scale at the point (inside a polar cap).
      sheets.push_back({{"scale", static_cast<std::int32_t>(s)}, {"scale_text", sh::scale_text(s)}, {"none", e.what()}});
    }
  }
  return {{"datum", std::string(geo::datum_label(datum))},
          {"wgs84", {{"lon", degrees(wgs84.lon)}, {"lat", degrees(wgs84.lat)}}},
          {"sk42", {{"lon", number(sh::decimal_text(p.lon, 9))}, {"lat", number(sh::decimal_text(p.lat, 9))}}},
          {"grid",
           {{"datum", "SK-42"}, {"zone", zone.number}, {"crs", g.grid_label(zone)}, {"x", metres(grid.northing())},
            {"y", metres(grid.easting())}}},
          {"sheets", sheets}};
}

// The answer about a sheet, as `nomen bounds` and `nomen neighbours` give
// it, with its corners moved to WGS 84 for the map.
json sheet_answer(const sh::Sheet& s, sh::Spelling spelling) {
  const sh::Bounds b = sh::bounds(s);
  const sh::Point c = sh::centre(s);
  const double w = b.west.degrees(), so = b.south.degrees(), e = b.east.degrees(), n = b.north.degrees();
  json neighbours = json::array();
  for (const sh::Sheet& x : sh::neighbours(s)) neighbours.push_back(sheet_of(x, spelling));
  json sheet = sheet_of(s, spelling);
  sheet["sk42"] = sk42_bounds(b);
  sheet["sk42"]["centre"] = json::array({degrees(c.lon), degrees(c.lat)});
  sheet["wgs84"] = {{"datum", "WGS 84"},
                    {"nw", wgs84_point(w, n)},
                    {"ne", wgs84_point(e, n)},
                    {"se", wgs84_point(e, so)},
                    {"sw", wgs84_point(w, so)},
                    {"centre", wgs84_point(c.lon.degrees(), c.lat.degrees())}};
  sheet["outline"] = {{"type", "Feature"},
                      {"geometry", outline_wgs84(s, 0.25)},
                      {"properties", {{"name", sheet["name"]}, {"scale", sheet["scale"]}}}};
  sheet["neighbours"] = neighbours;
  return sheet;
}

// A point typed as one text: two coordinates parted by a comma, or by
// blanks when there are exactly two words; longitude first, as on the
// command line, unless the hemisphere letters put the latitude first.
std::optional<sh::Point> point_in(std::string_view text) {
  std::string t(text);
  std::string a, b;
  if (const auto comma = t.find(','); comma != std::string::npos) {
    a = t.substr(0, comma);
    b = t.substr(comma + 1);
  } else {
    std::istringstream words(t);
    std::string extra;
    if (!(words >> a >> b) || (words >> extra)) return std::nullopt;
  }
  auto has = [](const std::string& s, const char* letters) { return s.find_first_of(letters) != std::string::npos; };
  if ((has(a, "NSns") && !has(a, "EWew")) || (has(b, "EWew") && !has(b, "NSns"))) std::swap(a, b);
  try {
    return sh::parse_point(a, b);
  } catch (const sh::Error&) {
    return std::nullopt;
  }
}

// The WGS 84 box of a view as an SK-42 box that holds it: its edges are
// moved through PROJ (the datums differ by up to a few hundred metres) and
// widened by a margin against the curvature between the samples.
gis::Box sk42_box(const gis::Box& w) {
  constexpr double kMargin = 0.002;
  if (w.west > w.east) {
    // Across 180°: widened by more than any datum shift.
    return {w.west - 0.05, std::max(-90.0, w.south - 0.05), w.east + 0.05, std::min(90.0, w.north + 0.05)};
  }
  gis::Box b{1e9, 1e9, -1e9, -1e9};
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      const double lon = w.west + (w.east - w.west) * i / 4;
      const double lat = w.south + (w.north - w.south) * j / 4;
      const geo::Geographic g = geodesy().to_sk42({lon, lat});
      b.west = std::min(b.west, g.lon);
      b.east = std::max(b.east, g.lon);
      b.south = std::min(b.south, g.lat);
      b.north = std::max(b.north, g.lat);
    }
  }
  return {std::max(-180.0, std::min(b.west, w.west) - kMargin), std::max(-90.0, b.south - kMargin),
          std::min(180.0, std::max(b.east, w.east) + kMargin), std::min(90.0, b.north + kMargin)};
}

sh::Bounds exact(const gis::Box& b) {
  auto lon = [](double d) { return sh::Angle::from_degrees(std::clamp(d <= -180 ? d + 360 : d, -180.0, 180.0)); };
  return {lon(b.west), sh::Angle::from_degrees(b.south), lon(b.east), sh::Angle::from_degrees(b.north)};
}

std::string scales_word(const std::vector<sh::Scale>& scales) {
  std::string s;
  for (sh::Scale x : scales) s += (s.empty() ? "" : "-") + std::to_string(static_cast<std::int32_t>(x));
  return s;
}

// What an upload is, from its first bytes: GeoJSON, GPX or KML. Nothing
// else is handed to GDAL, which would open any of its many formats.
const char* upload_kind(std::string_view body) {
  std::string_view t = body;
  if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
  auto skip_blanks = [&] {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
      t.remove_prefix(1);
  };
  skip_blanks();
  if (t.starts_with("{")) return "geojson";
  if (t.starts_with("<?xml")) {
    const auto end = t.find("?>");
    if (end == std::string_view::npos) return nullptr;
    t.remove_prefix(end + 2);
    skip_blanks();
  }
  if (t.starts_with("<gpx") && t.size() > 4 && (t[4] == ' ' || t[4] == '>' || t[4] == '\n' || t[4] == '\r' || t[4] == '\t'))
    return "gpx";
  if (t.starts_with("<kml") && t.size() > 4 && (t[4] == ' ' || t[4] == '>' || t[4] == '\n' || t[4] == '\r' || t[4] == '\t'))
    return "kml";
  return nullptr;
}

// A private temporary folder, removed with what is in it.
class TempDir {
 public:
  TempDir() : path_((std::filesystem::temp_directory_path() / "nomen-serve-XXXXXX").string()) {
    if (!::mkdtemp(path_.data())) throw std::runtime_error("cannot make a temporary folder");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The uploaded shape, read by the same reader as `nomen cover FILE` (from a
// private temporary file) and moved to SK-42.
gis::Shape read_upload(std::string_view body) {
  if (body.empty()) throw BadRequest("body", "no shape was sent: send a GPX, KML or GeoJSON file as the body");
  if (body.size() > kMaxUpload) {
    throw BadRequest("body", "the shape is larger than " + std::to_string(kMaxUpload >> 20) + " MiB");
  }
  const char* kind = upload_kind(body);
  if (!kind) throw BadRequest("body", "the shape is not a GPX, KML or GeoJSON file");
  const TempDir dir;
  const std::string path = dir.path() + "/upload." + kind;
  {
    std::ofstream out(path, std::ios::binary);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    if (!out.flush()) throw std::runtime_error("cannot hold the upload in a temporary file");
  }
  try {
    // Only the driver of the format the first bytes say.
    const std::vector<std::string> drivers = kind == std::string_view("gpx")   ? std::vector<std::string>{"GPX"}
                                             : kind == std::string_view("kml") ? std::vector<std::string>{"KML", "LIBKML"}
                                                                               : std::vector<std::string>{"GeoJSON"};
    gis::Shape shape = gis::Shape::read(path, drivers);
    if (shape.crs() != gis::Crs::kSk42) {
      shape.reproject(
          [](double lon, double lat) {
            const geo::Geographic g = geodesy().to_sk42({lon, lat});
            return std::array<double, 2>{g.lon, g.lat};
          },
          gis::Crs::kSk42);
    }
    return shape;
  } catch (const gis::Error& e) {
    // The message names the file; the user knows it as the upload.
    std::string m = e.what();
    for (auto at = m.find(path); at != std::string::npos; at = m.find(path)) m.replace(at, path.size(), "the upload");
    throw BadRequest("body", m);
  }
}

// The sheets as a layer file of `nomen cover --layer` (WGS 84), its bytes.
std::string layer_bytes(const std::vector<sh::Sheet>& sheets, const char* extension) {
  const TempDir dir;
  const std::string path = dir.path() + "/sheets." + extension;
  gis::write_layer(path, sheets,
                   {gis::Crs::kWgs84,
                    [](double lon, double lat) {
                      const geo::Geographic g = geodesy().to_wgs84({lon, lat});
                      return std::array<double, 2>{g.lon, g.lat};
                    },
                    0.25});
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The sheets as `nomen cover --format csv` lists them, with how the
// upload was moved to SK-42 (`shape_by`).
std::string cover_csv(const std::vector<sh::Sheet>& sheets, sh::Spelling spelling, const std::string& shape_by) {
  std::vector<cli::Column> columns = {
      {"name", "name", cli::Kind::kText, false},   {"scale", "scale", cli::Kind::kNumber, false},
      {"west", "west", cli::Kind::kNumber, false}, {"south", "south", cli::Kind::kNumber, false},
      {"east", "east", cli::Kind::kNumber, false}, {"north", "north", cli::Kind::kNumber, false},
      {"datum", "datum", cli::Kind::kText, false}, {"shape_by", "shape by", cli::Kind::kText, false}};
  const std::size_t width = columns.size();
  cli::Writer writer(cli::Format::kCsv, std::move(columns), nullptr, false);
  cli::Row row;
  for (const sh::Sheet& s : sheets) {
    row.reset(width);
    const sh::Bounds b = sh::bounds(s);
    row.values[0].text = sh::name(s, spelling);
    row.values[1].text = std::to_string(static_cast<std::int32_t>(s.scale()));
    row.values[2].text = sh::decimal_text(b.west);
    row.values[3].text = sh::decimal_text(b.south);
    row.values[4].text = sh::decimal_text(b.east);
    row.values[5].text = sh::decimal_text(b.north);
    row.values[6].text = "SK-42";
    row.values[7].text = shape_by;
    writer.write(row);
  }
  writer.finish();
  return writer.text();
}

}  // namespace

Reply error_reply(int status, std::string_view parameter, std::string_view message) {
  // Shown as the command line shows its messages.
  std::string shown_message;
  cli::assign_shown(shown_message, message);
  json j = {{"error", shown_message}};
  if (!parameter.empty()) j["parameter"] = std::string(parameter);
  return {status, "application/json", text_of(j), {}};
}

Reply answer(const std::function<Reply()>& endpoint) {
  try {
    return endpoint();
  } catch (const BadRequest& e) {
    return error_reply(400, e.parameter(), e.what());
  } catch (const nomen::Error& e) {
    return error_reply(400, "", e.what());
  } catch (const std::bad_alloc&) {
    return error_reply(503, "", "out of memory");
  } catch (const std::exception& e) {
    return error_reply(500, "", std::string("internal error: ") + e.what());
  }
}

Reply scales_reply() {
  json scales = json::array();
  for (sh::Scale s : sh::kScales) {
    const Cell c = cell_of(s);
    scales.push_back({{"scale", static_cast<std::int32_t>(s)},
                      {"scale_text", sh::scale_text(s)},
                      {"width", c.width},
                      {"height", c.height}});
  }
  return json_reply({{"scales", scales}, {"max_sheets", kMaxSheets}, {"max_upload", kMaxUpload}});
}

Reply sheet_reply(const Params& q) {
  const std::string& lon = required(q, "lon", "the longitude");
  const std::string& lat = required(q, "lat", "the latitude");
  const std::string& datum_text =
      required(q, "datum", "wgs84 (GPS, web maps) or sk42 (the sheets' own datum) says what the point is on");
  const geo::Datum datum = about("datum", [&] { return geo::parse_datum(datum_text); });
  const sh::Point given{about("lon", [&] { return sh::parse_angle(lon, sh::Axis::kLongitude); }),
                        about("lat", [&] { return sh::parse_angle(lat, sh::Axis::kLatitude); })};
  const sh::Spelling spelling = spelling_of(q, "spelling", sh::Spelling::kCyrillic);
  return json_reply(about("lon", [&] { return point_answer(given, datum, spelling); }));
}

Reply bounds_reply(const Params& q) {
  const std::string& text = required(q, "name", "the sheet's name («N-37-4»)");
  const sh::Spelling from = spelling_of(q, "from", sh::Spelling::kCyrillic);
  const sh::Spelling spelling = spelling_of(q, "spelling", sh::Spelling::kCyrillic);
  const sh::Sheet s = about("name", [&] { return sh::parse_name(text, from); });
  return json_reply(about("name", [&] { return sheet_answer(s, spelling); }));
}

Reply search_reply(const Params& q) {
  const std::string& text = required(q, "q", "a sheet's name or a point (longitude, latitude)");
  const sh::Spelling from = spelling_of(q, "from", sh::Spelling::kCyrillic);
  const sh::Spelling spelling = spelling_of(q, "spelling", sh::Spelling::kCyrillic);
  if (const auto p = point_in(text)) {
    json j = about("q", [&] { return point_answer(*p, geo::Datum::kWgs84, spelling); });
    j["kind"] = "point";
    return json_reply(j);
  }
  const sh::Sheet s = about("q", [&] { return sh::parse_name(text, from); });
  json j = about("q", [&] { return sheet_answer(s, spelling); });
  j["kind"] = "sheet";
  return json_reply(j);
}

Reply sheets_reply(const Params& q) {
  const std::string& bbox = required(q, "bbox", "west,south,east,north in WGS 84 degrees");
  std::vector<std::string> parts;
  std::stringstream in(bbox);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  if (parts.size() != 4) throw BadRequest("bbox", "«bbox» is west,south,east,north: four numbers");
  const gis::Box w{parse_degrees(parts[0], sh::Axis::kLongitude, "bbox"),
                   parse_degrees(parts[1], sh::Axis::kLatitude, "bbox"),
                   parse_degrees(parts[2], sh::Axis::kLongitude, "bbox"),
                   parse_degrees(parts[3], sh::Axis::kLatitude, "bbox")};
  if (w.south > w.north) throw BadRequest("bbox", "the box's south is north of its north");
  const sh::Scale scale = scale_of(required(q, "scale", "the scale of the sheets (100000, 1:100000, 100k)"));
  const sh::Spelling spelling = spelling_of(q, "spelling", sh::Spelling::kCyrillic);
  const gis::Box b = sk42_box(w);
  check_count(sheets_at_most(b, scale), {scale}, "bbox");

  const Cell c = cell_of(scale);
  const double step = std::min(c.width, c.height) / 2;
  json features = json::array();
  for (const sh::Sheet& s : about("bbox", [&] { return sh::sheets_meeting(exact(b), scale); })) {
    json properties = sheet_of(s, spelling);
    properties["sk42"] = sk42_bounds(sh::bounds(s));
    features.push_back({{"type", "Feature"}, {"geometry", outline_wgs84(s, step)}, {"properties", properties}});
  }
  return json_reply({{"type", "FeatureCollection"}, {"features", features}}, "application/geo+json");
}

Reply cover_reply(const Params& q, std::string_view body) {
  std::vector<sh::Scale> scales;
  const auto [first, last] = q.equal_range("scale");
  for (auto it = first; it != last; ++it) scales.push_back(scale_of(it->second));
  if (scales.empty()) throw BadRequest("scale", "«scale» is missing: the scale of the sheets (100000, 1:100000, 100k)");
  const sh::Spelling spelling = spelling_of(q, "spelling", sh::Spelling::kCyrillic);
  const std::string* format_text = optional(q, "format");
  const std::string format = format_text ? *format_text : "json";
  static const std::map<std::string, std::pair<const char*, const char*>> layers = {
      {"geojson", {"geojson", "application/geo+json"}},
      {"kml", {"kml", "application/vnd.google-earth.kml+xml"}},
      {"gpkg", {"gpkg", "application/geopackage+sqlite3"}}};
  if (format != "json" && format != "csv" && !layers.contains(format)) {
    throw BadRequest("format", "«format» is json, geojson, kml, gpkg or csv, not «" + cli::shown(format) + "»");
  }

  const gis::Shape shape = read_upload(body);
  // Uploads are on WGS 84: the operation of their move to SK-42.
  const std::string shape_by = "WGS 84 to SK-42 (" + geodesy().last_operation() + ")";
  const gis::Box envelope = shape.envelope();
  double count = 0;
  for (sh::Scale s : scales) count += sheets_at_most(envelope, s);
  check_count(count, scales, "scale");
  std::vector<sh::Sheet> sheets;
  for (sh::Scale s : scales) {
    const std::vector<sh::Sheet> some = about("body", [&] { return gis::cover(shape, s); });
    sheets.insert(sheets.end(), some.begin(), some.end());
  }

  const std::string stem = "sheets-" + scales_word(scales);
  if (format == "csv") return {200, "text/csv; charset=utf-8", cover_csv(sheets, spelling, shape_by), stem + ".csv"};
  if (const auto it = layers.find(format); it != layers.end()) {
    return {200, it->second.second, layer_bytes(sheets, it->second.first), stem + "." + it->second.first};
  }
  json list = json::array();
  for (const sh::Sheet& s : sheets) {
    json j = sheet_of(s, spelling);
    j["sk42"] = sk42_bounds(sh::bounds(s));
    list.push_back(j);
  }
  return json_reply({{"count", sheets.size()}, {"sheets", list}});
}

}  // namespace nomen::server
