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

double parse_degrees(const std::string& text, sh::Axis axis, const std::string& key) {
  return about(key, [&] { return sh::parse_angle(text, axis).degrees(); });
}

// JSON text; bytes of the input that are not UTF-8 (echoed in a message)
// become U+FFFD.
std::string text_of(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Reply json_reply(const json& j, std::string type = "application/json") {
  return {200, std::move(type), text_of(j), {}, nullptr};
}

// A streamed answer's text, sent in parts of about 64 KiB; the time limit
// is checked as each sheet is added.
class Chunks {
 public:
  Chunks(const Write& write, const Work& work) : write_(write), work_(work) { text_.reserve(kPart + 4096); }
  std::string& text() { return text_; }
  // After each sheet: sends the text once a part has gathered.
  void added() {
    work_.check();
    if (text_.size() >= kPart) send();
  }
  void send() {
    if (!text_.empty() && !write_(text_)) throw ClientGone{};
    text_.clear();
  }

 private:
  static constexpr std::size_t kPart = 64 << 10;
  const Write& write_;
  const Work& work_;
  std::string text_;
};

// Whether the cover has a sheet, found by the cover itself: it refuses a
// cover of more sheets than the command line lists, with its message,
// before handing over its first sheet. So a streamed answer knows its
// status before it starts.
bool cover_starts(const gis::Shape& shape, sh::Scale scale) {
  struct First {};
  try {
    gis::cover(shape, scale, [](const sh::Sheet&) { throw First{}; });
  } catch (const First&) {
    return true;
  }
  return false;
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
  // Beyond ±180° (a box widened across 180°) on the other side.
  auto lon = [](double d) { return sh::Angle::from_degrees(d < -180 ? d + 360 : d > 180 ? d - 360 : d); };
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

// The covers of the shape at each scale, one after the other.
void each_sheet(const gis::Shape& shape, const std::vector<sh::Scale>& scales,
                const std::function<void(const sh::Sheet&)>& each) {
  for (sh::Scale s : scales) gis::cover(shape, s, each);
}

// The sheets as a layer file of `nomen cover --layer` (WGS 84), written to
// a private temporary folder, then streamed from it.
Reply layer_reply(const gis::Shape& shape, const std::vector<sh::Scale>& scales, const char* extension,
                  const Work& work) {
  auto dir = std::make_shared<TempDir>();
  const std::string path = dir->path() + "/sheets." + extension;
  {
    gis::LayerWriter layer(path, {gis::Crs::kWgs84,
                                  [](double lon, double lat) {
                                    const geo::Geographic g = geodesy().to_wgs84({lon, lat});
                                    return std::array<double, 2>{g.lon, g.lat};
                                  },
                                  0.25});
    each_sheet(shape, scales, [&](const sh::Sheet& s) {
      work.check();
      layer.add(s);
    });
    layer.commit();
  }
  Reply r;
  r.stream = [dir, path, work](const Write& write) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> part(64 << 10);
    while (in.read(part.data(), static_cast<std::streamsize>(part.size())) || in.gcount() > 0) {
      work.check();
      if (!write({part.data(), static_cast<std::size_t>(in.gcount())})) throw ClientGone{};
    }
    if (in.bad()) throw std::runtime_error("cannot read the layer back");
  };
  return r;
}

// A stdio stream whose bytes are added to a string: the command line's
// writer writes to a stream.
std::FILE* string_stream(std::string& out) {
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
    static_cast<std::string*>(cookie)->append(data, size);
    return static_cast<ssize_t>(size);
  };
  std::FILE* f = ::fopencookie(&out, "w", io);
  if (!f) throw std::runtime_error("cannot open a stream");
  return f;
}

// The sheets as `nomen cover --format csv` lists them, by its own writer
// and rows.
void stream_csv(const gis::Shape& shape, const std::vector<sh::Scale>& scales, sh::Spelling spelling,
                const std::string& shape_by, const Work& work, const Write& write) {
  Chunks chunks(write, work);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(string_stream(chunks.text()), std::fclose);
  // With how the upload was moved to SK-42, as `nomen cover` says it.
  std::vector<cli::Column> columns = cli::cover_columns();
  const std::size_t base = columns.size();
  columns.push_back({"shape_by", "shape by", cli::Kind::kText, false});
  cli::Writer writer(cli::Format::kCsv, std::move(columns), out.get(), false);
  cli::Row row;
  std::size_t since = 0;
  auto flush = [&] {
    writer.flush();
    std::fflush(out.get());
  };
  each_sheet(shape, scales, [&](const sh::Sheet& s) {
    cli::fill_cover_row(row, s, spelling);
    row.values.resize(base + 1);
    row.values[base].text = shape_by;
    writer.write(row);
    if (++since % 256 == 0) flush();
    chunks.added();
  });
  writer.finish();
  flush();
  chunks.send();
}

// The sheets as a JSON list, their count last (it is known at the end).
void stream_list(const gis::Shape& shape, const std::vector<sh::Scale>& scales, sh::Spelling spelling,
                 const Work& work, const Write& write) {
  Chunks chunks(write, work);
  std::string& text = chunks.text();
  std::size_t count = 0;
  text += "{\"sheets\":[";
  each_sheet(shape, scales, [&](const sh::Sheet& s) {
    json j = sheet_of(s, spelling);
    j["sk42"] = sk42_bounds(sh::bounds(s));
    if (count++ > 0) text += ',';
    text += text_of(j);
    chunks.added();
  });
  text += "],\"count\":" + std::to_string(count) + "}";
  chunks.send();
}

}  // namespace

