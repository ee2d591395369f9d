#include "output.h"

#include <stdio.h>

#include <cerrno>
#include <algorithm>
#include <bit>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "interrupt.h"
#include "json_text.h"

namespace nomen::cli {

namespace {

using Json = nlohmann::ordered_json;

// Buffered text is handed to the stream in pieces of about this size.
constexpr std::size_t kFlushAt = 1 << 16;

bool is_pair(Kind k) { return k == Kind::kNumberPair || k == Kind::kTextPair; }
bool is_list(Kind k) { return k == Kind::kTextList || is_pair(k); }

void append_joined(std::string& out, const Value& v, Kind kind, std::string_view text_sep) {
  if (!is_list(kind)) {
    out += v.text;
    return;
  }
  std::string_view sep = is_pair(kind) ? " " : text_sep;
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    if (i) out += sep;
    out += v.items[i];
  }
}

// Whether the 8 bytes hold one equal to c.
bool has_byte(std::uint64_t word, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ((x - kOnes) & ~x & kHighs) != 0;
}

// A cell is quoted when it holds a comma, a quote or a line end, or starts
// or ends with a blank; looked for eight bytes at a time.
bool needs_quotes(std::string_view cell) {
  if (cell.empty()) return false;
  if (cell.front() == ' ' || cell.back() == ' ') return true;
  const char* p = cell.data();
  std::size_t n = cell.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (has_byte(w, ',') || has_byte(w, '"') || has_byte(w, '\r') || has_byte(w, '\n')) return true;
  }
  for (; n > 0; ++p, --n) {
    if (*p == ',' || *p == '"' || *p == '\r' || *p == '\n') return true;
  }
  return false;
}

// What a cell copied into the output holds: 1 for a comma, CR or LF, 2 for
// a quote. Read eight bytes at a time, up to seven past its end, which are
// the zeros of the room made for the row.
unsigned csv_marks(const char* p, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  // The high bit of each byte that is zero, and maybe of a byte above one.
  const auto zeros = [](std::uint64_t x) { return (x - kOnes) & ~x; };
  std::uint64_t breaks = 0, quotes = 0;
  for (std::size_t k = 0; k < n; k += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + k, 8);
    breaks |= zeros(w ^ (kOnes * ',')) | zeros(w ^ (kOnes * '\r')) | zeros(w ^ (kOnes * '\n'));
    quotes |= zeros(w ^ (kOnes * '"'));
  }
  return static_cast<unsigned>((breaks & kHighs) != 0) | static_cast<unsigned>((quotes & kHighs) != 0) << 1;
}

void append_csv_cell(std::string& out, std::string_view cell) {
  if (!needs_quotes(cell)) {
    out += cell;
    return;
  }
  out += '"';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A decimal text as a JSON number: whole numbers stay whole («36», not
// «36.0»).
Json json_number(const std::string& text) {
  std::int64_t whole = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), whole);
  if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return Json(whole);
  return Json(std::strtod(text.c_str(), nullptr));
}

Json json_value(const Value& v, Kind kind) {
  switch (kind) {
    case Kind::kText:
      return Json(v.text);
    case Kind::kNumber:
      return json_number(v.text);
    case Kind::kTextList:
    case Kind::kTextPair:
      return Json(v.items);
    case Kind::kNumberPair: {
      Json a = Json::array();
      for (const auto& item : v.items) a.push_back(json_number(item));
      return a;
    }
  }
  return Json();
}

