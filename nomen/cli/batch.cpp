#include "batch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <nomen/sheets.h>

namespace nomen::cli {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view s) {
  auto b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

bool same_word(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The column a header names, by one of `words`.
std::size_t find_column(const std::vector<std::string>& header,
                        std::initializer_list<std::string_view> words) {
  for (std::size_t i = 0; i < header.size(); ++i)
    for (auto w : words)
      if (same_word(header[i], w)) return i;
  return std::string::npos;
}

std::string listed(const std::vector<std::string>& header) {
  std::string out;
  for (const auto& h : header) out += (out.empty() ? "«" : ", «") + h + "»";
  return out;
}

// The column the user asked for: a number from 1, or a header name.
std::size_t user_column(const std::string& wanted, const std::vector<std::string>& header) {
  if (all_digits(wanted)) {
    const std::size_t digits = wanted.find_first_not_of('0');
    if (digits == std::string::npos) throw sheets::Error("column numbers start at 1");
    if (wanted.size() - digits > 6) throw sheets::Error("column " + wanted + " is beyond any line's columns");
    return std::stoul(wanted) - 1;
  }
  if (header.empty()) throw sheets::Error("no header line to find the column «" + wanted + "» in");
  std::size_t i = find_column(header, {wanted});
  if (i == std::string::npos) throw sheets::Error("the header " + listed(header) + " has no column «" + wanted + "»");
  return i;
}

// The words of a header cell, lower-cased (Latin and Cyrillic letters),
// split at anything that is not a letter: «Lat_WGS84» -> lat, wgs; «Широта
// (град)» -> широта, град.
std::vector<std::string> words_of(std::string_view cell) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const auto c = static_cast<unsigned char>(cell[i]);
    const auto next = i + 1 < cell.size() ? static_cast<unsigned char>(cell[i + 1]) : 0;
    if (c >= 'A' && c <= 'Z') {
      words.back() += static_cast<char>(c - 'A' + 'a');
    } else if (c >= 'a' && c <= 'z') {
      words.back() += static_cast<char>(c);
    } else if (c == 0xD0 && next >= 0x90 && next <= 0xAF) {  // А..Я
      words.back() += next < 0xA0 ? "\xD0" : "\xD1";
      words.back() += static_cast<char>(next < 0xA0 ? next + 0x20 : next - 0x20);
      ++i;
    } else if ((c == 0xD0 && next >= 0xB0) || (c == 0xD1 && next >= 0x80 && next <= 0x8F)) {  // а..я
      words.back() += static_cast<char>(c);
      words.back() += static_cast<char>(next);
      ++i;
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

using Names = std::vector<std::string_view>;

bool names_one_of(std::string_view cell, const Names& names) {
  for (const std::string& w : words_of(cell))
    for (auto n : names)
      if (w == n) return true;
  return false;
}

// The column of one coordinate from the header's names: the cells that
// name it and not the other. Refuses none and more than one.
std::size_t header_column(const std::vector<std::string>& header, const Names& mine, const Names& other,
                          const std::string& what,
                          const std::string& option) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < header.size(); ++i)
    if (names_one_of(header[i], mine) && !names_one_of(header[i], other)) found.push_back(i);
  const std::string choose = ": choose it with " + option + " (a header name or a column number from 1)";
  if (found.empty()) throw sheets::Error("the header " + listed(header) + " names no " + what + " column" + choose);
  if (found.size() > 1) {
    throw sheets::Error("the header " + listed(header) + " names two " + what + " columns, «" + header[found[0]] +
                        "» and «" + header[found[1]] + "»" + choose);
  }
  return found[0];
}

// A header cell is anything but a number (a coordinate in any form the
// rows take).
bool is_number(std::string_view cell) {
  for (sheets::Axis axis : {sheets::Axis::kLongitude, sheets::Axis::kLatitude}) {
    try {
      sheets::parse_angle(cell, axis);
      return true;
    } catch (const sheets::Error&) {
    }
  }
  std::string_view t = trim(cell);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return !t.empty() && r.ptr == t.data() + t.size();
}


bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == ',' || c == ';' || c == '\t'; }

