// Sheets over real GIS data, through GDAL/OGR (and GEOS behind it): the
// sheets that cover an area or a track read from a vector file or a WKT
// text, and layers of sheet outlines written for a GIS to open.
//
// Coordinates are longitude, latitude in degrees. Sheets are defined on
// SK-42, so a shape is moved to SK-42 (by a Reproject the caller gives,
// such as one of geodesy::Geodesy's transformations) before it is covered,
// and a layer's outlines are moved from SK-42 to the layer's datum. A shape
// read from a file (Shape::read: GPX, KML, GeoJSON, ...) says its datum in
// crs(); one from a WKT text, a box or a file that states no CRS has none,
// and the caller says what it is on. Errors (an unreadable file, an unknown format, a shape with no
// geometry) are thrown as nomen::gis::Error.
//
// Example:
//     Shape s = Shape::from_wkt("LINESTRING(37.1 55.1, 37.6 55.35)");
//     s.crs() -> Crs::kUnstated
//     const std::vector<sheets::Sheet> found = cover(s, sheets::Scale::k100000);
//     found.size() -> 3u
//     sheets::name(found[0]) -> "N-37-16"
//     const Reproject east = [](double lon, double lat) { return std::array<double, 2>{lon + 0.5, lat}; };
//     s.reproject(east, Crs::kSk42);
//     s.crs() -> Crs::kSk42
//     sheets::name(cover(s, sheets::Scale::k100000)[0]) -> "N-37-17"
//
// A layer of the sheets on WGS 84, its outlines moved by `to_wgs84` (a
// Reproject from SK-42): write_layer("sheets.gpkg", found, {Crs::kWgs84, to_wgs84}).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nomen/error.h"
#include "nomen/sheets.h"

class OGRGeometry;

namespace nomen::gis {

class Error : public nomen::Error {
 public:
  using nomen::Error::Error;
};

// A point's move from one datum to another: (lon, lat) -> (lon, lat).
using Reproject = std::function<std::array<double, 2>(double lon, double lat)>;

// What a shape's coordinates are on, as its source states it.
enum class Crs {
  kUnstated,  // a WKT text or a box: the caller says what it is on
  kSk42,      // Pulkovo 1942 longitude, latitude
  kWgs84,     // WGS 84 longitude, latitude (GPX and KML always, GeoJSON by default)
};

struct Box {
  double west = 0, south = 0, east = 0, north = 0;
};

// Geometries (points, lines, polygons) to be covered.
//
// Each vertex is held exactly: a coordinate read from a WKT text or given
// for a box is the decimal number as written; one read from a file (or
// moved by a reprojection) is the binary value it is. A line or a ring
// that steps more than 180° in longitude from one vertex to the next goes
// the short way, across 180° (a step from -180° to 180° itself runs along
// its parallel); the longitudes of a part run on past ±180° where it
// crosses.
class Shape {
 public:
  // Every geometry of every layer of a vector file: a GPX's tracks, routes
  // and waypoints, a KML's placemarks, a GeoJSON's features, ... A layer in
  // any other CRS PROJ knows (a Gauss–Krüger zone, UTM, Web Mercator) is
  // moved as it is read by OGR: into the geographic CRS its own is based
  // on where that is WGS 84 or SK-42, else into WGS 84; moved() says how.
  static Shape read(const std::string& path);
  // The same, but opened only by the GDAL drivers named («GPX», «KML»,
  // «LIBKML», «GeoJSON»): for a file from elsewhere, which GDAL's other
  // drivers are not to parse.
  static Shape read(const std::string& path, const std::vector<std::string>& drivers);
  // A WKT text: «POLYGON((37 55, 38 55, 38 56, 37 55))».
  static Shape from_wkt(std::string_view wkt);
  // A closed box; a west edge east of the east edge runs east across 180°.
  static Shape from_box(const sheets::Bounds& box);
  static Shape from_box(const Box& box);

  Shape(Shape&&) noexcept;
  Shape& operator=(Shape&&) noexcept;
  ~Shape();

  Crs crs() const { return crs_; }
  // How a file's coordinates were moved to crs() as it was read, for the
  // user: «"Pulkovo 1942 / Gauss-Kruger zone 7" to SK-42 (the inverse of
  // its projection)»; empty where the file is on WGS 84 or SK-42 longitude
  // and latitude (or states no CRS).
  const std::string& moved() const { return moved_; }
  // The CRS a file states, by name («WGS 84», «Pulkovo 1942 / Gauss-Kruger
  // zone 7»; GeoJSON without a crs member states WGS 84); empty where it
  // states none (a shapefile without its .prj, a GeoPackage layer of an
  // undefined SRS, a WKT text, a box), and crs() is then kUnstated: the
  // caller says what it is on, or refuses to guess.
  const std::string& stated() const { return stated_; }
  // The datum of that CRS where it is SK-42 or WGS 84 (their longitude and
  // latitude, or a projection of either); kUnstated for any other.
  Crs stated_datum() const { return stated_datum_; }
  // Moves every vertex; the shape is then on the datum the move leads to.
  // A vertex keeps its side of 180° as its part runs.
  void reproject(const Reproject& move, Crs to);
  // The smallest box that holds every geometry, its longitudes as the
  // parts run (beyond 180° where one crosses it).
  Box envelope() const;

