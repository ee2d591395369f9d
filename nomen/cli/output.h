// The output formats of nomen, written row by row.
//
// A command describes its columns once and then hands over one Row per
// input item: the values of the columns in order and the sheets to draw
// (for GeoJSON and WKT). A row that failed is written as an empty result in
// its place, so that output row N always answers input row N.
//
// Nothing here knows the naming system: the commands turn sheets into text
// and numbers, the writers only lay them out.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nomen::cli {

enum class Format { kText, kCsv, kJsonl, kGeojson, kWkt };

enum class Kind {
  kText,        // a string
  kNumber,      // decimal text, written as a JSON number
  kTextList,    // several strings
  kNumberPair,  // two numbers («lon lat» of a corner)
  kTextPair,    // two strings (a corner in degrees, minutes and seconds)
};

struct Column {
  std::string key;    // CSV header, JSON key: "west", "sheet_25000"
  std::string label;  // the text form's label: "west", "1:25,000"
  Kind kind = Kind::kText;
  bool echo = false;  // a copy of the input (lon, lat, the name given)
  // What the answer is on (the datum): in csv and jsonl, and in the text
  // laid out for reading, but not beside a lone bare answer or in the
  // tab-separated rows of a text batch.
  bool note = false;
};

struct Value {
  std::string text;                // kText, kNumber
  std::vector<std::string> items;  // the lists and pairs
};

// A sheet to draw: its name, scale, bounds (degrees) and closed outline.
struct Shape {
  std::string name;      // in the spelling asked for
  std::string name_lat;  // in Latin letters
  std::int32_t scale = 0;
  double west = 0, south = 0, east = 0, north = 0;
  std::vector<std::array<double, 2>> ring;
  bool point = false;  // a point (ring's one vertex), not an outline
  // More text properties of its feature (a neighbour's direction).
  std::vector<std::pair<std::string, std::string>> properties;
  // More number properties of its feature (a cover's count of points).
  std::vector<std::pair<std::string, std::int64_t>> numbers;
};

struct Row {
  std::vector<Value> values;  // one per column
  std::vector<Shape> shapes;  // the first `shape_count` are this row's
  std::size_t shape_count = 0;
  bool failed = false;        // write the echo columns and an empty result
  // An item answered in several rows (the four corners of a sheet): the
  // answer sets `more` to be asked again for row `part` + 1.
  bool more = false;
  std::size_t part = 0;
  std::int64_t line = 0;  // the input's line number in a batch; 0: none

  // Empties the row for reuse, keeping its storage.
  void reset(std::size_t columns);
  Shape& add_shape();
};

// The fields a GeoJSON feature of a sheet carries before the input's
// columns: name, name_lat, scale, the bounds, bounds_crs, operation, a
// neighbour's direction, and in a batch the input's line number.
std::span<const std::string_view> geojson_fields();

// The formats that draw the sheets, GeoJSON and WKT: one writer of the
// rows' outlines, the one place where coordinates leave as geometry (what
// datum they are written on is decided here). The outlines come on SK-42,
// the datum the sheets are defined on (fill_shape), and are written as
// they come: a GeoJSON feature per outline (a failed row: one without
// geometry), or a WKT line per row (a POLYGON, a MULTIPOLYGON, or empty).
//
// Where the outlines are written: the CRS by its EPSG code, and the move of
// a vertex from SK-42 into it (none for SK-42 itself). GeoJSON is always
// written on WGS 84 (RFC 7946), with the sheet's SK-42 bounds and the
// transformation used as properties; a WKT line starts with its CRS, as
// EWKT does: «SRID=4284;POLYGON (...)».
struct OutlineCrs {
  int epsg = 4284;
  std::function<std::array<double, 2>(double lon, double lat)> from_sk42;
  // The transformations the last moves used: «EPSG:5044».
  std::function<std::string()> operation;
};

class ShapeWriter {
 public:
  explicit ShapeWriter(Format format) : format_(format) {}
  void set_crs(OutlineCrs crs) { crs_ = std::move(crs); }
  void write(std::string& out, const Row& row, const std::vector<Column>& columns);
  // Ends the GeoJSON collection.
  void finish(std::string& out);

 private:
  void feature(std::string& out, const Row& row, const std::vector<Column>& columns, const Shape* s);
  // Whether the feature's keys are all different, so that it can be
  // written straight rather than through a document.
  bool plain_keys(const std::vector<Column>& columns, const Shape* s);
  void feature_document(std::string& out, const Row& row, const std::vector<Column>& columns, const Shape* s);
  // The outline on the output's CRS.
  const std::vector<std::array<double, 2>>& ring_of(const Shape& s);
  void append_ring(std::string& out, const Shape& s);
  Format format_;
  OutlineCrs crs_;
  std::vector<std::array<double, 2>> moved_;
  std::vector<std::string> operations_;  // the moves' transformations for one outline
  bool started_ = false;  // the GeoJSON collection opened
  bool first_feature_ = true;
  bool echo_checked_ = false;  // echo_repeats_ found for the columns
  bool echo_repeats_ = false;  // two echoed columns share a key
  std::string scratch_;
};

class Writer {
 public:
  // Writes to `out`, or keeps the text (see text()) when `out` is null.
  // `single` is a lone command-line query rather than a batch: the text
  // form then lays the one row out for reading, one field a line.
  Writer(Format format, std::vector<Column> columns, std::FILE* out, bool single);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void write(const Row& row);
  // The CRS of the drawn outlines (GeoJSON, WKT).
  void set_outline_crs(OutlineCrs crs) { shapes_.set_crs(std::move(crs)); }
  // Ends the output (the GeoJSON collection) and flushes it.
  void finish();
  // Hands the buffered text to the stream; throws WriteError when it fails.
  void flush();

  // Everything written so far when there is no stream.
  const std::string& text() const { return buf_; }

 private:
  void text_table();
  void csv_header();
  void text_row(const Row& row);
  void csv_row(const Row& row);
  void jsonl_row(const Row& row);

  Format format_;
  std::vector<Column> columns_;
  std::FILE* out_;
  bool single_;
  std::size_t shown_ = 0;  // columns that are not echoes
  std::size_t width_ = 0;  // the longest of their labels
  bool unique_keys_ = true;  // no column's key repeats another's
  std::vector<std::string> json_keys_;  // a JSON line's text before each value
  bool started_ = false;  // the CSV header written
  bool lists_only_ = true;  // every shown column a list (laid out side by side)
  std::vector<std::vector<std::string>> table_;  // the rows of one answer, for the text form
  ShapeWriter shapes_;
  std::string buf_;
};

// The output could not be written (disk full, a closed descriptor).
struct WriteError {
  int error;  // errno
};

}  // namespace nomen::cli
