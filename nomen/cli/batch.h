// The rows of a batch input, read one line at a time, so that a batch
// streams: each row is answered before the next line is asked for.
//
// The cells of every line are split on one separator, chosen from the
// first line (header or not) or given: a tab when it has one, else a
// semicolon, else a comma, else runs of blanks. Cells may be quoted as
// spreadsheets quote them («"a;b"», doubled quotes inside). Where the
// first line reads two ways (semicolons beside commas that are not decimal
// commas; «37,5 55,5», decimal commas or cells) nothing is guessed: the
// reader refuses and names both readings and --separator. Beside any
// separator but the comma, a coordinate's decimal mark may be a comma.
// For points the first line is a header when none
// of its cells is a number; its columns are found by name, in any case and
// with a suffix («lat_wgs84», «Lon (deg)»): lon, lng, long, longitude, x,
// долгота and lat, latitude, y, широта, or for grid coordinates easting, y
// and northing, x (X the northing, Y the easting). A header that names no
// column for a coordinate, or two, is an error that lists its columns. For
// names the first line is a header when it names a name or sheet column.
// --lon-column/--lat-column/--name-column pick a column by its header name
// or its number from 1. Without a header the longitude is the first column
// and the latitude the second, and a row with more cells than the two is
// an error (latitude first with lat_first); a name is the whole line.
// With a header, a row with more filled cells than the header has columns
// is an error: a cell would be lost (a comma CSV written with decimal
// commas).
//
// Kept columns (--keep) ride along with each row: the named ones (header
// names or numbers from 1), or with none named every column but those the
// point or the name is read from; without a header they are named
// column_N.
// Empty lines are rows like any other: they fail, so that numbering stays
// that of the file. A line ends at LF, CR LF or a lone CR. A line longer than
// kMaxLineBytes is a row that fails; it is read past without being kept, so
// memory stays bounded whatever the input.
//
// The input is taken in blocks of what the stream has at hand, never more:
// a line that has come is answered without waiting for the next.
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
  // Without a header the latitude (northing) is the first column.
  bool lat_first = false;
  // The separator: '\t', ';', ',' or ' ' (runs of blanks); 0: from the
  // first line.
  char separator = 0;
  // --keep: keep columns of the input; the names (or numbers) of those
  // kept, none for every column.
  bool keep = false;
  std::vector<std::string> kept;
};

// A --separator value: ';', ',', tab or blank (also \t and a tab itself).
char parse_separator(std::string_view text);

// One row: its line number in the file and its fields (lon and lat, or the
// name), or the reason it cannot be read.
struct InputRow {
  std::int64_t line = 0;
  // The coordinates to read (a decimal comma made a point), and the cells
  // as given, which are echoed.
  std::string_view lon, lat, name;
  std::string_view lon_cell, lat_cell;
  std::vector<std::string_view> kept;  // the kept columns' cells, in order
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

  // The keys of the kept columns: their header names, or column_N.
  const std::vector<std::string>& kept_keys() const { return keep_keys_; }
  // The columns are in their positional order (no header, no columns
  // chosen): the reading of a row may be the other way round.
  bool positional() const { return positional_; }
  // How the cells were read, for the messages about them: « (separator
  // «;», decimal point or comma)».
  std::string conventions() const;

 private:
  bool read_line();
  // Appends to the block what the stream has (waiting for one byte when it
  // has none); false at the end of the input.
  bool fill();
  // The first CR or LF in the block at or after `from`, or end_.
  std::size_t line_end(std::size_t from) const;
  void split();
  std::string unclosed_text() const;  // the error of a line ending inside a quoted cell
  void detect();
  void choose(const std::vector<std::string>& header);
  void choose_kept(const std::vector<std::string>& header);
  std::string_view cell(std::size_t i) const;

  std::istream& in_;
  RowKind kind_;
  ColumnChoice choice_;
  std::string block_;  // the input taken from the stream, [pos_, end_) not yet read
  std::size_t pos_ = 0, end_ = 0;
  // The first CR at or after the last place looked from, or npos when the
  // block has none there (a file with LF line ends is looked through once).
  mutable std::size_t cr_ = 0;
  mutable bool cr_known_ = false;
  std::string_view line_;  // the last line, in block_
  std::vector<std::string_view> cells_;
  std::string unquoted_;  // storage of quoted cells with their quotes undone
  char sep_ = ' ';  // 0: each line's own (the first line was one cell)
  char line_sep_ = ' ';  // the separator the last line was split at
  std::string lon_buf_, lat_buf_;  // a coordinate's decimal comma made a point
  std::vector<std::size_t> keep_cols_;
  std::vector<std::string> keep_keys_;
  std::string ambiguity_;  // the first line's two readings, when it has two
  bool header_ = false;
  // The cells a row may fill: the header's, or with every column kept the
  // first line's; 0: any.
  std::size_t width_ = 0;
  bool positional_ = false;  // no header and no columns chosen: exactly two cells
  std::int64_t number_ = 0;
  std::uint64_t bytes_ = 0;
  bool started_ = false;
  bool pending_ = false;  // line_ holds a data line read with the header check
  bool after_cr_ = false;  // the last line ended with CR: a LF next is its end too
  bool too_long_ = false;  // the line was longer than kMaxLineBytes
  bool unclosed_ = false;  // the line ends inside a quoted cell
  // Columns from 0; npos: the whole line (names only).
  std::size_t lon_ = 0, lat_ = 1, name_ = std::string::npos;
};

}  // namespace nomen::cli
