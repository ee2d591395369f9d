// Real coordinates on the command line: Gauss–Krüger grid input, the datum
// of the coordinates given and shown, and the old linear rule beside the
// exact one (the options --grid, --units, --zone, --zone-width, --datum and
// --compare-linear of `nomen sheet`, and what `nomen grid`, `nomen corners`
// and `nomen cover` share).
#pragma once

#include <CLI/CLI.hpp>
#include <nomen/geodesy.h>
#include <nomen/sheets.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "output.h"

namespace nomen::cli {

struct CoordinateOptions {
  bool grid = false;             // the point is easting, northing of a zone
  std::string units = "m";       // of grid coordinates: m or km
  int zone = 0;                  // forced zone; 0: from the easting's prefix
  int zone_width = 6;            // 6 or 3
  std::string datum;             // sk42 or wgs84; empty: not given (SK-42)
  bool compare_linear = false;   // the old programs' rule beside the exact one
  std::string operation;         // --operation: EPSG:NNNN; empty: PROJ's choice by area of use
  bool lat_first = false;        // --lat-first: the northing was given first

  geodesy::Datum datum_of() const;
  // Refuses a zone beyond its width's last (a usage error).
  void check() const;
  bool in_km() const { return units == "km"; }
  // Any of the options was given: the output then says how the point was
  // reached and on which datum.
  bool given() const { return grid || !datum.empty() || compare_linear || !operation.empty(); }
  // Whether the points need PROJ's database: to be moved between the
  // datums, or for a 3° zone's grid. A 6° zone on SK-42 needs none.
  bool need_database() const {
    return datum_of() == geodesy::Datum::kWgs84 || (grid && zone_width != 6) || !operation.empty();
  }
};

// --datum (the datum of the coordinates given).
void add_datum_option(CLI::App& cmd, CoordinateOptions& o);
// Readies PROJ for a command: its database is there (one error for the
// run, before any row) and the operation given is one between the datums.
void prepare(geodesy::Geodesy& g, const CoordinateOptions& o);
void prepare(geodesy::Geodesy& g, const std::string& operation);
// --units, --zone, --zone-width (grid coordinates).
// `input`: the zone of grid coordinates given (sheet --grid), else the
// zone to give them in (grid, corners).
void add_zone_options(CLI::App& cmd, CoordinateOptions& o, bool input);
// Everything `nomen sheet` takes: --grid, --compare-linear and the above.
void add_coordinate_options(CLI::App& cmd, CoordinateOptions& o);

// A double from PROJ as an exact point of the naming system.
sheets::Point exact_point(const geodesy::Geographic& g);
// The nearest doubles of an exact point.
geodesy::Geographic degrees_of(const sheets::Point& p);
// Decimal degrees to 1e-9° (0.1 mm); metres to the millimetre, or km.
std::string degrees_text(double d);
// The same text into `out`, reusing its storage.
void assign_degrees_text(std::string& out, double d);
std::string grid_text(double metres, bool km);
// Refuses an easting computed in the zone whose millions name another zone
// (it would not read back): «the <what> is too far from zone 3: its
// easting ... m would name zone 4».
void check_easting_zone(double easting, const geodesy::Zone& z, const std::string& what);
// Whether a longitude lies in the zone, its edges included.
bool in_zone(double lon, const geodesy::Zone& z);
// A decimal number from the command line or a batch row.
double parse_number(std::string_view text, std::string_view what);

// The input of `nomen sheet` with these options: turns a row into the
// SK-42 point whose sheets are named, and fills the columns that say how
// (placed after the sheet columns), and the old rule's sheets.
class PointInput {
 public:
  PointInput(const CoordinateOptions& o, std::span<const sheets::Scale> scales, sheets::Spelling spelling);

  // Appends this input's columns.
  void add_columns(std::vector<Column>& columns) const;
  // The SK-42 point of the row; `mine` are this input's columns.
  sheets::Point point(const InputRow& item, std::span<Value> mine);
  // With --compare-linear: the old rule's sheets beside the exact ones
  // (`exact`, one per scale, in order) and whether any differs.
  void compare(std::span<const Value> exact, std::span<Value> mine);

 private:
  // What to do about a pair that reads as grid coordinates the other way
  // round.
  std::string other_order() const;

  const CoordinateOptions& o_;
  std::vector<sheets::Scale> scales_;
  sheets::Spelling spelling_;
  geodesy::Geodesy geodesy_;
  std::string horizontal_km_, vertical_km_;  // the row's grid text, for the old rule
};

}  // namespace nomen::cli
