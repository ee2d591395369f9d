// Coordinates of the sheet system on real datums: the Gauss–Krüger grids of
// Pulkovo 1942 (SK-42) and the transformation between SK-42 and WGS 84,
// computed by PROJ.
//
// Sheet names and borders are defined on SK-42. A point given in WGS 84 (as
// from a GPS) is moved to SK-42 before its sheet is chosen, by the
// transformation PROJ chooses for it by area of use among those its
// database has between Pulkovo 1942 and WGS 84 (EPSG:5044, the Russian
// national parameters of 2008, in Russia; EPSG:15865 elsewhere in the
// former Soviet Union), or by one the caller names.
//
// The grids: the 6° zones, zone z with its central meridian at 6z − 3°
// (z ≤ 30) or 6z − 363° (z ≥ 31); X the northing, Y the easting with
// z·1,000,000 m + 500,000 m at the central meridian, so that the millions of
// Y are the zone. Zones 2–32 are EPSG:28402–28432; zones 1 and 33–60 have no
// code and are built as the same transverse Mercator on Pulkovo 1942
// (EPSG:4284). The 3° zones are those PROJ's database has («Pulkovo 1942 /
// 3-degree Gauss-Kruger zone n», n = 7…64, central meridian 3n°).
//
// Examples:
//     Geodesy g;
//     const Geographic p = g.to_geographic(GridPoint{Northing{6170000}, Easting{7412000}}, zone_of_easting(7412000));
//     p.lon -> 37.6023 ± 5e-5
//     p.lat -> 55.6447 ± 5e-5
//     g.to_sk42(g.to_wgs84(p)).lon -> p.lon ± 1e-8
//     g.to_sk42(g.to_wgs84(p)).lat -> p.lat ± 1e-8
//     g.grid_label(zone_of_easting(7412000)) -> "EPSG:28407"
//
// Errors (a zone PROJ has no grid for, a point PROJ cannot transform) are
// thrown as nomen::geodesy::Error with a message fit to show the user.
#pragma once

#include <array>
#include <memory>
#include <nomen/error.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nomen::geodesy {

class Error : public nomen::Error {
 public:
  using nomen::Error::Error;
};

enum class Datum { kSk42, kWgs84 };

// "sk42" or "wgs84" (case-insensitive; "sk-42", "pulkovo1942", "wgs-84" too).
Datum parse_datum(std::string_view text);
// "SK-42" or "WGS 84": how outputs state the datum.
std::string_view datum_label(Datum d);

// Degrees, east and north positive.
struct Geographic {
  double lon = 0;
  double lat = 0;
};

// Grid coordinates in metres: the northing (X) and the easting (Y, with
// the zone as its millions). Each is a type of its own with an explicit
// constructor, so that one cannot stand in the other's place: a point is
// GridPoint{Northing{6170000}, Easting{7412000}}, and neither
// GridPoint{Easting{…}, Northing{…}} nor GridPoint{{6170000}, {7412000}}
// compiles.
//
// Example:
//     const GridPoint g{Northing{6170000}, Easting{7412000}};
//     g.northing() -> 6170000.0
//     g.easting() -> 7412000.0
//     (std::is_constructible_v<GridPoint, Easting, Northing>) -> false
//     (std::is_constructible_v<GridPoint, double, double>) -> false
struct Northing {
  constexpr explicit Northing(double m) : metres(m) {}
  double metres;
};
struct Easting {
  constexpr explicit Easting(double m) : metres(m) {}
  double metres;
};

class GridPoint {
 public:
  constexpr GridPoint(Northing n, Easting e) : northing_(n.metres), easting_(e.metres) {}
  constexpr double northing() const { return northing_; }
  constexpr double easting() const { return easting_; }

 private:
  double northing_;
  double easting_;
};

// A box of longitudes and latitudes in degrees, as PROJ gives an
// operation's area of use: south <= north; west > east for a box that
// crosses 180° (from `west` east to 180° and on from -180° to `east`).
struct AreaOfUse {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;
};

// A zone's width in degrees, 6 or 3: a type of its own, so that the width
// and the number of a Zone cannot change places.
struct ZoneWidth {
  constexpr explicit ZoneWidth(int degrees) : degrees(degrees) {}
  int degrees;
};

