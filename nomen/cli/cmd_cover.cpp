// nomen cover --scale S (FILE | --wkt TEXT | --box W S E N) [--layer OUT]:
// every sheet of a scale that an area or a track touches, listed, and
// written as a layer of sheet outlines.
#include <nomen/geodesy.h>
#include <nomen/gis.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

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
  std::string scale;
  std::string file;
  std::string wkt;
  std::vector<std::string> box;
  std::string layer;
  std::string layer_name = "sheets";
  bool overwrite = false;
  bool append = false;
  bool labels = false;
  bool touching = false;
};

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
  throw CLI::RequiredError("a FILE, --wkt or --box");
}

// The EPSG code of the layer's CRS: WGS 84 for GeoJSON (RFC 7946) and KML,
// which know no other; --crs (SK-42 by default) for the others.
int layer_epsg(const CoverOptions& o) {
  std::string ext = o.layer.substr(o.layer.rfind('.') == std::string::npos ? o.layer.size() : o.layer.rfind('.'));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".geojson" || ext == ".json" || ext == ".kml") {
    if (!o.out.crs.empty() && o.out.crs_epsg() != 4326) {
      throw CLI::ValidationError("--crs", o.layer + ": GeoJSON and KML are on WGS 84 only");
    }
    return 4326;
  }
  return o.out.crs_epsg();
}

void run_cover(const CoverOptions& o) {
  o.out.check(!o.layer.empty());
  const int layer_crs = o.layer.empty() ? 4284 : layer_epsg(o);
  const sh::Scale scale = parse_scale(o.scale);
  const geo::Datum datum = o.coords.datum_of();
  geo::Geodesy geodesy;
  prepare(geodesy, o.coords);
  auto move = [&](bool to_sk42) -> gis::Reproject {
    return [&geodesy, to_sk42](double lon, double lat) {
      const geo::Geographic g = to_sk42 ? geodesy.to_sk42({lon, lat}) : geodesy.to_wgs84({lon, lat});
      return std::array<double, 2>{g.lon, g.lat};
    };
  };

  std::vector<Column> columns = {{"name", "name", Kind::kText, false},   {"scale", "scale", Kind::kNumber, false},
                                 {"west", "west", Kind::kNumber, false}, {"south", "south", Kind::kNumber, false},
                                 {"east", "east", Kind::kNumber, false}, {"north", "north", Kind::kNumber, false},
                                 {"datum", "datum", Kind::kText, false}};
  const std::size_t width = columns.size();
  Writer writer(o.out.format, std::move(columns), stdout, false);
  if (o.out.shapes()) writer.set_outline_crs(outline_crs(o.out));
  Row row;
  // Rows go out as the sheets are found; a reader such as `head` gets them
  // at least every tenth of a second, not only when a buffer fills.
  using Clock = std::chrono::steady_clock;
  Clock::time_point flushed = Clock::now();
  std::size_t since = 0;
  auto print = [&](const sh::Sheet& s) {
    row.reset(width);
    const sh::Bounds b = sh::bounds(s);
    row.values[0].text = sh::name(s, o.out.spelling());
    row.values[1].text = std::to_string(static_cast<std::int32_t>(s.scale()));
    row.values[2].text = sh::decimal_text(b.west);
    row.values[3].text = sh::decimal_text(b.south);
    row.values[4].text = sh::decimal_text(b.east);
    row.values[5].text = sh::decimal_text(b.north);
    row.values[6].text = "SK-42";
    if (o.out.shapes()) fill_shape(row.add_shape(), s, o.out);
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
  {
    gis::Shape shape = read_shape(o);
    const gis::Box given = shape.envelope();
    for (double lat : {given.south, given.north}) {
      if (!(std::abs(lat) <= 90)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", lat);
        throw sh::Error(std::string("the shape has a latitude of ") + text + "°, beyond ±90°");
      }
    }
    // A file says what its coordinates are on; a WKT text or a box is on
    // the --datum given.
    const bool wgs84 = shape.crs() == gis::Crs::kWgs84 ||
                       (shape.crs() == gis::Crs::kUnstated && datum == geo::Datum::kWgs84);
    if (wgs84) shape.reproject(move(true), gis::Crs::kSk42);
    // Within 2° of a pole only the polar cap has a sheet, at 1:1,000,000.
    const gis::Box e = shape.envelope();
    if (scale != sh::Scale::k1000000 && (e.south > 88 || e.north < -88)) {
      throw sh::Error("no " + sh::scale_text(scale) + " sheet lies beyond 88° of latitude, where the shape is: "
                      "the polar cap Z is a 1:1,000,000 sheet only");
    }
    const gis::Rule rule = o.touching ? gis::Rule::kTouching : gis::Rule::kOverlap;
    const std::string none = "no " + sh::scale_text(scale) + " sheet meets the shape";
    std::size_t found = 0;
    if (o.layer.empty()) {
      gis::cover(
          shape, scale,
          [&](const sh::Sheet& s) {
            ++found;
            print(s);
          },
          rows, rule);
      if (found == 0) throw sh::Error(none);
    } else {
      // No empty layer is written: an empty cover is refused first.
      if (gis::cover_count(shape, scale, rule) == 0) throw sh::Error(none);
      // The layer's CRS is the output's, whatever the input's datum.
      gis::LayerOptions layer_options{gis::Crs::kSk42, nullptr, o.out.densify};
      layer_options.labels = o.labels;
      layer_options.spelling = o.out.spelling();
      if (layer_crs == 4326) {
        layer_options.crs = gis::Crs::kWgs84;
        layer_options.from_sk42 = move(false);
      } else if (layer_crs != 4284) {
        geodesy.check_crs(layer_crs);
        layer_options.epsg = layer_crs;
        layer_options.from_sk42 = [&geodesy, layer_crs](double lon, double lat) {
          return geodesy.from_sk42({lon, lat}, layer_crs);
        };
      }
      layer_options.existing = o.overwrite ? gis::Existing::kOverwrite
                               : o.append  ? gis::Existing::kAppend
                                           : gis::Existing::kRefuse;
      layer_options.name = o.layer_name;
      try {
        gis::LayerWriter layer(o.layer, layer_options);
        gis::cover(
            shape, scale,
            [&](const sh::Sheet& s) {
              layer.add(s);
              print(s);
            },
            rows, rule);
        layer.commit();
      } catch (const gis::Exists& e) {
        throw gis::Error(std::string(e.what()) + "; --overwrite replaces it, --append adds to it");
      }
    }
  }
  if (progress) progress->finish();
  writer.finish();
}

}  // namespace