// The width of a text on a terminal, for the columns of the text form:
// its characters, not its bytes (UTF-8; names and labels are narrow).
std::size_t shown_width(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A value of a column as JSON, as json_value() dumps it.
void append_json_value(std::string& out, const Value& v, Kind kind) {
  switch (kind) {
    case Kind::kText:
      append_json_string(out, v.text);
      return;
    case Kind::kNumber:
      append_json_number(out, v.text);
      return;
    case Kind::kTextList:
    case Kind::kTextPair:
    case Kind::kNumberPair:
      out += '[';
      for (std::size_t k = 0; k < v.items.size(); ++k) {
        if (k) out += ',';
        kind == Kind::kNumberPair ? append_json_number(out, v.items[k]) : append_json_string(out, v.items[k]);
      }
      out += ']';
      return;
  }
}

// A GeoJSON coordinate: degrees to 1e-9 (0.1 mm on the ground), the
// precision the datums' own accuracy leaves meaningful.
constexpr int kCoordinateDecimals = 9;

// The coordinate as that JSON number, for the document.
Json rounded(double degrees) {
  std::string text;
  append_json_rounded(text, degrees, kCoordinateDecimals);
  return Json::parse(text);
}

void append_double(std::string& out, double d) {
  char tmp[32];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, d);
  out.append(tmp, r.ptr);
}

}  // namespace

std::span<const std::string_view> geojson_fields() {
  static constexpr std::string_view kFields[] = {"name",  "name_lat", "scale",      "west",      "south", "east",
                                                 "north", "bounds_crs", "operation", "direction", "line"};
  return kFields;
}

const std::vector<std::array<double, 2>>& ShapeWriter::ring_of(const Shape& s) {
  operations_.clear();
  if (!crs_.from_sk42) return s.ring;
  moved_.clear();
  // A closed ring ends where it starts: its last vertex is moved once.
  const std::size_t n = s.ring.size();
  const bool closed = n > 1 && s.ring.front() == s.ring.back();
  for (std::size_t i = 0; i + closed < n; ++i) {
    moved_.push_back(crs_.from_sk42(s.ring[i][0], s.ring[i][1]));
    // Each vertex is moved by the operation whose area holds it: an
    // outline across the edge of one area names both.
    if (crs_.operation) {
      std::string op = crs_.operation();
      if (!op.empty() && std::find(operations_.begin(), operations_.end(), op) == operations_.end()) {
        operations_.push_back(std::move(op));
      }
    }
  }
  if (closed) moved_.push_back(moved_.front());
  return moved_;
}

void ShapeWriter::append_ring(std::string& out, const Shape& s) {
  const auto& ring = ring_of(s);
  out += '(';
  for (std::size_t i = 0; i < ring.size(); ++i) {
    if (i) out += ", ";
    append_double(out, ring[i][0]);
    out += ' ';
    append_double(out, ring[i][1]);
  }
  out += ')';
}

void Row::reset(std::size_t columns) {
  values.resize(columns);
  for (auto& v : values) {
    v.text.clear();
    v.items.clear();
  }
  shape_count = 0;
  failed = false;
  more = false;
}

Shape& Row::add_shape() {
  if (shape_count == shapes.size()) shapes.emplace_back();
  Shape& s = shapes[shape_count++];
  s.ring.clear();
  s.properties.clear();
  s.numbers.clear();
  s.point = false;
  return s;
}

Writer::Writer(Format format, std::vector<Column> columns, std::FILE* out, bool single)
    : format_(format), columns_(std::move(columns)), out_(out), single_(single), shapes_(format) {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) unique_keys_ &= columns_[i].key != columns_[j].key;
  }
  for (const auto& c : columns_) {
    if (c.echo) continue;
    if (!c.note) ++shown_;
    width_ = std::max(width_, c.label.size());
    lists_only_ = lists_only_ && (c.note || c.kind == Kind::kTextList);
  }
  lists_only_ = lists_only_ && shown_ > 1;
}

void Writer::write(const Row& row) {
  switch (format_) {
    case Format::kText:
      text_row(row);
      break;
    case Format::kCsv:
      csv_row(row);
      break;
    case Format::kJsonl:
      jsonl_row(row);
      break;
    case Format::kGeojson:
    case Format::kWkt:
      shapes_.write(buf_, row, columns_);
      break;
  }
  if (buf_.size() >= kFlushAt) flush();
}

