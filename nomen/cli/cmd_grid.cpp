// nomen grid LON LAT: a point's SK-42 Gauss–Krüger grid coordinates, in the
// zone of its sheets (the zone of its longitude) or a zone given.
#include <nomen/geodesy.h>

#include "commands.h"
#include "common.h"
#include "coordinates.h"

namespace nomen::cli {

namespace sh = nomen::sheets;
namespace geo = nomen::geodesy;

namespace {

struct GridOptions {
  InputOptions in;
  OutputOptions out;
  CoordinateOptions coords;
};

void run_grid(const GridOptions& o) {
  std::vector<Column> columns = {{"datum", "datum", Kind::kText, false}, {"zone", "zone", Kind::kNumber, false},
                                 {"grid", "grid", Kind::kText, false},   {"x", "X (northing)", Kind::kNumber, false},
                                 {"y", "Y (easting)", Kind::kNumber, false}};
  const geo::Datum datum = o.coords.datum_of();
  geo::Geodesy geodesy;
  // A 6° zone's grid on SK-42 needs nothing of PROJ's database, whose
  // opening would be most of a short call's time; everything else asks it,
  // once, before any point.
  if (datum == geo::Datum::kWgs84 || o.coords.zone_width != 6 || !o.coords.operation.empty()) prepare(geodesy, o.coords);
  // What every row shares, made once.
  const bool km = o.coords.in_km();
  const std::string what = "point";
  run(o.in, o.out, std::move(columns), [&](const InputRow& item, std::span<Value> r, Row&) {
    const geo::Geographic given = degrees_of(sh::parse_point(item.lon, item.lat));
    const geo::Geographic p = geodesy.to_sk42(given, datum);
    const geo::Zone zone = o.coords.zone ? geo::Zone(geo::ZoneWidth(o.coords.zone_width), o.coords.zone)
                                         : geo::zone_at(p.lon, o.coords.zone_width);
    const geo::GridPoint g = geodesy.to_grid(p, zone);
    try {
      check_easting_zone(g.easting(), zone, what);
    } catch (const sh::Error& e) {
      // Outside the zone given, a pair given latitude first often lands
      // inside it the other way round.
      std::string why = e.what();
      if (o.coords.zone && !item.lat.empty()) {
        try {
          const geo::Geographic other = geodesy.to_sk42(degrees_of(sh::parse_point(item.lat, item.lon)), datum);
          if (in_zone(other.lon, zone)) {
            why += o.in.columns.lat_first ? "; the other way round the point lies in it"
                                          : "; latitude first the point lies in it: --lat-first reads it so";
          }
        } catch (const nomen::Error&) {
          // The other way round is no point either.
        }
      }
      throw sh::Error(why);
    }
    if (datum == geo::Datum::kSk42) {
      r[0].text.assign("SK-42");
    } else {
      r[0].text = "WGS 84 to SK-42 (" + geodesy.last_operation() + ")";
    }
    r[1].text = std::to_string(zone.number);
    r[2].text.assign(geodesy.grid_label(zone));
    r[3].text = grid_text(g.northing(), km);
    r[4].text = grid_text(g.easting(), km);
  });
}

}  // namespace

void add_grid_command(CLI::App& app) {
  auto o = std::make_shared<GridOptions>();
  CLI::App* cmd = app.add_subcommand("grid", "a point's SK-42 Gauss-Krüger grid coordinates (X northing, Y easting)");
  add_point_input(*cmd, o->in);
  add_zone_options(*cmd, o->coords, false);
  add_datum_option(*cmd, o->coords);
  add_output_options(*cmd, o->out, false);
  cmd->callback([o] {
    o->coords.operation = o->out.operation;
    o->coords.check();
    run_grid(*o);
  });
}

}  // namespace nomen::cli