void add_cover_command(CLI::App& app) {
  auto o = std::make_shared<CoverOptions>();
  CLI::App* cmd = app.add_subcommand(
      "cover", "every sheet of a scale that an area or a track touches (GPX, KML, GeoJSON, any vector file GDAL "
               "reads; a WKT text; a box), listed and written as a layer");
  cmd->add_option("-s,--scale", o->scale, "the scale (100000, 1:100000, 100k)")
      ->option_text("SCALE")
      ->check(scale_check())
      ->required();
  auto* file = cmd->add_option("file", o->file, "the area or track: a vector file")->option_text("FILE");
  auto* wkt = cmd->add_option("--wkt", o->wkt, "the area or track as WKT: «POLYGON((37 55, 38 55, 38 56, 37 55))»")
                  ->option_text("WKT");
  auto* box = cmd->add_option("--box", o->box, "a box: west south east north")
                  ->expected(4)
                  ->option_text("W S E N");
  file->excludes(wkt)->excludes(box);
  wkt->excludes(box);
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
  cmd->add_option("--layer-name", o->layer_name, "the layer's name in the file (GeoPackage, GeoJSON, KML)")
      ->option_text("NAME (sheets)")
      ->needs(layer);
  cmd->add_flag("--labels", o->labels,
                "the layer's sheets get the attribute label: their name in the spelling asked for")
      ->needs(layer);
  cmd->add_flag("-t,--touching", o->touching,
                "every sheet whose closed outline meets the shape, those that share only an edge or a corner with "
                "it among them");
  add_datum_option(*cmd, o->coords);
  add_output_options(*cmd, o->out);
  cmd->callback([o] {
    o->coords.operation = o->out.operation;
    run_cover(*o);
  });
}

}  // namespace nomen::cli