void Writer::text_row(const Row& row) {
  if (row.failed) {
    buf_ += '\n';
    return;
  }
  if (single_ && (row.more || row.part > 0)) {
    // An answer in several rows (the corners of a sheet): a table under a
    // line of labels, laid out when its last row has come.
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].echo) continue;
      cells.emplace_back();
      append_joined(cells.back(), row.values[i], columns_[i].kind, "; ");
    }
    table_.push_back(std::move(cells));
    if (!row.more) text_table();
    return;
  }
  if (single_ && shown_ == 1) {
    // The one answer alone, a list one item a line.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].echo || columns_[i].note) continue;
      append_joined(buf_, row.values[i], columns_[i].kind, "\n");
      buf_ += '\n';
    }
    return;
  }
  if (single_ && lists_only_) {
    // Lists side by side (the neighbours and their directions): one item of
    // each a line, in columns.
    std::size_t n = 0, width = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].echo || columns_[i].note) continue;
      n = std::max(n, row.values[i].items.size());
      for (const auto& item : row.values[i].items) width = std::max(width, shown_width(item));
    }
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t pad = 0;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].echo || columns_[i].note) continue;
        const auto& items = row.values[i].items;
        const std::string_view item = k < items.size() ? std::string_view(items[k]) : std::string_view();
        buf_.append(pad, ' ');
        buf_ += item;
        pad = width - shown_width(item) + 2;
      }
      buf_ += '\n';
    }
    return;
  }
  if (single_) {
    // A field without a value (a scale with no sheet at the point) is left
    // out.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      const Value& v = row.values[i];
      if (c.echo || (v.text.empty() && v.items.empty())) continue;
      buf_ += c.label;
      buf_.append(width_ - c.label.size() + 2, ' ');
      append_joined(buf_, v, c.kind, "; ");
      buf_ += '\n';
    }
    return;
  }
  bool first = true;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].echo || columns_[i].note) continue;
    if (!first) buf_ += '\t';
    first = false;
    append_joined(buf_, row.values[i], columns_[i].kind, "; ");
  }
  buf_ += '\n';
}

void Writer::text_table() {
  std::vector<std::string> labels;
  for (const auto& c : columns_)
    if (!c.echo) labels.push_back(c.label);
  std::vector<std::size_t> width(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) width[i] = shown_width(labels[i]);
  for (const auto& cells : table_)
    for (std::size_t i = 0; i < cells.size(); ++i) width[i] = std::max(width[i], shown_width(cells[i]));
  auto line = [&](const std::vector<std::string>& cells) {
    std::size_t pad = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      buf_.append(pad, ' ');
      buf_ += cells[i];
      pad = width[i] - shown_width(cells[i]) + 2;
    }
    buf_ += '\n';
  };
  line(labels);
  for (const auto& cells : table_) line(cells);
  table_.clear();
}

void Writer::csv_header() {
  started_ = true;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i) buf_ += ',';
    append_csv_cell(buf_, columns_[i].key);
  }
  buf_ += '\n';
}