// A Gauss–Krüger zone: 6° or 3° wide, and its number. Made with its width
// named, Zone(ZoneWidth(3), 13); Zone{6, 7} does not compile. A default
// Zone has no number yet (0), which check_zone refuses.
struct Zone {
  constexpr Zone() = default;
  constexpr Zone(ZoneWidth w, int number) : width(w.degrees), number(number) {}
  int width = 6;
  int number = 0;
  friend bool operator==(const Zone&, const Zone&) = default;
};

// The zone whose number is the millions of the easting (y in metres):
// 7,412,000 -> zone 7. Throws Error where no such zone exists.
Zone zone_of_easting(double y, int width = 6);
// The zone of a longitude (degrees): a zone edge belongs to the eastern
// zone; 180° is −180°. 6° zone of 37.6 -> 7; 3° zone of 37.6 -> 13.
Zone zone_at(double lon, int width = 6);
// The zone's central meridian in degrees, in [−180, 180).
double central_meridian(const Zone& z);
// Checks the zone's number against its width (1…60 for 6°, 1…120 for 3°).
void check_zone(const Zone& z);

// PROJ's objects for the grids and the datum transformation, created on
// first use (not by the constructor) and kept. One Geodesy per thread; it
// moves (to a thread, into a container) but does not copy. A moved-from
// Geodesy may be assigned to or destroyed; any other use of it throws Error.
class Geodesy {
 public:
  Geodesy();
  ~Geodesy();
  Geodesy(Geodesy&&) noexcept;
  Geodesy& operator=(Geodesy&&) noexcept;
  Geodesy(const Geodesy&) = delete;
  Geodesy& operator=(const Geodesy&) = delete;

  // Grid coordinates of the zone to SK-42 geographic, and back.
  Geographic to_geographic(const GridPoint& g, const Zone& z);
  GridPoint to_grid(const Geographic& sk42, const Zone& z);

  // Between the datums: by the operation PROJ chooses for the point by
  // area of use (as cs2cs EPSG:4284 EPSG:4326 does), or the one named.
  Geographic to_sk42(const Geographic& wgs84);
  Geographic to_wgs84(const Geographic& sk42);
  // Names the operation of the moves between the datums: «EPSG:5044», one
  // from Pulkovo 1942 to WGS 84 in PROJ's database; empty: PROJ's choice
  // by area of use. Throws Error for any other.
  void use_operation(std::string_view code);
  // The operation the last move between the datums used: «EPSG:5044»;
  // empty before any.
  std::string last_operation() const;
  // The areas of use of the operations PROJ chooses among for the moves
  // between the datums, in the order it lists them. Which operation moves
  // a point depends only on which of these boxes hold it: every point of a
  // box that no edge of them crosses is moved by the same one. Empty when
  // an operation is named (use_operation), which moves every point.
  std::vector<AreaOfUse> areas_of_use();
  // Throws Error when PROJ's database cannot be opened (PROJ_DATA wrong):
  // to be asked once, before any point.
  void check_database();
  // A point on either datum to SK-42.
  Geographic to_sk42(const Geographic& p, Datum from) { return from == Datum::kSk42 ? p : to_sk42(p); }

  // An SK-42 point in another coordinate reference system, by its EPSG
  // code, in the order maps draw it: longitude and latitude, or easting and
  // northing. 4284 is SK-42 itself; 4326 (WGS 84) is moved as to_wgs84
  // moves it. Throws Error for a code PROJ has no CRS for.
  std::array<double, 2> from_sk42(const Geographic& sk42, int epsg);
  // Throws Error unless from_sk42 can move points to the CRS.
  void check_crs(int epsg);
  // The transformation between datums that the last from_sk42 to the CRS
  // used, as last_operation() names one («EPSG:5044»); empty where the CRS
  // is on SK-42 itself (a Gauss–Krüger zone: the point is only projected)
  // or before any move to it.
  std::string operation_to(int epsg);

  // What the zone's grid is, for the outputs: «EPSG:28407» or
  // «Pulkovo 1942 / Gauss-Kruger zone 33 (no EPSG code)».
  // The text is kept by the Geodesy, made once a zone.
  const std::string& grid_label(const Zone& z);

  // The zone's grid as WKT (WKT2:2019, as PROJ writes it), for files that
  // carry their CRS (a GDAL VRT, a QGIS Georeferencer's points).
  std::string grid_wkt(const Zone& z);
  // WGS 84 (EPSG:4326) as WKT, likewise.
  std::string wgs84_wkt();

  // PROJ's version: «9.1.1».
  static std::string proj_version();

 private:
  struct Impl;
  Impl& impl();
  std::unique_ptr<Impl> impl_;
};

}  // namespace nomen::geodesy