  // A vertex: its longitude and latitude, and the whole turns of 360° that
  // put it beside the vertex before it (longitude + 360° turns).
  struct Vertex {
    sheets::Angle lon;
    sheets::Angle lat;
    std::int32_t turns = 0;
  };
  // Points (each vertex a point of its own), a line, or a polygon (its
  // outline, then its holes).
  struct Part {
    enum class Kind { kPoints, kLine, kPolygon };
    Kind kind = Kind::kPoints;
    std::vector<std::vector<Vertex>> rings;
  };
  const std::vector<Part>& parts() const { return parts_; }

 private:
  class Numbers;
  Shape() = default;
  // Adds the geometry, a collection as its members; `exact` gives the
  // coordinates as written, where there are any.
  // `checked`: the geometry's validity was already checked as part of a
  // multi-geometry.
  void add(const OGRGeometry* g, bool swap_xy, Numbers* exact, bool checked = false);
  std::vector<Part> parts_;
  Crs crs_ = Crs::kUnstated;
  std::string moved_;
  std::string stated_;
  Crs stated_datum_ = Crs::kUnstated;
};

// Where a cover has got to: rows of the grid done, of how many.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// Which sheets a cover holds.
enum class Rule {
  // Those that share more than a boundary with the shape: an area's
  // overlap with the sheet has a positive area, a track runs a positive
  // length inside the closed sheet (so a track along a border holds the
  // sheets on both sides, one across a corner only does not hold it), a
  // point is in the sheet sheet_at gives. What a user orders or downloads.
  kOverlap,
  // Every sheet whose closed outline meets the shape, those that share
  // only an edge or a corner with it among them.
  kTouching,
};

// Every sheet of the scale that the rule takes for the shape (which is
// on SK-42), handed to `each` as it is found: the northern polar cap, then
// row by row from the north, in each row west to east from the shape's west
// edge (a shape across 180° starts west of it), then the southern cap. The
// work is linear in the vertices and the sheets found. Throws Error,
// before the first sheet, for a cover of more than kMaxSheets sheets,
// saying how many it would have and the largest scale that has few enough.
void cover(const Shape& shape, sheets::Scale scale, const std::function<void(const sheets::Sheet&)>& each,
           const Progress& progress = nullptr, Rule rule = Rule::kOverlap);
// The same, as a list.
std::vector<sheets::Sheet> cover(const Shape& shape, sheets::Scale scale, Rule rule = Rule::kOverlap);

// How many sheets of the scale the cover has, without listing them.
std::int64_t cover_count(const Shape& shape, sheets::Scale scale, Rule rule = Rule::kOverlap);

// What to do when the layer's file is already there.
enum class Existing {
  kRefuse,     // an error (Exists), the file left as it is
  kOverwrite,  // replaced by the new layer
  kAppend,     // the sheets added: to the layer of that name when there is
               // one (of the same fields and datum), else as a new layer
               // (GeoPackage only; the other formats hold one layer)
};

// The layer's datum, how outlines get there from SK-42 (unused for SK-42),
// the longest step in degrees between two vertices of an outline, what to do
// with an existing file, and the layer's name (GeoPackage, GeoJSON, KML; a
// shapefile's layer is named after its file).
struct LayerOptions {
  Crs crs = Crs::kSk42;
  Reproject from_sk42;
  double densify = 0.25;
  // Another CRS than crs names, by its EPSG code (a Gauss–Krüger zone's
  // EPSG:28407); from_sk42 then moves the outlines into it, in the order
  // maps draw it (easting first).
  int epsg = 0;
  // Where from_sk42 moves the outlines to another datum: the transformation
  // its last move used («EPSG:5044»), asked once a sheet after its outline
  // is moved; each sheet then has the attribute operation.
  std::function<std::string()> operation = nullptr;
  Existing existing = Existing::kRefuse;
  std::string name = "sheets";
  // With `labels`, each sheet also gets the attribute label: its name in
  // `spelling`, for a GIS to label the outlines without a style of its own.
  bool labels = false;
  sheets::Spelling spelling = sheets::Spelling::kCyrillic;
  // With `points`, each sheet gets the attribute points (after scale and
  // label): the number of points of the cover in it, given to add().
  bool points = false;
  // With `clip` (a shape on SK-42, which must outlive the writer), each
  // sheet's geometry is the shape's part inside it (GEOS's intersection,
  // densified like an outline) instead of its outline: a multi-polygon of
  // an area, a multi-line of a track, a collection of both; the attributes
  // keep the sheet's bounds.
  const Shape* clip = nullptr;
};

// The layer's file exists and neither overwriting nor appending was asked
// for.
class Exists : public Error {
 public:
  using Error::Error;
};

// Writes a layer of sheet outlines whole or not at all, one feature per
// sheet: its outline (densified, so that the edges keep to their meridians
// and parallels when reprojected), with the attributes name (Cyrillic),
// name_lat (Latin), scale (the denominator), and west, south, east, north
// (its SK-42 bounds in degrees), bounds_crs, and with `operation` the
// transformation that moved the outline. The format comes from the extension:
// .gpkg, .geojson or .json, .kml (WGS 84 only), .shp (UTF-8 attributes,
// with a .cpg saying so). With `labels`, the attribute label follows
// scale.
//
// The layer is written to a temporary directory beside the target (a
// copy of the target when appending), closed, read back and its features
// counted, and only then renamed over the target, a shapefile's files
// together. Until commit() has done so the target is untouched; without
// commit() the destructor removes the temporary files, and on SIGINT or
// SIGTERM a handler calls remove_temporary_layers(). Two writers of one
// target: the last to commit wins whole; a new file (kRefuse) is not
// renamed over one that another writer made meanwhile.
class LayerWriter {
 public:
  LayerWriter(const std::string& path, const LayerOptions& options);
  ~LayerWriter();
  LayerWriter(const LayerWriter&) = delete;
  LayerWriter& operator=(const LayerWriter&) = delete;