// The first non-blank at or after i.
std::size_t skip_blanks(std::string_view s, std::size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// A cell's one decimal comma as a point, when it then reads as a number
// («55,7558» -> «55.7558»); any other cell as it is.
std::string_view decimal_point(std::string_view cell, std::string& buf) {
  const auto comma = cell.find(',');
  if (comma == cell.npos || cell.find(',', comma + 1) != cell.npos || cell.find('.') != cell.npos) return cell;
  buf.assign(cell);
  buf[comma] = '.';
  return is_number(buf) ? std::string_view(buf) : cell;
}

// Splits a line into cells at `sep`: runs of blanks (and tabs) for ' ',
// else the character, with cells quoted as spreadsheets write them. The
// unquoted text of a quoted cell goes to `unquoted`, whose room must hold
// the line. False when the line ends inside a quoted cell.
bool split_cells(std::string_view s, char sep, std::vector<std::string_view>& cells, std::string& unquoted) {
  cells.clear();
  if (sep == ' ') {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (true) {
      while (p < end && (*p == ' ' || *p == '\t')) ++p;
      if (p == end) return true;
      const char* const b = p;
      while (p < end && *p != ' ' && *p != '\t') ++p;
      cells.emplace_back(b, static_cast<std::size_t>(p - b));
    }
  }
  std::size_t i = 0;
  while (true) {
    i = skip_blanks(s, i);
    if (i < s.size() && s[i] == '"') {
      std::size_t start = unquoted.size();
      bool closed = false;
      for (++i; i < s.size(); ++i) {
        if (s[i] == '"') {
          const std::size_t after = skip_blanks(s, i + 1);
          if (i + 1 < s.size() && s[i + 1] == '"') {
            unquoted += '"';
            ++i;
          } else if (after < s.size() && s[after] != sep) {
            // A quote that does not end the cell («"73°59'00"W"», the
            // seconds' mark not doubled) is the cell's own.
            unquoted += '"';
          } else {
            ++i;
            closed = true;
            break;
          }
        } else {
          unquoted += s[i];
        }
      }
      cells.push_back(std::string_view(unquoted).substr(start));
      if (!closed) return false;
      auto e = s.find(sep, i);
      if (e == s.npos) break;
      i = e + 1;
    } else {
      auto e = s.find(sep, i);
      cells.push_back(trim(s.substr(i, e == s.npos ? s.npos : e - i)));
      if (e == s.npos) break;
      i = e + 1;
    }
  }
  return true;
}

// What a line holds outside quoted cells, for choosing its separator.
struct Marks {
  bool tab = false, semicolon = false, comma = false;
  bool other_comma = false;  // a comma that is no decimal comma (not between digits)
  bool inner_blank = false;  // blanks between two parts of a cell
};

Marks marks_of(std::string_view s) {
  Marks m;
  bool cell_start = true;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (cell_start && c == ' ') {
      ++i;
      continue;
    }
    if (cell_start && c == '"') {
      // A quoted cell ends at a quote before a separator or the end.
      for (++i; i < s.size(); ++i) {
        if (s[i] != '"') continue;
        if (i + 1 < s.size() && s[i + 1] == '"') {
          ++i;
          continue;
        }
        const std::size_t after = skip_blanks(s, i + 1);
        if (after == s.size() || is_separator(s[after])) {
          i = after;
          break;
        }
      }
      cell_start = false;
      continue;
    }
    cell_start = is_separator(c);
    if (c == '\t') m.tab = true;
    if (c == ';') m.semicolon = true;
    if (c == ',') {
      m.comma = true;
      if (!(i > 0 && is_digit(s[i - 1]) && i + 1 < s.size() && is_digit(s[i + 1]))) m.other_comma = true;
    }
    if (c == ' ') {
      const std::size_t next = skip_blanks(s, i);
      if (next < s.size() && !is_separator(s[next]) && i > 0 && !is_separator(s[i - 1])) m.inner_blank = true;
      i = next;
      continue;
    }
    ++i;
  }
  return m;
}

