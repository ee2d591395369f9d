// nomen corners NAME: a sheet's four corners, a row each (NW, NE, SE, SW),
// in its zone's Gauss–Krüger grid, on SK-42 and on WGS 84: what
// georeferencing a scan of it needs. Given the scan's corner pixels, it also
// writes the ground control points for QGIS's Georeferencer (a .points
// file) or a GDAL VRT beside the scan that opens georeferenced.
#include <nomen/geodesy.h>
#include <nomen/gis.h>

#include <array>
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

// gcp_crs and overwrite bear only on the files written. The table gives the grid, SK-42 and WGS 84
// whatever gcp_crs says.
struct CornersOptions {
  InputOptions in;
  OutputOptions out;
  CoordinateOptions coords;
  std::vector<double> pixels;  // x, y of NW, NE, SE, SW
  std::string points;          // the QGIS points file to write
  std::string scan;            // the scan, for a VRT beside it
  std::string vrt;             // the VRT's path, if not the scan's with .vrt
  std::string gcp_crs = "grid";
  bool overwrite = false;
};

// Index 0 to 3 means the same corner here, in kCornerWords, in the points of corners_of and in the
// pixel pairs, so a new order has to be made in all four.
constexpr std::array<const char*, 4> kCorners = {"NW", "NE", "SE", "SW"};

// One corner in three forms, all computed from the same SK-42 point. GridPoint takes the northing
// before the easting.
struct Corner {
  sh::Point sk42;
  geo::GridPoint grid{geo::Northing{0}, geo::Easting{0}};
  geo::Geographic wgs84;
};

struct SheetCorners {
  sh::Sheet sheet;
  geo::Zone zone;
  std::array<Corner, 4> corners;
  std::string wgs84_by;  // the transformations that gave the WGS 84 corners
};

constexpr std::array<const char*, 4> kCornerWords = {"north-west", "north-east", "south-east", "south-west"};

// All four corners are put in one zone, even the eastern ones that lie on its far edge: in
// six-degree zones a sheet from 36 to 42 east stays in zone 7 throughout, though zone 8 begins at
// 42. A zone given in the options replaces the one found from the western edge. The polar cap is
// refused before its bounds are asked for.
SheetCorners corners_of(const sh::Sheet& s, const CornersOptions& o, geo::Geodesy& geodesy) {
  if (s.polar()) throw sh::Error("the polar cap has no Gauss-Krüger zone");
  const sh::Bounds b = sh::bounds(s);
  // The zone of the sheet's million-sheet column: that of its western
  // edge (a combined sheet is named after its western cell).
  SheetCorners out{s,
                   o.coords.zone ? geo::Zone(geo::ZoneWidth(o.coords.zone_width), o.coords.zone)
                                 : geo::zone_at(b.west.degrees(), o.coords.zone_width),
                   {}, {}};
  const sh::Point points[] = {{b.west, b.north}, {b.east, b.north}, {b.east, b.south}, {b.west, b.south}};
  for (int i = 0; i < 4; ++i) {
    const geo::Geographic p = degrees_of(points[i]);
    // Braced values are evaluated left to right, so to_wgs84 is the latest transformation when
    // last_operation is read below. With to_grid after it, wgs84_by could name the wrong one.
    out.corners[i] = {points[i], geodesy.to_grid(p, out.zone), geodesy.to_wgs84(p)};
    check_easting_zone(out.corners[i].grid.easting(), out.zone, std::string(kCornerWords[i]) + " corner");
    // An operation already in the text is not added again, so four corners moved the same way give
    // its name once.
    if (out.wgs84_by.find(geodesy.last_operation()) == std::string::npos) {
      out.wgs84_by += (out.wgs84_by.empty() ? "" : ", ") + geodesy.last_operation();
    }
  }
  return out;
}

// The corners as GCPs at the scan's pixels, in the grid or on WGS 84.
std::vector<gis::Gcp> gcps_of(const SheetCorners& c, const CornersOptions& o) {
  // Needs all eight pixel values, which run_corners checks before any file is written. Corner 2,
  // the south-east, takes pixels[4] and pixels[5].
  std::vector<gis::Gcp> out;
  for (int i = 0; i < 4; ++i) {
    const Corner& k = c.corners[i];
    const bool wgs84 = o.gcp_crs == "wgs84";
    // A GCP's x is the easting or longitude and its y the northing or latitude. This is the
    // reverse of the table, where the column X holds the northing.
    out.push_back({kCorners[i], o.pixels[2 * i], o.pixels[2 * i + 1], wgs84 ? k.wgs84.lon : k.grid.easting(),
                   wgs84 ? k.wgs84.lat : k.grid.northing()});
  }
  return out;
}