  // `points`: the attribute points, with LayerOptions::points.
  void add(const sheets::Sheet& sheet, std::int64_t points = 0);
  // Ends the layer and starts another of that name in the same file
  // (GeoPackage only), with the same options; read back with the others.
  void next_layer(const std::string& name);
  // Closes, checks (every layer) and renames the file into place.
  void commit();

 private:
  void add_now(const sheets::Sheet& sheet, std::int64_t points);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// LayerWriter over a list.
void write_layer(const std::string& path, const std::vector<sheets::Sheet>& sheets, const LayerOptions& options);
// The same, the sheets handed over one by one as `sheets` finds them: it
// calls its argument for each.
using SheetSource = std::function<void(const std::function<void(const sheets::Sheet&)>& add)>;
void write_layer(const std::string& path, const SheetSource& sheets, const LayerOptions& options);

// Removes the temporary files of every layer being written. Async-signal-
// safe: for a SIGINT/SIGTERM handler that then ends the process.
void remove_temporary_layers() noexcept;

// A line of a kilometre grid: X (a northing) or Y (an easting) of the
// grid, its value in metres, and its part inside the area as a polyline of
// (easting, northing) runs.
struct GridLine {
  char axis = 'X';
  double metres = 0;
  // As printed on the maps: the last two digits of the kilometres, «72»
  // for 6172 km, with the fraction of a kilometre where there is one;
  // south of the equator those of the distance from it («72» for -6172 km).
  std::string label;
  std::vector<std::vector<std::array<double, 2>>> runs;
};

// The lines of constant X and Y every `step` metres over an area given as
// a closed ring of (easting, northing) in a grid, each cut to the area
// (GEOS): the X lines north to south, then the Y lines west to east.
// Throws Error for a step that is not positive or that gives more than
// 100,000 lines.
std::vector<GridLine> grid_lines(const std::vector<std::array<double, 2>>& area, double step);

// Writes grid lines as a layer "grid" of line features in the CRS `crs`
// (WKT), with the attributes axis ("X" or "Y"), value (metres), km (the
// value in kilometres) and label. The format comes from the extension:
// .gpkg, .geojson (a GeoJSON file holds coordinates in the grid, not on
// WGS 84, and says so in its "crs" member), .shp (UTF-8 attributes) or
// .kml (whose lines the caller has moved to WGS 84 and whose crs is
// WGS 84's). The file is written at `path` as it is (a shapefile's other
// files beside it), closed and read back, every line in it: the caller
// gives a temporary one and renames it. Errors name `target` (the file the
// user asked for), or `path` where it is empty; a write that failed for a
// full disk says so («PATH: cannot write it: No space left on device»).
void write_grid_layer(const std::string& path, const std::vector<GridLine>& lines, const std::string& crs,
                      const std::string& target = "");

// A ground control point: a place on a raster, in GDAL's image
// coordinates (pixel to the right and line down from the image's top-left
// corner; 0.5, 0.5 is the centre of the first pixel), and where it is in
// the CRS: x the easting or the longitude, y the northing or the latitude.
struct Gcp {
  std::string id;
  double pixel = 0, line = 0;
  double x = 0, y = 0;
};

// Writes at `vrt` a GDAL virtual raster that reads the raster file
// `raster` (by a path relative to the VRT where GDAL can make one) with the
// GCPs and their CRS (WKT, or any text GDAL's SetFromUserInput reads), so
// that GDAL (gdalwarp) and QGIS open it georeferenced; then opens what it
// wrote and checks that it has them. `vrt` is written in place: the caller
// gives a temporary path and renames it. Errors of the VRT name `target`
// (the file the user asked for), or `vrt` where it is empty; a full disk
// is said as such.
void write_gcp_vrt(const std::string& raster, const std::string& vrt, const std::vector<Gcp>& gcps,
                   const std::string& crs, const std::string& target = "");

// GDAL's version: «3.6.2».
std::string gdal_version();

}  // namespace nomen::gis