// The separator of a line on its own: the first of tab, semicolon and
// comma it holds outside quotes, else blanks between its words; a comma
// for one cell, whose quotes are then undone.
char separator_of(std::string_view line) {
  const Marks m = marks_of(line);
  return m.tab ? '\t' : m.semicolon ? ';' : m.comma ? ',' : m.inner_blank ? ' ' : ',';
}

std::string separator_text(char sep) {
  switch (sep) {
    case '\t':
      return "tab";
    case ' ':
      return "blanks";
    default:
      return std::string("«") + sep + "»";
  }
}

std::string separator_option(char sep) {
  switch (sep) {
    case '\t':
      return "--separator tab";
    case ' ':
      return "--separator blank";
    default:
      return std::string("--separator '") + sep + "'";
  }
}

}  // namespace

char parse_separator(std::string_view text) {
  if (text == ";" || text == "," || text == "\t") return text[0];
  if (text == "tab" || text == "\\t") return '\t';
  if (text == "blank" || text == "blanks" || text == " ") return ' ';
  throw sheets::Error("«" + std::string(text) + "» is not a separator: ';', ',', tab or blank");
}

std::string RowReader::conventions() const {
  if (kind_ == RowKind::kName) {
    if (name_ == std::string::npos) return "";
    return " (separator " + separator_text(line_sep_) + ")";
  }
  const char sep = line_sep_;
  return " (separator " + separator_text(sep) + (sep == ',' ? ", decimal point)" : ", decimal point or comma)");
}

void RowReader::detect() {
  if (choice_.separator) {
    sep_ = choice_.separator;
    return;
  }
  const Marks m = marks_of(line_);
  char other = 0;  // a second reading's separator
  if (m.tab) {
    sep_ = '\t';
  } else if (m.semicolon) {
    sep_ = ';';
    if (m.other_comma) other = ',';
  } else if (m.comma) {
    sep_ = ',';
    if (!m.other_comma && m.inner_blank) other = ' ';
  } else if (m.inner_blank) {
    sep_ = ' ';
  } else {
    // One cell says nothing of the others' separator: each line is split
    // as it reads.
    sep_ = 0;
  }
  if (!other) return;
  auto reading = [&](char sep) {
    std::vector<std::string_view> cells;
    std::string unquoted;
    unquoted.reserve(line_.size());
    split_cells(line_, sep, cells, unquoted);
    std::string out;
    for (auto c : cells) out += (out.empty() ? "«" : ", «") + std::string(c) + "»";
    // Between blanks the commas are read as decimal commas.
    return "at " + separator_text(sep) + (sep == ' ' ? ", with decimal commas," : "") + " its cells are " + out;
  };
  ambiguity_ = "the first line reads two ways: split " + reading(sep_) + "; split " + reading(other) +
               ": choose with " + separator_option(sep_) + " or " + separator_option(other);
}

RowReader::RowReader(std::istream& in, RowKind kind, ColumnChoice columns)
    : in_(in), kind_(kind), choice_(std::move(columns)), block_(std::size_t{1} << 12, '\0') {
  // A column named by the user must be found before any output is made, so
  // the header is looked at now.
  if (!read_line()) {
    sep_ = choice_.separator;
    choose({});
    return;
  }
  detect();
  split();
  std::vector<std::string> header(cells_.begin(), cells_.end());
  bool is_header;
  if (too_long_) {
    is_header = false;
  } else if (kind_ == RowKind::kPoint) {
    std::string buf;
    is_header = !cells_.empty() && std::none_of(cells_.begin(), cells_.end(), [&](std::string_view c) {
      return is_number(c) || (line_sep_ != ',' && decimal_point(c, buf) != c);
    });
  } else {
    is_header = find_column(header, {"name", "sheet"}) != std::string::npos ||
                (!choice_.name.empty() && !all_digits(choice_.name) &&
                 find_column(header, {choice_.name}) != std::string::npos);
  }
  // A file of names is split only when it has columns.
  const bool split_used = kind_ == RowKind::kPoint || is_header || !choice_.name.empty();
  // A cell left open swallows the rest of the line; its cells say nothing.
  if (unclosed_ && split_used) throw sheets::Error("line 1: " + unclosed_text() + conventions());
  if (!ambiguity_.empty() && split_used) throw sheets::Error(ambiguity_);
  if (!is_header) header.clear();
  // The header's columns as split, said with what is wrong with them.
  try {
    if (choice_.lat_first && !header.empty()) {
      throw sheets::Error("--lat-first is for files without a header line: the header " + listed(header) +
                          " names the columns");
    }
    choose(header);
    choose_kept(header);
  } catch (const sheets::Error& e) {
    throw sheets::Error(e.what() + conventions());
  }
  if (!header.empty()) {
    header_ = true;
    width_ = header.size();
  }
  pending_ = !is_header;
}