void Writer::csv_row(const Row& row) {
  if (!started_) csv_header();
  // A row of single texts is copied in one pass into room made for it at
  // once, each byte looked at as it is copied, and a cell that needs quotes
  // quoted where it stands (combined names hold commas); a cell with a
  // quote of its own sends the row to the general path below. A list of
  // none or one item is such a text too (the datum check's column is
  // mostly empty).
  bool single = !row.failed;
  if (single) {
    // A comma or the line end and room for two quotes a cell, and the
    // eight bytes csv_marks may read past the last.
    std::size_t size = 3 * columns_.size() + 8;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Value& v = row.values[i];
      if (!is_list(columns_[i].kind)) {
        size += v.text.size();
      } else if (v.items.size() <= 1) {
        size += v.items.empty() ? 0 : v.items.front().size();
      } else {
        single = false;
        break;
      }
    }
    if (single) {
      const std::size_t at = buf_.size();
      buf_.resize(at + size);
      char* const start = buf_.data() + at;
      char* p = start;
      bool general = false;
      for (std::size_t i = 0; i < columns_.size() && !general; ++i) {
        const Value& v = row.values[i];
        const std::string_view text = !is_list(columns_[i].kind) ? std::string_view(v.text)
                                      : v.items.empty()          ? std::string_view()
                                                                 : std::string_view(v.items.front());
        if (columns_[i].kind == Kind::kNumber) {
          std::memcpy(p, text.data(), text.size());
          p += text.size();
        } else if (!text.empty()) {
          char* const cell = p;
          std::memcpy(cell, text.data(), text.size());
          p += text.size();
          const unsigned marks = csv_marks(cell, text.size());
          const bool quote = (marks & 1) || text.front() == ' ' || text.back() == ' ', quotes = marks & 2;
          if (quotes) {
            general = true;  // its quotes are doubled there
          } else if (quote) {
            std::memmove(cell + 1, cell, text.size());
            *cell = '"';
            p = cell + text.size() + 1;
            *p++ = '"';
          }
        }
        *p++ = ',';
      }
      if (!general) {
        p[-1] = '\n';
        buf_.resize(at + static_cast<std::size_t>(p - start));
        return;
      }
      buf_.resize(at);
    }
  }
  std::string cell;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i) buf_ += ',';
    if (row.failed && !columns_[i].echo) continue;
    const Value& v = row.values[i];
    if (is_list(columns_[i].kind)) {
      cell.clear();
      append_joined(cell, v, columns_[i].kind, ";");
      append_csv_cell(buf_, cell);
    } else if (single && columns_[i].kind == Kind::kNumber) {
      buf_ += v.text;  // as the pass above copies it
    } else {
      append_csv_cell(buf_, v.text);
    }
  }
  buf_ += '\n';
}

void Writer::jsonl_row(const Row& row) {
  if (unique_keys_) {
    // Written straight: the same bytes as the document below.
    if (json_keys_.empty()) {
      // Each column's «,"key":» (the first one's «{"key":»), made once.
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        std::string& k = json_keys_.emplace_back(i ? "," : "{");
        append_json_string(k, columns_[i].key);
        k += ':';
      }
    }
    if (columns_.empty()) buf_ += '{';
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      buf_ += json_keys_[i];
      if (row.failed && !c.echo) {
        buf_ += "null";
        continue;
      }
      append_json_value(buf_, row.values[i], c.kind);
    }
    buf_ += "}\n";
    return;
  }
  // A key given twice (a scale asked for twice) keeps its first place and
  // its last value, as the document has it.
  Json obj = Json::object();
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    obj[c.key] = row.failed && !c.echo ? Json() : json_value(row.values[i], c.kind);
  }
  buf_ += obj.dump(-1, ' ', false, Json::error_handler_t::replace);
  buf_ += '\n';
}

void ShapeWriter::write(std::string& out, const Row& row, const std::vector<Column>& columns) {
  const std::size_t n = row.failed ? 0 : row.shape_count;
  if (format_ == Format::kGeojson) {
    if (!started_) {
      started_ = true;
      out += "{\"type\":\"FeatureCollection\",\"features\":[\n";
    }
    // A failed row stays in place as a feature without geometry.
    if (row.failed) feature(out, row, columns, nullptr);
    for (std::size_t i = 0; i < n; ++i) feature(out, row, columns, &row.shapes[i]);
    return;
  }
  if (n > 0) out += "SRID=" + std::to_string(crs_.epsg) + ";";
  if (n == 1 && row.shapes[0].point) {
    const auto& at = ring_of(row.shapes[0]).at(0);
    out += "POINT (";
    append_double(out, at[0]);
    out += ' ';
    append_double(out, at[1]);
    out += ')';
  } else if (n == 1) {
    out += "POLYGON (";
    append_ring(out, row.shapes[0]);
    out += ')';
  } else if (n > 1) {
    out += "MULTIPOLYGON (";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ", ";
      out += '(';
      append_ring(out, row.shapes[i]);
      out += ')';
    }
    out += ')';
  }
  out += '\n';
}

