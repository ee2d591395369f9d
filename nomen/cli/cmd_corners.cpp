// nomen corners NAME: a sheet's corners on SK-42, in its zone's grid
// coordinates and on WGS 84: what georeferencing a scan of it needs.
#include <nomen/geodesy.h>

#include "commands.h"
#include "common.h"
#include "coordinates.h"

namespace nomen::cli {

namespace sh = nomen::sheets;
namespace geo = nomen::geodesy;

namespace {

struct CornersOptions {
  InputOptions in;
  OutputOptions out;
  CoordinateOptions coords;
};

void run_corners(const CornersOptions& o) {
  std::vector<Column> columns = {{"name", "name", Kind::kText, false},
                                 {"zone", "zone", Kind::kNumber, false},
                                 {"grid", "grid", Kind::kText, false}};
  const char* const corners[] = {"nw", "ne", "se", "sw"};
  const char* const labels[] = {"north-west", "north-east", "south-east", "south-west"};
  for (int i = 0; i < 4; ++i) {
    const std::string c = corners[i], l = labels[i];
    columns.push_back({c + "_sk42", l + " SK-42 lon lat", Kind::kNumberPair, false});
    columns.push_back({c + "_grid", l + " X Y", Kind::kNumberPair, false});
    columns.push_back({c + "_wgs84", l + " WGS 84 lon lat", Kind::kNumberPair, false});
  }
  // The transformations that gave the WGS 84 corners.
  columns.push_back({"wgs84_by", "WGS 84 by", Kind::kText, false});
  geo::Geodesy geodesy;
  prepare(geodesy, o.coords);
  run(o.in, o.out, std::move(columns), [&](const InputRow& item, std::span<Value> r, Row& row) {
    const sh::Sheet s = o.in.read_name(item.name);
    if (s.polar()) throw sh::Error("the polar cap has no Gauss-Krüger zone");
    const sh::Bounds b = sh::bounds(s);
    // The zone of the sheet's million-sheet column: that of its western
    // edge (a combined sheet is named after its western cell).
    const geo::Zone zone = o.coords.zone ? geo::Zone(geo::ZoneWidth(o.coords.zone_width), o.coords.zone)
                                         : geo::zone_at(b.west.degrees(), o.coords.zone_width);
    r[0].text = sh::name(s, o.out.spelling());
    r[1].text = std::to_string(zone.number);
    r[2].text = geodesy.grid_label(zone);
    const sh::Point points[] = {{b.west, b.north}, {b.east, b.north}, {b.east, b.south}, {b.west, b.south}};
    for (int i = 0; i < 4; ++i) {
      const geo::Geographic p = degrees_of(points[i]);
      const geo::GridPoint g = geodesy.to_grid(p, zone);
      check_easting_zone(g.easting(), zone, std::string(labels[i]) + " corner");
      const geo::Geographic w = geodesy.to_wgs84(p);
      r[3 + 3 * i].items = {sh::decimal_text(points[i].lon), sh::decimal_text(points[i].lat)};
      r[4 + 3 * i].items = {grid_text(g.northing(), o.coords.in_km()), grid_text(g.easting(), o.coords.in_km())};
      r[5 + 3 * i].items = {degrees_text(w.lon), degrees_text(w.lat)};
      if (r[15].text.find(geodesy.last_operation()) == std::string::npos) {
        r[15].text += (r[15].text.empty() ? "" : ", ") + geodesy.last_operation();
      }
    }
    if (o.out.shapes()) fill_shape(row.add_shape(), s, o.out);
  });
}

}  // namespace

void add_corners_command(CLI::App& app) {
  auto o = std::make_shared<CornersOptions>();
  CLI::App* cmd = app.add_subcommand(
      "corners", "a sheet's corners on SK-42, in its zone's Gauss-Krüger grid and on WGS 84 (to georeference a scan)");
  add_name_input(*cmd, o->in);
  add_zone_options(*cmd, o->coords, false);
  add_output_options(*cmd, o->out);
  cmd->callback([o] {
    o->coords.operation = o->out.operation;
    o->coords.check();
    run_corners(*o);
  });
}

}  // namespace nomen::cli