// QGIS's Georeferencer's file of GCPs: its CRS, then a line a point, the
// map's x and y and the image's, whose y QGIS counts upward (negative down
// the image).
std::string points_text(const std::vector<gis::Gcp>& gcps, const std::string& wkt) {
  std::string out = "#CRS: ";
  // The CRS has to stay on its one "#" line, so line breaks inside the WKT become blanks.
  for (const char c : wkt) out += c == '\n' ? ' ' : c;
  out += "\nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n";
  char line[160];
  for (const gis::Gcp& g : gcps) {
    std::snprintf(line, sizeof line, "%.10g,%.10g,%.10g,%.10g,1,0,0,0\n", g.x, g.y, g.pixel, g.line == 0 ? 0.0 : -g.line);
    out += line;
  }
  return out;
}

std::string vrt_path(const CornersOptions& o) {
  if (!o.vrt.empty()) return o.vrt;
  const auto slash = o.scan.rfind('/');
  const auto dot = o.scan.rfind('.');
  // A dot counts as the start of an extension only after the last slash: "a/n.tif" gives
  // "a/n.vrt", while "a.b/n" has none and gives "a.b/n.vrt".
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_ext ? o.scan.substr(0, dot) : o.scan) + ".vrt";
}

// The VRT comes first, so if it fails the points file is not written either. Both get the same
// GCPs and the same CRS text.
void write_files(const sh::Sheet& sheet, const CornersOptions& o, geo::Geodesy& geodesy) {
  const SheetCorners c = corners_of(sheet, o, geodesy);
  const std::vector<gis::Gcp> gcps = gcps_of(c, o);
  const std::string wkt = o.gcp_crs == "wgs84" ? geodesy.wgs84_wkt() : geodesy.grid_wkt(c.zone);
  if (!o.scan.empty()) {
    const std::string path = vrt_path(o);
    // This happens when the scan's own name ends in .vrt, or when --vrt repeats the scan's path.
    // It is tested before the new file is opened.
    if (path == o.scan) throw sh::Error("the VRT would replace the scan: give --vrt");
    NewFile file(path, o.overwrite);
    // The VRT is written under the temporary name and committed only once that has succeeded. The
    // final path is passed as well, since it is not where the writing takes place.
    gis::write_gcp_vrt(o.scan, file.temp(), gcps, wkt, path);
    file.commit();
  }
  if (!o.points.empty()) write_new_file(o.points, points_text(gcps, wkt), o.overwrite);
}