namespace {

// The properties a sheet's feature always has, besides its own further
// ones (Shape::properties) and the input's echoed columns.
constexpr std::array<std::string_view, 9> kSheetKeys = {"name", "name_lat",   "scale",    "west", "south",
                                                        "east", "north",      "bounds_crs", "operation"};

bool is_sheet_key(std::string_view key, const Shape& s) {
  if (std::find(kSheetKeys.begin(), kSheetKeys.end(), key) != kSheetKeys.end()) return true;
  for (const auto& p : s.properties) {
    if (p.first == key) return true;
  }
  for (const auto& p : s.numbers) {
    if (p.first == key) return true;
  }
  return false;
}

// A GeoJSON coordinate as the document writes the number it is rounded to:
// the rounded text itself when that is how the shortest double reads
// (a whole number, or at least 1e-3 with at most 12 digits), else that
// double in the document's form (1e-09).
void append_coordinate(std::string& out, double degrees, std::string& scratch) {
  scratch.clear();
  append_json_rounded(scratch, degrees, kCoordinateDecimals);
  if (scratch.find('.') == std::string::npos || std::abs(degrees) >= 1e-3) {
    out += scratch;
  } else {
    append_json_number(out, scratch);
  }
}

}  // namespace

bool ShapeWriter::plain_keys(const std::vector<Column>& columns, const Shape* s) {
  if (!echo_checked_) {
    // Whether two echoed columns share a key (the same column given twice).
    echo_checked_ = true;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        echo_repeats_ |= columns[i].echo && columns[j].echo && columns[i].key == columns[j].key;
      }
    }
  }
  if (echo_repeats_) return false;
  if (!s) return true;
  const auto& props = s->properties;
  for (std::size_t i = 0; i < props.size(); ++i) {
    if (std::find(kSheetKeys.begin(), kSheetKeys.end(), props[i].first) != kSheetKeys.end()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (props[i].first == props[j].first) return false;
    }
  }
  const auto& numbers = s->numbers;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (std::find(kSheetKeys.begin(), kSheetKeys.end(), numbers[i].first) != kSheetKeys.end()) return false;
    for (const auto& p : props) {
      if (numbers[i].first == p.first) return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (numbers[i].first == numbers[j].first) return false;
    }
  }
  return true;
}

void ShapeWriter::feature(std::string& out, const Row& row, const std::vector<Column>& columns, const Shape* s) {
  if (!first_feature_) out += ",\n";
  first_feature_ = false;
  if (!plain_keys(columns, s)) {
    feature_document(out, row, columns, s);
    return;
  }
  // Written straight, in the document's order and bytes (see
  // feature_document): the sheet's name, Latin name and scale first, as a
  // GIS lists them, then its bounds and further properties, the CRS of the
  // bounds and the transformation, then the input's columns.
  out += "{\"type\":\"Feature\",\"properties\":{";
  bool first = true;
  // A key as JSON text with its colon: the sheet's own are plain words.
  auto key = [&](std::string_view k) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += k;
    out += "\":";
  };
  const std::vector<std::array<double, 2>>* ring = nullptr;
  if (s) {
    key("name");
    append_json_string(out, s->name);
    key("name_lat");
    append_json_string(out, s->name_lat);
    key("scale");
    char buf[16];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, s->scale).ptr);
    key("west");
    append_json_double(out, s->west);
    key("south");
    append_json_double(out, s->south);
    key("east");
    append_json_double(out, s->east);
    key("north");
    append_json_double(out, s->north);
    for (const auto& [k, text] : s->properties) {
      if (!first) out += ',';
      append_json_string(out, k);
      out += ':';
      append_json_string(out, text);
    }
    for (const auto& [k, n] : s->numbers) {
      out += ',';
      append_json_string(out, k);
      out += ':';
      out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
    }
    // The outline first: moving it names the transformations.
    ring = &ring_of(*s);
    // The bounds are the sheet's own, on SK-42; the outline is on WGS 84,
    // moved there by the transformations named.
    key("bounds_crs");
    out += "\"SK-42 (EPSG:4284)\"";
    key("operation");
    scratch_.clear();
    for (const auto& op : operations_) scratch_ += (scratch_.empty() ? "" : ", ") + op;
    append_json_string(out, scratch_);
  }
  // In a batch, the number of the input line, failed rows included.
  if (row.line > 0) {
    key("line");
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, row.line).ptr);
  }
  // The input's columns after the sheet's own; one keyed like a sheet
  // attribute (an input column "name") does not hide the sheet's value.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i].echo || (s && is_sheet_key(columns[i].key, *s)) || (row.line > 0 && columns[i].key == "line")) {
      continue;
    }
    if (!first) out += ',';
    first = false;
    append_json_string(out, columns[i].key);
    out += ':';
    append_json_value(out, row.values[i], columns[i].kind);
  }
  out += "},\"geometry\":";
  if (!s) {
    out += "null}";
    return;
  }
  auto vertex = [&](const std::array<double, 2>& p) {
    out += '[';
    append_coordinate(out, p[0], scratch_);
    out += ',';
    append_coordinate(out, p[1], scratch_);
    out += ']';
  };
  if (s->point) {
    out += "{\"type\":\"Point\",\"coordinates\":";
    vertex(ring->at(0));
    out += "}}";
    return;
  }
  out += "{\"type\":\"Polygon\",\"coordinates\":[[";
  for (std::size_t i = 0; i < ring->size(); ++i) {
    if (i) out += ',';
    vertex((*ring)[i]);
  }
  out += "]]}}";
}