void RowReader::choose_kept(const std::vector<std::string>& header) {
  if (!choice_.keep) return;
  if (kind_ == RowKind::kName && name_ == std::string::npos) {
    throw sheets::Error(
        "--keep: a file of names without a header line is read one name a line: give it a header line that names "
        "a «name» column, or choose the name's column with --name-column");
  }
  auto add = [&](std::size_t i) {
    keep_cols_.push_back(i);
    keep_keys_.push_back(i < header.size() && !header[i].empty() ? header[i] : "column_" + std::to_string(i + 1));
  };
  if (choice_.kept.empty()) {
    // Every column but those the point or the name is read from, which are
    // echoed already.
    const std::size_t n = header.empty() ? cells_.size() : header.size();
    for (std::size_t i = 0; i < n; ++i) {
      const bool read = kind_ == RowKind::kPoint ? (i == lon_ || i == lat_) : i == name_;
      if (!read) add(i);
    }
    if (header.empty()) width_ = n;
    return;
  }
  for (const std::string& k : choice_.kept) {
    if (!all_digits(k) && header.empty()) {
      throw sheets::Error("--keep " + k + ": the file has no header line to find «" + k +
                          "» in (its first line is data): keep cells by number (--keep 3), or every cell with "
                          "--keep alone");
    }
    try {
      add(user_column(k, header));
    } catch (const sheets::Error& e) {
      throw sheets::Error("--keep: " + std::string(e.what()));
    }
  }
}

void RowReader::choose(const std::vector<std::string>& header) {
  if (kind_ == RowKind::kPoint) {
    const bool grid = choice_.grid;
    const std::string first = grid ? "easting" : "longitude", second = grid ? "northing" : "latitude";
    // Geographic x and y are longitude and latitude; grid X and Y are the
    // northing and the easting, as the grid's own outputs name them.
    const Names lon_names = grid ? Names{"easting", "y"}
                                 : Names{"lon", "lng", "long", "longitude", "x", "\u0434\u043E\u043B\u0433\u043E\u0442\u0430"};
    const Names lat_names = grid ? Names{"northing", "x"}
                                 : Names{"lat", "latitude", "y", "\u0448\u0438\u0440\u043E\u0442\u0430"};
    if (header.empty() && choice_.lon.empty() && choice_.lat.empty()) {
      lon_ = choice_.lat_first ? 1 : 0;
      lat_ = choice_.lat_first ? 0 : 1;
      positional_ = true;
      return;
    }
    auto pick = [&](const std::string& chosen, const auto& mine, const auto& other, const std::string& what,
                    const std::string& option, std::size_t fallback) {
      if (!chosen.empty()) return user_column(chosen, header);
      if (header.empty()) return fallback;
      return header_column(header, mine, other, what, option);
    };
    lon_ = pick(choice_.lon, lon_names, lat_names, first, "--lon-column", 0);
    lat_ = pick(choice_.lat, lat_names, lon_names, second, "--lat-column", 1);
    if (lon_ == lat_) {
      throw sheets::Error("the " + first + " and the " + second + " are both column " + std::to_string(lon_ + 1) +
                          ": choose them with --lon-column and --lat-column");
    }
  } else if (!choice_.name.empty()) {
    name_ = user_column(choice_.name, header);
  } else if (!header.empty()) {
    name_ = find_column(header, {"name", "sheet"});
  }
}

