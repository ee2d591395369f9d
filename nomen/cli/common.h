// What the subcommands share: the input of a point or a name (one on the
// command line, or a batch from --input), the output options, and the loop
// that answers every input row in order.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <nomen/geodesy.h>
#include <nomen/sheets.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "output.h"
#include "sheets/text.h"

namespace nomen::cli {

// Bad input that has already been reported: the exit status is 1.
struct Failed {};

struct OutputOptions {
  Format format = Format::kText;
  bool latin = false;
  bool cyrillic = false;
  bool old = false;
  double densify = 0.25;  // degrees between outline vertices
  // --crs: the CRS of the outlines of wkt and of layers: sk42, wgs84,
  // EPSG:N, or gk / gk3: the 6° or 3° Gauss–Krüger zone the sheets lie in;
  // empty: SK-42. GeoJSON is always on WGS 84.
  std::string crs;
  // --operation: the transformation between SK-42 and WGS 84 (EPSG:N);
  // empty: PROJ's choice by area of use.
  std::string operation;

  sheets::Spelling spelling() const;
  // The EPSG code of --crs: 4284 (SK-42), 4326 (WGS 84) or the one given;
  // 0 for gk and gk3, whose zone the sheets decide (zone_epsg).
  int crs_epsg() const;
  // The width of the zones of --crs gk (6) and gk3 (3); 0 for any other.
  int gk_width() const;
  // Refuses, as a wrong command line, --crs where nothing is drawn with it
  // (`layer`: a layer is written).
  void check(bool layer) const;
  // The format draws sheets (GeoJSON, WKT).
  bool shapes() const { return format == Format::kGeojson || format == Format::kWkt; }
};

struct InputOptions {
  RowKind kind = RowKind::kPoint;
  std::vector<std::string> args;  // the point or the name on the command line
  std::string file;               // --input: a file, or "-" for standard input
  ColumnChoice columns;
  // --from: the spelling that decides a name that reads two ways; without
  // it a name whose look-alike letters read two ways is refused.
  std::optional<sheets::Spelling> from;
  // The names of a point's two echoed columns: "lon", "lat", or "easting",
  // "northing" for grid coordinates.
  std::array<std::string, 2> echo = {"lon", "lat"};

  sheets::Sheet read_name(std::string_view text) const {
    return from ? sheets::parse_name(text, *from) : sheets::parse_name(text);
  }
};

// --format, --latin/--cyrillic/--old, --densify, --crs, --operation; a
// command that writes no names and draws no sheets (`draws` false) takes
// only text, csv and jsonl, and --operation.
void add_output_options(CLI::App& cmd, OutputOptions& out, bool draws = true);
// Where the outlines of the output go: WGS 84 for GeoJSON, --crs for WKT;
// `epsg` instead of --crs when given (the zone that --crs gk found).
OutlineCrs outline_crs(const OutputOptions& out, int epsg = 0);

// The Gauss–Krüger zones that sheets reach into, for --crs gk and gk3.
class Zones {
 public:
  explicit Zones(int width) : width_(width) {}
  // Adds the zones whose inside a sheet's west–east extent meets: a sheet
  // whose edge is a zone's edge is not in the neighbouring zone.
  void add(double west, double east);
  void clear() { numbers_.clear(); }
  bool empty() const { return numbers_.empty(); }
  // The EPSG code of the one zone added; refuses sheets in several zones,
  // naming the zones and their codes (for --crs EPSG:N to choose), and a
  // zone without an EPSG code.
  int epsg(geodesy::Geodesy& g) const;

 private:
  int width_;
  std::vector<int> numbers_;  // in order from the west, each once
};

// The point as two arguments (longitude, latitude), or --input with
// --lon-column and --lat-column.
void add_point_input(CLI::App& cmd, InputOptions& in);
// The name as its arguments (joined with blanks), or --input with
// --name-column; --from.
void add_name_input(CLI::App& cmd, InputOptions& in);

// A --scale option's value: 25000, 1:25000, 1:25 000, 1:25,000, 25k, 1M.
sheets::Scale parse_scale(std::string_view text);
// Checks a --scale value while the command line is read.
CLI::Validator scale_check();

// Text of the input as it is shown (sheets/text.h: one rule for every
// place): assign_shown for whole texts, shown for input quoted in a message.
using sheets::assign_shown;
using sheets::shown;
// An error's message as it is shown, whole.
std::string message_of(const std::exception& e);

// Fills a shape with the sheet's name, scale, bounds and densified outline.
void fill_shape(Shape& shape, const sheets::Sheet& sheet, const OutputOptions& out);

// The columns of a cover's rows (`nomen cover`, and the map server's cover
// as CSV): the sheet's name, scale and SK-42 bounds.
std::vector<Column> cover_columns();
// A cover's row of the sheet (the row reset to cover_columns()' width).
void fill_cover_row(Row& row, const sheets::Sheet& sheet, sheets::Spelling spelling);

// A result sheet into its column: its name in the output's spelling as the
// value's text (or, for a list column, one more item), and its shape when
// the format draws sheets.
void put_sheet(Value& value, Row& row, const sheets::Sheet& sheet, const OutputOptions& out, bool list);

// Answers one input item: fills `results` (one value per result column) and
// the row's shapes. Throws an error of the libraries (nomen::Error) for bad
// input.
using Answer = std::function<void(const InputRow& item, std::span<Value> results, Row& row)>;

// The names given on the command line: each argument starts a name unless
// it continues the one before (a name split over several arguments, such
// as «P-47,» «48» or «N-37» «(Ю.» «П.)», is joined with blanks).
std::vector<std::string> names_of_arguments(const std::vector<std::string>& args);

// Writes a row for every input item in order, the input's own columns first
// (lon and lat, or the name as given). Reports each bad item on standard
// error ("line N: ..." in a batch) and throws Failed at the end when there
// was one.
void run(const InputOptions& in, const OutputOptions& out, std::vector<Column> results,
         const Answer& answer);

// The body of the subcommands that answer a name with sheets: reads each
// input row's name and writes the sheets `of` gives for it, in one column
// (a list when `list`).
void run_sheets_of_name(const InputOptions& in, const OutputOptions& out, const std::string& column, bool list,
                        const std::function<std::vector<sheets::Sheet>(const sheets::Sheet&)>& of);

}  // namespace nomen::cli