// The feature as a document: where keys meet (a further property keyed
// like one of the sheet's, or an input column given twice), a key keeps
// its first place and its last value, except that an input column does not
// replace a sheet's value.
void ShapeWriter::feature_document(std::string& out, const Row& row, const std::vector<Column>& columns,
                                   const Shape* s) {
  Json props = Json::object();
  Json geometry;
  if (s) {
    props["name"] = s->name;
    props["name_lat"] = s->name_lat;
    props["scale"] = s->scale;
    props["west"] = s->west;
    props["south"] = s->south;
    props["east"] = s->east;
    props["north"] = s->north;
    for (const auto& [key, text] : s->properties) props[key] = text;
    for (const auto& [key, n] : s->numbers) props[key] = n;
    Json ring = Json::array();
    for (const auto& p : ring_of(*s)) ring.push_back(Json::array({rounded(p[0]), rounded(p[1])}));
    props["bounds_crs"] = "SK-42 (EPSG:4284)";
    std::string ops;
    for (const auto& op : operations_) ops += (ops.empty() ? "" : ", ") + op;
    props["operation"] = ops;
    if (s->point) {
      geometry = {{"type", "Point"}, {"coordinates", ring.at(0)}};
    } else {
      geometry = {{"type", "Polygon"}, {"coordinates", Json::array({std::move(ring)})}};
    }
  }
  if (row.line > 0) props["line"] = row.line;
  // The input's columns after the sheet's own; one keyed like a sheet
  // attribute (an input column "name") does not hide the sheet's value
  // (the command line gives such a column another key).
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i].echo || (s && props.contains(columns[i].key))) continue;
    props[columns[i].key] = json_value(row.values[i], columns[i].kind);
  }
  Json f = {{"type", "Feature"}, {"properties", std::move(props)}, {"geometry", std::move(geometry)}};
  out += f.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void ShapeWriter::finish(std::string& out) {
  if (format_ != Format::kGeojson) return;
  if (!started_) out += "{\"type\":\"FeatureCollection\",\"features\":[\n";
  out += first_feature_ ? "]}\n" : "\n]}\n";
  started_ = true;
}

void Writer::finish() {
  if (format_ == Format::kCsv && !started_) csv_header();
  shapes_.finish(buf_);
  flush();
  if (out_ && std::fflush(out_) != 0) throw WriteError{errno};
}

void Writer::flush() {
  if (!out_ || buf_.empty()) return;
  // Straight to the descriptor, in whole lines (stdio would hand them over
  // in blocks of its own size, cut anywhere when a signal ends the run).
  if (const int fd = ::fileno(out_); fd >= 0) {
    if (std::fflush(out_) != 0 || !write_lines(fd, buf_)) throw WriteError{errno};
  } else if (std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size()) {
    throw WriteError{errno};
  }
  buf_.clear();
}

}  // namespace nomen::cli
