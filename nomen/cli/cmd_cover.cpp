// nomen cover --scale S [--scale S ...] (FILE | -i POINTS | --wkt TEXT |
// --box W S E N) [--layer OUT]: the sheets of one or more scales that an
// area, a track or a file of points needs, listed, and written as a layer
// of sheet outlines (or of the shape's parts inside them).
#include <nomen/geodesy.h>
#include <nomen/gis.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>

#include "batch.h"
#include "commands.h"
#include "common.h"
#include "coordinates.h"
#include "progress.h"

namespace nomen::cli {

namespace sh = nomen::sheets;
namespace geo = nomen::geodesy;
namespace gis = nomen::gis;

namespace {

struct CoverOptions {
  OutputOptions out;
  CoordinateOptions coords;
  std::vector<std::string> scales;
  std::string file;
  std::string points;  // -i: a table of points (CSV, TSV, blanks)
  ColumnChoice columns;
  std::string wkt;
  std::vector<std::string> box;
  std::string layer;
  std::string layer_name = "sheets";
  bool overwrite = false;
  bool append = false;
  bool labels = false;
  bool touching = false;
  bool clip = false;
};

std::string lower_extension(const std::string& path) {
  const auto dot = path.rfind('.'), slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A FILE that is a table of points rather than a vector file: its
// coordinates are read as `sheet --input` reads them.
bool is_table(const std::string& path) {
  const std::string ext = lower_extension(path);
  return ext == ".csv" || ext == ".tsv" || ext == ".txt";
}

gis::Shape read_shape(const CoverOptions& o) {
  if (!o.file.empty()) return gis::Shape::read(o.file);
  if (!o.wkt.empty()) return gis::Shape::from_wkt(o.wkt);
  if (o.box.size() == 4) {
    // Exactly as written, as a point is: a border on the box's edge is met.
    return gis::Shape::from_box({sh::parse_angle(o.box[0], sh::Axis::kLongitude),
                                 sh::parse_angle(o.box[1], sh::Axis::kLatitude),
                                 sh::parse_angle(o.box[2], sh::Axis::kLongitude),
                                 sh::parse_angle(o.box[3], sh::Axis::kLatitude)});
  }
  throw CLI::RequiredError("a FILE, --input, --wkt or --box");
}

// A file states what its coordinates are on, or --datum says it: SK-42
// and WGS 84 lie up to hundreds of metres apart, and a guess would name
// the wrong sheets near their borders. --datum given for a file that
// states its CRS must agree with it.
void check_file_datum(const gis::Shape& shape, const std::string& file, const std::string& datum) {
  const std::string named = file == "-" ? "standard input" : "«" + shown(file) + "»";
  if (shape.stated().empty()) {
    if (!datum.empty()) return;
    throw sh::Error(named + " states no CRS: its longitudes and latitudes may be on SK-42 or on WGS 84 (a GPS's); "
                    "say which with --datum sk42 or --datum wgs84 (a file in a projection must state it: a .prj "
                    "beside a shapefile)");
  }
  if (datum.empty()) return;
  const gis::Crs given = geo::parse_datum(datum) == geo::Datum::kWgs84 ? gis::Crs::kWgs84 : gis::Crs::kSk42;
  if (shape.stated_datum() == given) return;
  const gis::Crs on = shape.stated_datum();
  const std::string its = on == gis::Crs::kWgs84 ? "WGS 84" : on == gis::Crs::kSk42 ? "SK-42" : "another datum";
  throw sh::Error(named + " states its CRS, «" + shape.stated() + "», on " + its + ": --datum " + datum +
                  " says otherwise; leave --datum out for a file that states its CRS");
}

// The EPSG code of the layer's CRS: WGS 84 for GeoJSON (RFC 7946) and KML,
// which know no other; --crs (SK-42 by default) for the others.
int layer_epsg(const CoverOptions& o) {
  const std::string ext = lower_extension(o.layer);
  if (ext == ".geojson" || ext == ".json" || ext == ".kml") {
    if (!o.out.crs.empty() && o.out.crs_epsg() != 4326) {
      throw CLI::ValidationError("--crs", o.layer + ": GeoJSON and KML are on WGS 84 only");
    }
    return 4326;
  }
  return o.out.crs_epsg();
}

// A scale as a layer's name ends: 1m, 500k, 100k, ..., 2k.
std::string scale_suffix(sh::Scale s) {
  const auto n = static_cast<std::int32_t>(s);
  return n == 1'000'000 ? "1m" : std::to_string(n / 1000) + "k";
}

// The sheets of a file of points, each once with its number of points,
// in the order a cover hands them out: the northern cap, rows from the
// north, west to east, the southern cap.
using SheetKey = std::tuple<int, std::int32_t, std::int32_t>;
SheetKey key_of(const sh::Sheet& s) {
  if (s.polar()) return {s.row() > 0 ? 0 : 2, 0, 0};
  return {1, -s.row(), s.column()};
}
using Counts = std::map<SheetKey, std::pair<sh::Sheet, std::int64_t>>;

// Counts a point in its sheet (or, touching, in every sheet it touches) of
// each scale.
void count_point(const sh::Point& p, const std::vector<sh::Scale>& scales, bool touching, std::vector<Counts>& counts) {
  for (std::size_t i = 0; i < scales.size(); ++i) {
    auto add = [&](const sh::Sheet& s) {
      auto [at, fresh] = counts[i].try_emplace(key_of(s), s, 0);
      ++at->second.second;
      if (fresh && static_cast<std::int64_t>(counts[i].size()) > sh::kMaxSheets) {
        throw sh::Error("the points are in more than " + std::to_string(sh::kMaxSheets) + " sheets at " +
                        sh::scale_text(scales[i]));
      }
    };
    if (touching) {
      for (const sh::Sheet& s : sh::sheets_touching(p, scales[i])) add(s);
    } else {
      add(sh::sheet_at(p, scales[i]));
    }
  }
}

// The operations a move from WGS 84 used, listed once each.
void note_operation(std::vector<std::string>& used, const std::string& op) {
  if (std::find(used.begin(), used.end(), op) == used.end()) used.push_back(op);
}

std::string moves_text(const std::string& moved, const std::vector<std::string>& operations) {
  std::string text = moved;
  if (!operations.empty()) {
    std::string ops;
    for (const std::string& op : operations) ops += (ops.empty() ? "" : ", ") + op;
    text += (text.empty() ? "" : "; ") + std::string("WGS 84 to SK-42 (") + ops + ")";
  }
  return text;
}

void run_cover(const CoverOptions& o) {
  o.out.check(!o.layer.empty());
  int layer_crs = o.layer.empty() ? 4284 : layer_epsg(o);  // 0: --crs gk or gk3
  const int gk = o.out.gk_width();
  std::vector<sh::Scale> scales;
  for (const std::string& text : o.scales) {
    const sh::Scale s = parse_scale(text);
    if (std::find(scales.begin(), scales.end(), s) != scales.end()) {
      throw CLI::ValidationError("--scale", sh::scale_text(s) + " is given twice");
    }
    scales.push_back(s);
  }
  const geo::Datum datum = o.coords.datum_of();
  geo::Geodesy geodesy;
  prepare(geodesy, o.coords);
  std::vector<std::string> operations;  // of the moves from WGS 84 to SK-42
  auto move = [&](bool to_sk42) -> gis::Reproject {
    return [&geodesy, to_sk42](double lon, double lat) {
      const geo::Geographic g = to_sk42 ? geodesy.to_sk42({lon, lat}) : geodesy.to_wgs84({lon, lat});
      return std::array<double, 2>{g.lon, g.lat};
    };
  };
  const gis::Rule rule = o.touching ? gis::Rule::kTouching : gis::Rule::kOverlap;

  // The input: a table of points, or a shape (a file of points among them).
  const std::string table = !o.points.empty() ? o.points : is_table(o.file) ? o.file : "";
  std::optional<gis::Shape> shape;
  std::vector<Counts> counts;  // a cover of points: the sheets' counts, per scale
  std::string moved;           // how a file's CRS was left for WGS 84 or SK-42
  if (!table.empty()) {
    counts.resize(scales.size());
    std::ifstream file;
    std::istream* stream = &std::cin;
    if (table != "-") {
      struct stat st {};
      if (::stat(table.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw sh::Error("cannot read «" + shown(table) + "»: " + std::strerror(EISDIR));
      }
      errno = 0;
      file.open(table, std::ios::binary);
      if (!file) {
        throw sh::Error("cannot open «" + shown(table) + "»" + (errno ? std::string(": ") + std::strerror(errno) : ""));
      }
      stream = &file;
    }
    RowReader reader(*stream, RowKind::kPoint, o.columns);
    InputRow item;
    std::int64_t n = 0;
    // Every row counts: one that cannot be read ends the cover, whose
    // numbers would otherwise be short.
    while (reader.next(item)) {
      try {
        if (!item.error.empty()) throw sh::Error(item.error);
        sh::Point p = sh::parse_point(item.lon, item.lat);
        if (datum == geo::Datum::kWgs84) {
          p = exact_point(geodesy.to_sk42(degrees_of(p)));
          note_operation(operations, geodesy.last_operation());
        }
        count_point(p, scales, o.touching, counts);
      } catch (const nomen::Error& e) {
        throw sh::Error("line " + std::to_string(item.line) + ": " + message_of(e));
      }
      ++n;
    }
    if (n == 0) throw sh::Error("«" + shown(table) + "» has no points");
  } else {
    shape.emplace(read_shape(o));
    if (!o.file.empty()) check_file_datum(*shape, o.file, o.coords.datum);
    const gis::Box given = shape->envelope();
    for (double lat : {given.south, given.north}) {
      if (!(std::abs(lat) <= 90)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", lat);
        throw sh::Error(std::string("the shape has a latitude of ") + text + "°, beyond ±90°");
      }
    }
    moved = shape->moved();
    // A file says what its coordinates are on; a WKT text, a box or a file
    // that states no CRS is on the --datum given.
    const bool wgs84 = shape->crs() == gis::Crs::kWgs84 ||
                       (shape->crs() == gis::Crs::kUnstated && datum == geo::Datum::kWgs84);
    if (wgs84) {
      // The operations used, asked of PROJ at the first and the last vertex
      // moved (not at each).
      bool first = true;
      shape->reproject(
          [&](double lon, double lat) {
            const geo::Geographic g = geodesy.to_sk42({lon, lat});
            if (first) note_operation(operations, geodesy.last_operation());
            first = false;
            return std::array<double, 2>{g.lon, g.lat};
          },
          gis::Crs::kSk42);
      note_operation(operations, geodesy.last_operation());
    }
    // A file of points only is counted as points are.
    const auto& parts = shape->parts();
    const bool only_points = !o.file.empty() && std::all_of(parts.begin(), parts.end(), [](const auto& p) {
      return p.kind == gis::Shape::Part::Kind::kPoints;
    });
    if (only_points) {
      if (o.clip) throw sh::Error("--clip cuts areas and tracks; the file holds only points");
      counts.resize(scales.size());
      for (const auto& part : parts) {
        for (const auto& v : part.rings.front()) {
          try {
            count_point({v.lon, v.lat}, scales, o.touching, counts);
          } catch (const sh::Error& e) {
            throw sh::Error("the point " + sh::decimal_text(v.lon, 9) + " " + sh::decimal_text(v.lat, 9) + ": " +
                            message_of(e));
          }
        }
      }
      shape.reset();
    } else {
      // Within 2° of a pole only the polar cap has a sheet, at 1:1,000,000.
      const gis::Box e = shape->envelope();
      for (const sh::Scale scale : scales) {
        if (scale != sh::Scale::k1000000 && (e.south > 88 || e.north < -88)) {
          throw sh::Error("no " + sh::scale_text(scale) + " sheet lies beyond 88° of latitude, where the shape is: "
                          "the polar cap Z is a 1:1,000,000 sheet only");
        }
      }
    }
  }
  const bool points = !shape;
  const std::string moves = moves_text(moved, operations);

  std::vector<Column> columns = cover_columns();
  const std::size_t base = columns.size();
  if (points) columns.push_back({"points", "points", Kind::kNumber, false});
  // Where the shape or the points were moved to SK-42 first: how.
  if (!moves.empty()) columns.push_back({"shape_by", "shape by", Kind::kText, false});
  const std::size_t width = columns.size();
  Writer writer(o.out.format, std::move(columns), stdout, false);
  if (o.out.shapes() && !gk) writer.set_outline_crs(outline_crs(o.out));
  if (gk && (o.out.shapes() || layer_crs == 0)) {
    // --crs gk or gk3: the one zone of the cover's sheets at every scale,
    // found before any is written.
    Zones zones(gk);
    auto add = [&zones](const sh::Sheet& s) {
      const sh::Bounds b = sh::bounds(s);
      zones.add(b.west.degrees(), b.east.degrees());
    };
    for (std::size_t i = 0; i < scales.size(); ++i) {
      if (points) {
        for (const auto& [key, entry] : counts[i]) add(entry.first);
      } else {
        gis::cover(*shape, scales[i], add, {}, rule);
      }
    }
    if (!zones.empty()) {
      const int epsg = zones.epsg(geodesy);
      if (o.out.shapes()) writer.set_outline_crs(outline_crs(o.out, epsg));
      if (layer_crs == 0) layer_crs = epsg;
    }
  }
  Row row;
  // Rows go out as the sheets are found; a reader such as `head` gets them
  // at least every tenth of a second, not only when a buffer fills.
  using Clock = std::chrono::steady_clock;
  Clock::time_point flushed = Clock::now();
  std::size_t since = 0;
  auto print = [&](const sh::Sheet& s, std::int64_t count) {
    fill_cover_row(row, s, o.out.spelling());
    row.values.resize(width);  // the cover's columns, then these
    std::size_t at = base;
    if (points) row.values[at++].text = std::to_string(count);
    if (!moves.empty()) row.values[at].text = moves;
    if (o.out.shapes()) {
      Shape& shape = row.add_shape();
      fill_shape(shape, s, o.out);
      if (points) shape.numbers.emplace_back("points", count);
      if (!moves.empty()) shape.properties.emplace_back("shape_by", moves);
    }
    writer.write(row);
    if (++since % 256 == 0 && Clock::now() - flushed > std::chrono::milliseconds(100)) {
      writer.flush();
      if (std::fflush(stdout) != 0) throw WriteError{errno};
      flushed = Clock::now();
    }
  };
  // The rows of the grid done, shown when the cover takes a while.
  std::optional<Progress> progress;
  const gis::Progress rows = [&progress](std::int64_t done, std::int64_t total) {
    if (!progress) progress.emplace("rows", static_cast<std::uint64_t>(total));
    progress->advance(static_cast<std::uint64_t>(done) - progress->done());
  };
  auto none = [&](sh::Scale scale) {
    return sh::Error("no " + sh::scale_text(scale) + " sheet " +
                     (o.touching ? "meets the shape" : "shares more than a boundary with the shape (--touching lists "
                                                       "those that touch it)"));
  };
  // Each scale in turn: its sheets listed, and written to its own layer
  // of a GeoPackage (or with the others to the one layer of other formats).
  auto each_scale = [&](const std::function<void(const sh::Sheet&, std::int64_t)>& put) {
    for (std::size_t i = 0; i < scales.size(); ++i) {
      if (points) {
        for (const auto& [key, entry] : counts[i]) put(entry.first, entry.second);
        continue;
      }
      std::size_t found = 0;
      gis::cover(
          *shape, scales[i],
          [&](const sh::Sheet& s) {
            ++found;
            put(s, 0);
          },
          rows, rule);
      if (progress) progress->finish();
      progress.reset();
      if (found == 0) throw none(scales[i]);
    }
  };
  if (o.layer.empty()) {
    each_scale(print);
  } else {
    // No empty layer is written: an empty cover is refused first.
    if (shape) {
      for (const sh::Scale scale : scales) {
        if (gis::cover_count(*shape, scale, rule) == 0) throw none(scale);
      }
    }
    // The layer's CRS is the output's, whatever the input's datum.
    gis::LayerOptions layer_options{gis::Crs::kSk42, nullptr, o.out.densify};
    layer_options.labels = o.labels;
    layer_options.spelling = o.out.spelling();
    layer_options.points = points;
    if (o.clip) layer_options.clip = &*shape;
    if (layer_crs == 4326) {
      layer_options.crs = gis::Crs::kWgs84;
      layer_options.from_sk42 = move(false);
      layer_options.operation = [&geodesy] { return geodesy.last_operation(); };
    } else if (layer_crs != 4284) {
      geodesy.check_crs(layer_crs);
      layer_options.epsg = layer_crs;
      layer_options.from_sk42 = [&geodesy, layer_crs](double lon, double lat) {
        return geodesy.from_sk42({lon, lat}, layer_crs);
      };
      // A CRS on another datum (UTM on WGS 84) moves the datum too; a
      // Gauss–Krüger zone only projects.
      if (!geodesy.operation_to(layer_crs).empty()) {
        layer_options.operation = [&geodesy, layer_crs] { return geodesy.operation_to(layer_crs); };
      }
    }
    layer_options.existing = o.overwrite ? gis::Existing::kOverwrite
                             : o.append  ? gis::Existing::kAppend
                                         : gis::Existing::kRefuse;
    // A GeoPackage holds a layer per scale, named after it when there are
    // several: sheets_100k, sheets_50k.
    const bool per_scale = scales.size() > 1 && lower_extension(o.layer) == ".gpkg";
    auto layer_name = [&](std::size_t i) {
      return per_scale ? o.layer_name + "_" + scale_suffix(scales[i]) : o.layer_name;
    };
    layer_options.name = layer_name(0);
    try {
      gis::LayerWriter layer(o.layer, layer_options);
      std::size_t scale_index = 0;
      each_scale([&](const sh::Sheet& s, std::int64_t count) {
        while (s.scale() != scales[scale_index]) {
          ++scale_index;
          if (per_scale) layer.next_layer(layer_name(scale_index));
        }
        layer.add(s, count);
        print(s, count);
      });
      layer.commit();
    } catch (const gis::Exists& e) {
      throw gis::Error(std::string(e.what()) + "; --overwrite replaces it, --append adds to it");
    }
  }
  writer.finish();
}

}  // namespace

void add_cover_command(CLI::App& app) {
  auto o = std::make_shared<CoverOptions>();
  CLI::App* cmd = app.add_subcommand(
      "cover", "the sheets of a scale that an area, a track or a file of points needs (GPX, KML, GeoJSON, any "
               "vector file GDAL reads, in any CRS PROJ knows; a CSV of points; a WKT text; a box), listed and "
               "written as a layer");
  cmd->add_option("-s,--scale", o->scales, "the scale (100000, 1:100000, 100k); again for more")
      ->option_text("SCALE")
      ->check(scale_check())
      ->allow_extra_args(false)
      ->required();
  auto* file = cmd->add_option("file", o->file, "the area, track or points: a vector file (or a .csv of points)")
                   ->option_text("FILE");
  auto* input = cmd->add_option("-i,--input", o->points,
                                "a table of points (CSV, TSV; - for standard input), read as `sheet --input` "
                                "reads it: each sheet once, with its number of points")
                    ->option_text("FILE");
  cmd->add_option("--lon-column", o->columns.lon, "the longitude's column in --input: header name or number")
      ->option_text("COLUMN");
  cmd->add_option("--lat-column", o->columns.lat, "the latitude's column in --input: header name or number")
      ->option_text("COLUMN");
  auto* wkt = cmd->add_option("--wkt", o->wkt, "the area or track as WKT: «POLYGON((37 55, 38 55, 38 56, 37 55))»")
                  ->option_text("WKT");
  auto* box = cmd->add_option("--box", o->box, "a box: west south east north")
                  ->expected(4)
                  ->option_text("W S E N");
  file->excludes(wkt)->excludes(box)->excludes(input);
  wkt->excludes(box)->excludes(input);
  box->excludes(input);
  auto* layer = cmd->add_option("--layer", o->layer,
                  "also write the sheets' outlines as a layer: .gpkg, .geojson, .kml (WGS 84) or .shp")
      ->option_text("FILE");
  auto* overwrite = cmd->add_flag("--overwrite", o->overwrite, "replace the --layer file when it exists")
                        ->needs(layer);
  auto* append = cmd->add_flag("--append", o->append,
                               "add the sheets to the --layer file: to its layer of that name, or as a new "
                               "layer of a GeoPackage")
                     ->needs(layer);
  overwrite->excludes(append);
  cmd->add_option("--layer-name", o->layer_name,
                  "the layer's name in the file (GeoPackage, GeoJSON, KML); with several scales, a GeoPackage's "
                  "layers are NAME_100k, NAME_50k, ...")
      ->option_text("NAME (sheets)")
      ->needs(layer);
  cmd->add_flag("--labels", o->labels,
                "the layer's sheets get the attribute label: their name in the spelling asked for")
      ->needs(layer);
  auto* touching = cmd->add_flag("-t,--touching", o->touching,
                                 "every sheet whose closed outline meets the shape, those that share only an edge or "
                                 "a corner with it among them");
  auto* clip = cmd->add_flag("--clip", o->clip,
                             "the layer's geometry is the shape's part inside each sheet (its bounds stay as "
                             "attributes), not the sheet's outline")
                   ->needs(layer);
  clip->excludes(touching)->excludes(input);
  add_datum_option(*cmd, o->coords);
  add_output_options(*cmd, o->out);
  cmd->callback([o] {
    o->coords.operation = o->out.operation;
    run_cover(*o);
  });
}

}  // namespace nomen::cli
