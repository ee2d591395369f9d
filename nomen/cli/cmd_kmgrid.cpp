// nomen kmgrid NAME | --box W S E N [--step M] [--layer FILE]: the lines of
// the kilometre grid (the Gauss–Krüger grid of the sheet's zone) over a
// sheet or an area, every `step` metres, with their X or Y as printed on
// the maps; listed, and written as a layer in the zone's grid.
#include <nomen/geodesy.h>
#include <nomen/gis.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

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
    if (!(b.west < b.east && b.south < b.north)) throw sh::Error("a box is west, south, east, north with west < east and south < north");
  } else {
    std::string joined;
    for (const auto& a : o.name) joined += (joined.empty() ? "" : " ") + a;
    const sh::Sheet s = sh::parse_name(joined);
    if (s.polar()) throw sh::Error("the polar cap has no Gauss-Krüger zone");
    b = sh::bounds(s);
  }
  const double west = b.west.degrees(), south = b.south.degrees(), east = b.east.degrees(), north = b.north.degrees();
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
    grid = geodesy.grid_label(area.zone);
    if (!o.layer.empty()) {
      NewFile file(o.layer, o.overwrite);
      // GDAL makes the file itself.
      ::unlink(file.temp().c_str());
      gis::write_grid_layer(file.temp(), lines, geodesy.grid_wkt(area.zone));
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
      ->check(CLI::PositiveNumber)
      ->option_text("METRES");
  cmd->add_option("--layer", o->layer, "write the lines as a layer: .gpkg or .geojson, in the zone's grid")
      ->option_text("FILE");
  cmd->add_flag("--overwrite", o->overwrite, "replace a layer file that exists");
  add_zone_options(*cmd, o->coords, false);
  add_output_options(*cmd, o->out);
  cmd->callback([o] { run_kmgrid(*o); });
}

}  // namespace nomen::cli
