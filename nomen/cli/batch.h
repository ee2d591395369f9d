// The rows of a batch input, read one line at a time, so that a batch
// streams: each row is answered before the next line is asked for.
//
// A line is split on tabs when it has one, else on commas (with CSV quotes),
// else on runs of blanks. For points the first line is a header when none
// of its cells is a number; its columns are found by name, in any case and
// with a suffix («lat_wgs84», «Lon (deg)»): lon, lng, long, longitude, x,
// долгота and lat, latitude, y, широта, or for grid coordinates easting, y
// and northing, x (X the northing, Y the easting). A header that names no
// column for a coordinate, or two, is an error that lists its columns. For
// names the first line is a header when it names a name or sheet column.
// --lon-column/--lat-column/--name-column pick a column by its header name
// or its number from 1. Without a header the longitude is the first column
// and the latitude the second, and a row with more cells than the two is
// an error; a name is the whole line.
// Empty lines are rows like any other: they fail, so that numbering stays
// that of the file. A line ends at LF, CR LF or a lone CR. A line longer than
// kMaxLineBytes is a row that fails; it is read past without being kept, so
// memory stays bounded whatever the input.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace nomen::cli {

// The longest line read (1 MiB), without its line end.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

enum class RowKind { kPoint, kName };

struct ColumnChoice {
  std::string lon;   // empty: from the header, else column 1
  std::string lat;   // empty: from the header, else column 2
  std::string name;  // empty: from the header, else the whole line
  // The point is grid coordinates: lon is the easting, lat the northing,
  // and a header names them easting/northing or Y/X (Y the easting).
  bool grid = false;
};

// One row: its line number in the file and its fields (lon and lat, or the
// name), or the reason it cannot be read.
struct InputRow {
  std::int64_t line = 0;
  std::string_view lon, lat, name;
  std::string error;  // empty when the fields were found
};

class RowReader {
 public:
  // Throws Error (of nomen::sheets) when a column named by the user is not
  // in the header.
  RowReader(std::istream& in, RowKind kind, ColumnChoice columns);

  // The next row, or false at the end. The views stay valid until the next
  // call.
  bool next(InputRow& row);

  // True when the next read may have to wait for more input (the moment to
  // hand the output over).
  bool would_wait() const;

  // The bytes read so far, line ends included.
  std::uint64_t bytes_read() const { return bytes_; }

 private:
  bool read_line();
  void split();
  void choose(const std::vector<std::string>& header);
  std::string_view cell(std::size_t i) const;

  std::istream& in_;
  RowKind kind_;
  ColumnChoice choice_;
  std::string line_;
  std::vector<std::string_view> cells_;
  std::string unquoted_;  // storage of quoted cells with their quotes undone
  std::string split_error_;  // why the line's cells cannot be trusted
  bool positional_ = false;  // no header and no columns chosen: exactly two cells
  std::int64_t number_ = 0;
  std::uint64_t bytes_ = 0;
  bool started_ = false;
  bool pending_ = false;  // line_ holds a data line read with the header check
  bool after_cr_ = false;  // the last line ended with CR: a LF next is its end too
  bool too_long_ = false;  // the line was longer than kMaxLineBytes
  // Columns from 0; npos: the whole line (names only).
  std::size_t lon_ = 0, lat_ = 1, name_ = std::string::npos;
};

}  // namespace nomen::cli