Reply error_reply(int status, std::string_view parameter, std::string_view message) {
  // Shown as the command line shows its messages.
  std::string shown_message;
  cli::assign_shown(shown_message, message);
  json j = {{"error", shown_message}};
  if (!parameter.empty()) j["parameter"] = std::string(parameter);
  return {status, "application/json", text_of(j), {}, nullptr};
}

Reply answer(const std::function<Reply()>& endpoint) {
  try {
    return endpoint();
  } catch (const BadRequest& e) {
    return error_reply(400, e.parameter(), e.what());
  } catch (const TimeLimit& e) {
    return error_reply(503, "", e.what());
  } catch (const nomen::Error& e) {
    return error_reply(400, "", e.what());
  } catch (const std::bad_alloc&) {
    return error_reply(503, "", "out of memory");
  } catch (const std::exception& e) {
    return error_reply(500, "", std::string("internal error: ") + e.what());
  }
}

void Work::check() const {
  if (std::chrono::steady_clock::now() < deadline_) return;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", limit_.count());
  throw TimeLimit(std::string("the request took longer than its time limit of ") + seconds +
                  " s (nomen serve --request-timeout): take a smaller area or scale");
}

Reply whole(Reply reply) {
  if (!reply.stream) return reply;
  reply.stream([&reply](std::string_view part) {
    reply.body += part;
    return true;
  });
  reply.stream = nullptr;
  return reply;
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
  return json_reply({{"scales", scales}, {"max_sheets", sh::kMaxSheets}, {"max_upload", kMaxUpload}});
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

namespace {

// A name read as the command line reads it: by the spelling «from» names,
// else leniently, refusing a look-alike letter that reads two ways.
sh::Sheet read_name(const Params& q, const std::string& key, const std::string& text) {
  if (!optional(q, "from")) return about(key, [&] { return sh::parse_name(text); });
  const sh::Spelling from = spelling_of(q, "from", sh::Spelling::kCyrillic);
  return about(key, [&] { return sh::parse_name(text, from); });
}

}  // namespace

Reply bounds_reply(const Params& q) {
  const std::string& text = required(q, "name", "the sheet's name («N-37-4»)");
  const sh::Spelling spelling = spelling_of(q, "spelling", sh::Spelling::kCyrillic);
  const sh::Sheet s = read_name(q, "name", text);
  return json_reply(about("name", [&] { return sheet_answer(s, spelling); }));
}

Reply search_reply(const Params& q) {
  const std::string& text = required(q, "q", "a sheet's name or a point (longitude, latitude)");
  if (optional(q, "from")) spelling_of(q, "from", sh::Spelling::kCyrillic);  // a bad «from» is refused first
  const sh::Spelling spelling = spelling_of(q, "spelling", sh::Spelling::kCyrillic);
  if (const auto p = point_in(text)) {
    json j = about("q", [&] { return point_answer(*p, geo::Datum::kWgs84, spelling); });
    j["kind"] = "point";
    return json_reply(j);
  }
  const sh::Sheet s = read_name(q, "q", text);
  json j = about("q", [&] { return sheet_answer(s, spelling); });
  j["kind"] = "sheet";
  return json_reply(j);
}

Reply sheets_reply(const Params& q, const Work& work) {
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
  // The sheets of the view are the cover of its box on SK-42: the command
  // line's cover, with its cap.
  auto box = std::make_shared<gis::Shape>(about("bbox", [&] { return gis::Shape::from_box(exact(sk42_box(w))); }));
  about("bbox", [&] { return cover_starts(*box, scale); });

  const Cell c = cell_of(scale);
  const double step = std::min(c.width, c.height) / 2;
  Reply r;
  r.type = "application/geo+json";
  r.stream = [box, scale, spelling, step, work](const Write& write) {
    Chunks chunks(write, work);
    std::string& text = chunks.text();
    bool first = true;
    text += "{\"type\":\"FeatureCollection\",\"features\":[";
    gis::cover(*box, scale, [&](const sh::Sheet& s) {
      json properties = sheet_of(s, spelling);
      properties["sk42"] = sk42_bounds(sh::bounds(s));
      if (!first) text += ',';
      first = false;
      text += text_of({{"type", "Feature"}, {"geometry", outline_wgs84(s, step)}, {"properties", properties}});
      chunks.added();
    });
    text += "]}";
    chunks.send();
  };
  return r;
}

Reply cover_reply(const Params& q, std::string_view body, const Work& work) {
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

  auto shape = std::make_shared<gis::Shape>(read_upload(body));
  // Uploads are on WGS 84: the operation of their move to SK-42.
  const std::string shape_by = "WGS 84 to SK-42 (" + geodesy().last_operation() + ")";
  // Each scale's cover within the command line's cap, before anything is
  // sent.
  for (sh::Scale s : scales) about("scale", [&] { return cover_starts(*shape, s); });
  work.check();

  const std::string stem = "sheets-" + scales_word(scales);
  if (const auto it = layers.find(format); it != layers.end()) {
    Reply r = about("body", [&] { return layer_reply(*shape, scales, it->second.first, work); });
    r.type = it->second.second;
    r.filename = stem + "." + it->second.first;
    return r;
  }
  Reply r;
  if (format == "csv") {
    r.type = "text/csv; charset=utf-8";
    r.filename = stem + ".csv";
    r.stream = [shape, scales, spelling, shape_by, work](const Write& write) {
      stream_csv(*shape, scales, spelling, shape_by, work, write);
    };
  } else {
    r.stream = [shape, scales, spelling, work](const Write& write) { stream_list(*shape, scales, spelling, work, write); };
  }
  return r;
}

}  // namespace nomen::server
