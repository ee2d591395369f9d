// What the subcommands share: the input of a point or a name (one on the
// command line, or a batch from --input), the output options, and the loop
// that answers every input row in order.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <functional>
#include <memory>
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

  sheets::Spelling spelling() const;
  // The format draws sheets (GeoJSON, WKT).
  bool shapes() const { return format == Format::kGeojson || format == Format::kWkt; }
};

struct InputOptions {
  RowKind kind = RowKind::kPoint;
  std::vector<std::string> args;  // the point or the name on the command line
  std::string file;               // --input: a file, or "-" for standard input
  ColumnChoice columns;
  // --from: the spelling that decides a name that reads two ways.
  sheets::Spelling from = sheets::Spelling::kCyrillic;
  // The names of a point's two echoed columns: "lon", "lat", or "easting",
  // "northing" for grid coordinates.
  std::array<std::string, 2> echo = {"lon", "lat"};

  sheets::Sheet read_name(std::string_view text) const { return sheets::parse_name(text, from); }
};

// --format, --latin/--cyrillic/--old, --densify.
void add_output_options(CLI::App& cmd, OutputOptions& out);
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

// A result sheet into its column: its name in the output's spelling as the
// value's text (or, for a list column, one more item), and its shape when
// the format draws sheets.
void put_sheet(Value& value, Row& row, const sheets::Sheet& sheet, const OutputOptions& out, bool list);

// Answers one input item: fills `results` (one value per result column) and
// the row's shapes. Throws an error of the libraries (nomen::Error) for bad
// input.
using Answer = std::function<void(const InputRow& item, std::span<Value> results, Row& row)>;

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