bool RowReader::read_line() {
  too_long_ = false;
  try {
    if (after_cr_) {
      // The LF of a CR LF is looked for only now, so that a line ended by a
      // lone CR is answered without waiting for the next byte.
      after_cr_ = false;
      if (pos_ == end_ && !fill()) {
        in_.setstate(std::ios::eofbit);
        return false;
      }
      if (block_[pos_] == '\n') {
        ++pos_;
        ++bytes_;
      }
    }
    if (pos_ == end_ && !fill()) {
      in_.setstate(std::ios::eofbit);
      return false;
    }
    std::size_t end;
    for (std::size_t from = pos_; (end = line_end(from)) == end_;) {
      // No line end in the block yet. Of a line beyond the limit only the
      // count is kept.
      if (end_ - pos_ > kMaxLineBytes) {
        too_long_ = true;
        bytes_ += end_ - pos_;
        pos_ = end_;
      }
      const std::size_t seen = end_ - pos_;
      if (!fill()) {
        end = end_;  // the last line, without a line end
        break;
      }
      from = pos_ + seen;
    }
    const std::size_t size = end - pos_;
    too_long_ = too_long_ || size > kMaxLineBytes;
    line_ = too_long_ ? std::string_view() : std::string_view(block_.data() + pos_, size);
    bytes_ += size;
    pos_ = end;
    if (end < end_) {
      after_cr_ = block_[end] == '\r';
      ++pos_;
      ++bytes_;
    }
  } catch (const std::exception&) {
    // The stream buffer throws on a failed read; the caller reports it.
    in_.setstate(std::ios::badbit);
    return false;
  }
  ++number_;
  if (number_ == 1 && line_.starts_with("\xEF\xBB\xBF")) line_.remove_prefix(3);
  return true;
}

bool RowReader::fill() {
  // Blocks of up to 256 KiB; the block grows only while a line is longer
  // than that, up to the longest line kept.
  constexpr std::size_t kBlock = std::size_t{1} << 18;
  if (pos_ > 0) {
    std::memmove(block_.data(), block_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (block_.size() - end_ < kBlock / 2) block_.resize(end_ + kBlock);
  cr_known_ = false;
  using Traits = std::char_traits<char>;
  std::streambuf& in = *in_.rdbuf();
  // Only what the stream has at hand is taken, so that no read waits for
  // more than one byte.
  std::streamsize n = in.in_avail();
  if (n <= 0) {
    if (Traits::eq_int_type(in.sgetc(), Traits::eof())) return false;
    n = std::max<std::streamsize>(in.in_avail(), 1);
  }
  n = std::min(n, static_cast<std::streamsize>(block_.size() - end_));
  const std::streamsize got = in.sgetn(block_.data() + end_, n);
  end_ += static_cast<std::size_t>(std::max<std::streamsize>(got, 0));
  return got > 0;
}

std::size_t RowReader::line_end(std::size_t from) const {
  const char* b = block_.data();
  if (!cr_known_ || (cr_ != std::string::npos && cr_ < from)) {
    const void* cr = std::memchr(b + from, '\r', end_ - from);
    cr_ = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - b) : std::string::npos;
    cr_known_ = true;
  }
  const std::size_t stop = std::min(cr_, end_);
  const void* lf = std::memchr(b + from, '\n', stop - from);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - b) : stop;
}

void RowReader::split() {
  unquoted_.clear();
  unquoted_.reserve(line_.size());  // views into it must not move
  line_sep_ = sep_ ? sep_ : separator_of(line_);
  unclosed_ = !split_cells(line_, line_sep_, cells_, unquoted_);
}

std::string RowReader::unclosed_text() const {
  return "a quote is not closed: the line ends inside the cell «\"" + std::string(cells_.back()) + "»";
}

std::string_view RowReader::cell(std::size_t i) const {
  return i < cells_.size() ? cells_[i] : std::string_view{};
}