// Files are written before the table, so a failure there ends the command with no row printed.
// Pixels are required only for files; eight of them without a file just add two columns to the
// table.
void run_corners(const CornersOptions& o) {
  const bool files = !o.points.empty() || !o.scan.empty();
  if (files && o.pixels.size() != 8) {
    throw CLI::RequiredError("--pixels X1 Y1 X2 Y2 X3 Y3 X4 Y4 (the scan's NW, NE, SE, SW corners)");
  }
  geo::Geodesy geodesy;
  // Both the files and the rows use this one geodesy object, so it is prepared before either.
  prepare(geodesy, o.coords);
  if (files) {
    if (!o.in.file.empty()) throw CLI::ValidationError("--points and --scan", "take one sheet name, not --input");
    std::string joined;
    // A name typed unquoted arrives as several arguments; "a" and "b" are read as the one name "a
    // b".
    for (const auto& a : o.in.args) joined += (joined.empty() ? "" : " ") + a;
    try {
      write_files(o.in.read_name(joined), o, geodesy);
    } catch (const nomen::Error& e) {
      // This work runs outside run(), so the error is reported here before Failed is thrown.
      std::fprintf(stderr, "nomen: %s\n", message_of(e).c_str());
      throw Failed{};
    }
  }

  const bool km = o.coords.in_km();
  std::vector<Column> columns = {{"name", "name", Kind::kText, false},
                                 {"corner", "corner", Kind::kText, false},
                                 {"zone", "zone", Kind::kNumber, false},
                                 {"grid", "grid", Kind::kText, false},
                                 {"x", km ? "X km" : "X m", Kind::kNumber, false},
                                 {"y", km ? "Y km" : "Y m", Kind::kNumber, false},
                                 {"sk42_lon", "SK-42 lon", Kind::kNumber, false},
                                 {"sk42_lat", "SK-42 lat", Kind::kNumber, false},
                                 {"wgs84_lon", "WGS 84 lon", Kind::kNumber, false},
                                 {"wgs84_lat", "WGS 84 lat", Kind::kNumber, false},
                                 {"wgs84_by", "WGS 84 by", Kind::kText, false}};
  // The row function tests the same condition before filling r[11] and r[12]; the two tests must
  // agree, or it would write cells that have no column.
  if (o.pixels.size() == 8) {
    columns.push_back({"pixel", "pixel", Kind::kNumber, false});
    columns.push_back({"line", "line", Kind::kNumber, false});
  }
  // Kept outside the row function so that one sheet's corners last over its four rows.
  SheetCorners c{};
  run(o.in, o.out, std::move(columns), [&](const InputRow& item, std::span<Value> r, Row& row) {
    // The corners are computed at part 0 and reused for parts 1 to 3, so a name's four parts must
    // come in order, with no other name between them.
    if (row.part == 0) c = corners_of(o.in.read_name(item.name), o, geodesy);
    const Corner& k = c.corners[row.part];
    r[0].text = sh::name(c.sheet, o.out.spelling());
    r[1].text = kCorners[row.part];
    r[2].text = std::to_string(c.zone.number);
    r[3].text = geodesy.grid_label(c.zone);
    r[4].text = grid_text(k.grid.northing(), km);
    r[5].text = grid_text(k.grid.easting(), km);
    r[6].text = sh::decimal_text(k.sk42.lon);
    r[7].text = sh::decimal_text(k.sk42.lat);
    r[8].text = degrees_text(k.wgs84.lon);
    r[9].text = degrees_text(k.wgs84.lat);
    r[10].text = c.wgs84_by;
    if (o.pixels.size() == 8) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.10g", o.pixels[2 * row.part]);
      r[11].text = buf;
      std::snprintf(buf, sizeof buf, "%.10g", o.pixels[2 * row.part + 1]);
      r[12].text = buf;
    }
    if (o.out.shapes()) {
      Shape& shape = row.add_shape();
      fill_shape(shape, c.sheet, o.out);
      shape.point = true;
      // fill_shape has described the whole sheet; the ring is then replaced by this single SK-42
      // point, so the order of these steps matters.
      shape.ring = {{k.sk42.lon.degrees(), k.sk42.lat.degrees()}};
      shape.properties.push_back({"corner", kCorners[row.part]});
    }
    // Asks for another row of the same name after parts 0, 1 and 2, which makes four in all.
    row.more = row.part < 3;
  });
}

}  // namespace

void add_corners_command(CLI::App& app) {
  auto o = std::make_shared<CornersOptions>();
  CLI::App* cmd = app.add_subcommand(
      "corners",
      "a sheet's four corners (NW, NE, SE, SW) in its zone's Gauss-Krüger grid, on SK-42 and on WGS 84; with the "
      "scan's corner pixels, a QGIS Georeferencer .points file or a GDAL VRT that georeferences the scan");
  add_name_input(*cmd, o->in);
  add_zone_options(*cmd, o->coords, false);
  cmd->add_option("--pixels", o->pixels,
                  "the scan's corners in image coordinates (pixel right, line down from the image's top-left "
                  "corner), north-west first and clockwise: X1 Y1 X2 Y2 X3 Y3 X4 Y4")
      ->expected(8)
      ->option_text("X1 Y1 ... X4 Y4");
  cmd->add_option("--points", o->points, "write the corners as a QGIS Georeferencer GCP file (needs --pixels)")
      ->option_text("FILE");
  cmd->add_option("--scan", o->scan,
                  "the scan: write a GDAL VRT beside it (the scan's name with .vrt) with the corners as GCPs and "
                  "their CRS (needs --pixels)")
      ->option_text("FILE");
  cmd->add_option("--vrt", o->vrt, "where to write the VRT instead")->option_text("FILE");
  cmd->add_option("--gcp-crs", o->gcp_crs,
                  "the CRS of the GCPs written: grid (the sheet's Gauss-Krüger zone on SK-42, the default) or "
                  "wgs84 (longitude, latitude; moved by EPSG:5044)")
      ->check(CLI::IsMember({"grid", "wgs84"}))
      ->option_text("grid|wgs84");
  cmd->add_flag("--overwrite", o->overwrite, "replace a .points or .vrt file that exists");
  add_output_options(*cmd, o->out);
  cmd->callback([o] {
    // The operation is parsed with the output options, but prepare is given only the coordinate
    // options, so it is copied over before they are checked and used.
    o->coords.operation = o->out.operation;
    o->coords.check();
    run_corners(*o);
  });
}

}  // namespace nomen::cli
