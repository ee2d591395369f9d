// nomen kmgrid NAME | --box W S E N [--step M] [--layer FILE]: the lines of
// the kilometre grid (the Gauss–Krüger grid of the sheet's zone) over a
// sheet or an area, every `step` metres, with their X or Y as printed on
// the maps; listed, and written as a layer in the zone's grid (or, as
// KML, moved to WGS 84).
#include <nomen/geodesy.h>
#include <nomen/gis.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "common.h"
#include "coordinates.h"
#include "files.h"

namespace nomen::cli {

namespace sh = nomen::sheets;
namespace geo = nomen::geodesy;
namespace gis = nomen::gis;

namespace {

struct KmGridOptions {
  std::vector<std::string> name;
  std::vector<std::string> box;
  OutputOptions out;
  CoordinateOptions coords;
  double step = 1000;
  std::string layer;
  bool overwrite = false;
};

// The area's outline on SK-42 and the zone its grid is in.
struct Area {
  std::vector<std::array<double, 2>> ring;
  geo::Zone zone;
};

Area area_of(const KmGridOptions& o) {
  sh::Bounds b;
  if (!o.box.empty()) {
    b = {sh::parse_angle(o.box[0], sh::Axis::kLongitude), sh::parse_angle(o.box[1], sh::Axis::kLatitude),
         sh::parse_angle(o.box[2], sh::Axis::kLongitude), sh::parse_angle(o.box[3], sh::Axis::kLatitude)};
    if (!(b.west != b.east && b.south < b.north))
      throw sh::Error("a box is west, south, east, north with south < north and west ≠ east (a west edge east of "
                      "the east edge runs east across 180°)");
  } else {
    std::string joined;
    for (const auto& a : o.name) joined += (joined.empty() ? "" : " ") + a;
    const sh::Sheet s = sh::parse_name(joined);
    if (s.polar()) throw sh::Error("the polar cap has no Gauss-Krüger zone");
    b = sh::bounds(s);
  }
  // A box across 180° runs on east of it, as its zone's grid does.
  const double west = b.west.degrees(), south = b.south.degrees(), north = b.north.degrees();
  const double east = b.east.degrees() + (b.west > b.east ? 360 : 0);
  // A vertex every 1/64 of the shorter side: the edges, meridians and
  // parallels, are curves in the grid.
  const double step = std::min(east - west, north - south) / 64;
  const int across = static_cast<int>(std::ceil((east - west) / step)), up = static_cast<int>(std::ceil((north - south) / step));
  if (across + up > 100'000) throw sh::Error("the area is too large for a kilometre grid");
  Area a{{}, o.coords.zone ? geo::Zone(geo::ZoneWidth(o.coords.zone_width), o.coords.zone) : geo::zone_at(west, o.coords.zone_width)};
  geo::check_zone(a.zone);
  for (int i = 0; i < across; ++i) a.ring.push_back({west + (east - west) * i / across, south});
  for (int i = 0; i < up; ++i) a.ring.push_back({east, south + (north - south) * i / up});
  for (int i = 0; i < across; ++i) a.ring.push_back({east - (east - west) * i / across, north});
  for (int i = 0; i < up; ++i) a.ring.push_back({west, north - (north - south) * i / up});
  a.ring.push_back(a.ring.front());
  return a;
}

std::string extension_of(const std::string& path) {
  const auto dot = path.rfind('.'), slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The grid lines moved from the zone's grid to WGS 84 (through SK-42, by
// PROJ's transformation), a vertex at least every 250 m: a straight line
// of the grid is a curve in longitude and latitude.
std::vector<gis::GridLine> to_wgs84(std::vector<gis::GridLine> lines, const geo::Zone& zone, geo::Geodesy& geodesy) {
  constexpr double kStep = 250;
  for (gis::GridLine& g : lines) {
    for (auto& run : g.runs) {
      std::vector<std::array<double, 2>> moved;
      for (std::size_t i = 0; i < run.size(); ++i) {
        const int pieces = i + 1 < run.size()
                               ? std::max(1, static_cast<int>(std::ceil(std::hypot(run[i + 1][0] - run[i][0],
                                                                                   run[i + 1][1] - run[i][1]) /
                                                                        kStep)))
                               : 1;
        for (int k = 0; k < pieces; ++k) {
          const double t = static_cast<double>(k) / pieces;
          const double e = i + 1 < run.size() ? run[i][0] + t * (run[i + 1][0] - run[i][0]) : run[i][0];
          const double n = i + 1 < run.size() ? run[i][1] + t * (run[i + 1][1] - run[i][1]) : run[i][1];
          const geo::Geographic sk42 = geodesy.to_geographic(geo::GridPoint(geo::Northing{n}, geo::Easting{e}), zone);
          const geo::Geographic w = geodesy.to_wgs84(sk42);
          moved.push_back({w.lon, w.lat});
        }
      }
      run = std::move(moved);
    }
  }
  return lines;
}

// A shapefile's other files, as GDAL makes them beside its .shp.
constexpr const char* kShapefileSiblings[] = {".shx", ".dbf", ".prj", ".cpg"};

void run_kmgrid(const KmGridOptions& o) {
  if (o.name.empty() == o.box.empty()) throw CLI::RequiredError("a sheet name or --box (one of them)");
  if (o.out.shapes()) throw CLI::ValidationError("--format", "kmgrid lists its lines as text, csv or jsonl; --layer draws them");
  geo::Geodesy geodesy;
  std::vector<gis::GridLine> lines;
  std::string grid;
  try {
    Area area = area_of(o);
    for (auto& v : area.ring) {
      const geo::GridPoint g = geodesy.to_grid({v[0], v[1]}, area.zone);
      v = {g.easting(), g.northing()};
    }
    lines = gis::grid_lines(area.ring, o.step);
    if (lines.empty()) {
      // No empty answer and no empty layer.
      char step[32];
      std::snprintf(step, sizeof step, "%.10g", o.step);
      throw sh::Error(std::string("no grid line at a step of ") + step + " m crosses the area: take a smaller --step");
    }
    grid = geodesy.grid_label(area.zone);
    if (!o.layer.empty()) {
      const std::string ext = extension_of(o.layer);
      const std::string stem = o.layer.substr(0, o.layer.size() - ext.size());
      if (ext == ".shp") {
        // The other files are renamed into place with the .shp: a link
        // among them would be replaced, not the file it leads to.
        for (const char* e : kShapefileSiblings) {
          struct stat st {};
          if (::lstat((stem + e).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            throw sh::Error(o.layer + ": " + stem + e +
                            " is a symbolic link, which is not replaced: give the file it leads to, or another name");
          }
        }
      }
      struct stat shp {};
      if (ext == ".shp" && !o.overwrite && ::lstat(o.layer.c_str(), &shp) != 0) {
        // A part of a shapefile left without its .shp (a .dbf of the
        // user's own) is not replaced unless asked.
        for (const char* e : kShapefileSiblings) {
          struct stat st {};
          if (::lstat((stem + e).c_str(), &st) == 0) {
            throw sh::Error(o.layer + ": " + stem + e +
                            " exists without it and would be replaced by the layer's own; --overwrite replaces it");
          }
        }
      }
      NewFile file(o.layer, o.overwrite);
      // GDAL makes the file itself.
      ::unlink(file.temp().c_str());
      const std::string temp_stem = file.temp().substr(0, file.temp().size() - ext.size());
      // A shapefile's other files go with the .shp: removed on failure,
      // renamed into place before it (so that the .shp appears last).
      struct Siblings {
        std::string stem;
        bool active = false;
        ~Siblings() {
          if (!active) return;
          for (const char* e : kShapefileSiblings) ::unlink((stem + e).c_str());
        }
      } siblings{temp_stem, ext == ".shp"};
      if (ext == ".kml") {
        gis::write_grid_layer(file.temp(), to_wgs84(lines, area.zone, geodesy), geodesy.wgs84_wkt(), o.layer);
      } else {
        gis::write_grid_layer(file.temp(), lines, geodesy.grid_wkt(area.zone), o.layer);
      }
      if (siblings.active) {
        for (const char* e : kShapefileSiblings) {
          if (::access((temp_stem + e).c_str(), F_OK) != 0) continue;
          if (::rename((temp_stem + e).c_str(), (stem + e).c_str()) != 0) {
            throw sh::Error(stem + e + ": cannot write it: " + std::strerror(errno));
          }
        }
        siblings.active = false;
      }
      file.commit();
    }
  } catch (const nomen::Error& e) {
    std::fprintf(stderr, "nomen: %s\n", message_of(e).c_str());
    throw Failed{};
  }

  const bool km = o.coords.in_km();
  std::vector<Column> columns = {{"axis", "axis", Kind::kText, false},
                                 {"value", km ? "km" : "m", Kind::kNumber, false},
                                 {"label", "label", Kind::kText, false},
                                 {"grid", "grid", Kind::kText, false}};
  Writer writer(o.out.format, std::move(columns), stdout, false);
  Row row;
  for (const gis::GridLine& g : lines) {
    row.reset(4);
    row.values[0].text = std::string(1, g.axis);
    row.values[1].text = grid_text(g.metres, km);
    row.values[2].text = g.label;
    row.values[3].text = grid;
    writer.write(row);
  }
  writer.finish();
}

// --step: a positive, finite number of metres, said in plain words where
// it is not (CLI11's own check names the whole range of a double).
CLI::Validator step_check() {
  return CLI::Validator(
      [](const std::string& text) {
        errno = 0;
        char* end = nullptr;
        const double step = std::strtod(text.c_str(), &end);
        if (!text.empty() && end == text.c_str() + text.size() && errno == 0 && std::isfinite(step) && step > 0)
          return std::string();
        return "«" + shown(text) +
               "» is not a positive number of metres (1000, the default, gives the kilometre grid)";
      },
      "METRES");
}

}  // namespace

void add_kmgrid_command(CLI::App& app) {
  auto o = std::make_shared<KmGridOptions>();
  CLI::App* cmd = app.add_subcommand(
      "kmgrid",
      "the kilometre grid over a sheet or an area: the lines of constant X and Y of its zone's Gauss-Krüger grid "
      "every --step metres, listed, and written as a layer in that grid");
  auto* name = cmd->add_option("name", o->name, "a sheet name, in any spelling")->option_text("NAME");
  auto* box = cmd->add_option("--box", o->box, "an area instead: west south east north, SK-42 degrees")
                  ->expected(4)
                  ->option_text("W S E N");
  name->excludes(box);
  cmd->add_option("--step", o->step, "metres between the lines (1000, the default: the kilometre grid)")
      ->check(step_check())
      ->option_text("METRES");
  cmd->add_option("--layer", o->layer,
                  "write the lines as a layer: .gpkg, .geojson or .shp in the zone's grid, or .kml (WGS 84)")
      ->option_text("FILE");
  cmd->add_flag("--overwrite", o->overwrite, "replace a layer file that exists");
  add_zone_options(*cmd, o->coords, false);
  add_output_options(*cmd, o->out);
  cmd->callback([o] { run_kmgrid(*o); });
}

}  // namespace nomen::cli