bool RowReader::next(InputRow& row) {
  if (pending_) {
    pending_ = false;
  } else {
    if (!read_line()) return false;
    if (kind_ == RowKind::kPoint || name_ != std::string::npos) {
      split();
    } else {
      cells_.clear();
    }
  }
  row.line = number_;
  row.error.clear();
  row.lon = row.lat = row.name = row.lon_cell = row.lat_cell = {};
  row.kept.assign(keep_cols_.size(), {});
  if (too_long_) {
    row.error = "the line is longer than 1 MiB (1,048,576 bytes)";
    return true;
  }
  if (unclosed_ && (kind_ == RowKind::kPoint || name_ != std::string::npos)) {
    row.error = unclosed_text();
    return true;
  }
  for (std::size_t k = 0; k < keep_cols_.size(); ++k) row.kept[k] = cell(keep_cols_[k]);
  if (kind_ == RowKind::kName && header_ && width_ == 1 && cells_.size() > 1) {
    // Under a header of one column a line is one name, commas and all
    // (P-47,48).
    row.name = trim(line_);
    if (row.name.empty()) row.error = "no name";
    return true;
  }
  if (kind_ == RowKind::kName) {
    row.name = name_ == std::string::npos ? trim(line_) : cell(name_);
  } else {
    row.lon_cell = cell(lon_);
    row.lat_cell = cell(lat_);
    row.lon = line_sep_ == ',' ? row.lon_cell : decimal_point(row.lon_cell, lon_buf_);
    row.lat = line_sep_ == ',' ? row.lat_cell : decimal_point(row.lat_cell, lat_buf_);
  }
  if (width_ && cells_.size() > width_) {
    // A filled cell beyond the header's columns would be lost.
    const auto filled = std::find_if(cells_.begin() + static_cast<std::ptrdiff_t>(width_), cells_.end(),
                                     [](std::string_view c) { return !c.empty(); });
    if (filled != cells_.end()) {
      row.error = std::to_string(cells_.size()) + " cells where the " +
                  (header_ ? "header has " : "first line has ") + std::to_string(width_) + ": a cell would be lost";
      return true;
    }
  }
  if (kind_ == RowKind::kName) {
    if (row.name.empty()) row.error = "no name";
    return true;
  }
  // Only a failing row builds a message: no string is made for the others.
  const char* first = choice_.grid ? "an easting and a northing" : "a longitude and a latitude";
  if (positional_ && !choice_.keep && cells_.size() > 2) {
    row.error = std::to_string(cells_.size()) + " cells where a point has two (" + first +
                "): choose them with --lon-column and --lat-column";
    // 37,5,55,5 may also be two numbers written with decimal commas, which
    // no choice of columns reads: say so.
    const auto digits = [](std::string_view c, bool sign) {
      if (sign && !c.empty() && (c.front() == '-' || c.front() == '+')) c.remove_prefix(1);
      return !c.empty() && std::all_of(c.begin(), c.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    if (line_sep_ == ',' && cells_.size() == 4 && digits(cells_[0], true) && digits(cells_[1], false) &&
        digits(cells_[2], true) && digits(cells_[3], false)) {
      row.error += "; if they are two numbers with decimal commas («" + std::string(cells_[0]) + "," +
                   std::string(cells_[1]) + "» and «" + std::string(cells_[2]) + "," + std::string(cells_[3]) +
                   "»), the comma cannot also part the cells: part them with «;», a tab or blanks";
    }
  } else if (row.lon.empty() && row.lat.empty())
    row.error = "no point";
  else if (row.lon.empty())
    row.error = "no longitude (column " + std::to_string(lon_ + 1) + ")";
  else if (row.lat.empty())
    row.error = "no latitude (column " + std::to_string(lat_ + 1) + ")";
  return true;
}

bool RowReader::would_wait() const {
  // A whole line in the block is read without waiting.
  std::size_t from = pos_;
  if (after_cr_ && from < end_ && block_[from] == '\n') ++from;
  if (line_end(from) < end_) return false;
  return in_.rdbuf()->in_avail() <= 0;
}

}  // namespace nomen::cli
