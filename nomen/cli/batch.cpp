#include "batch.h"

#include <algorithm>
#include <charconv>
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
  if (i == std::string::npos) throw sheets::Error("the header has no column «" + wanted + "»");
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

std::string listed(const std::vector<std::string>& header) {
  std::string out;
  for (const auto& h : header) out += (out.empty() ? "«" : ", «") + h + "»";
  return out;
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

}  // namespace

RowReader::RowReader(std::istream& in, RowKind kind, ColumnChoice columns)
    : in_(in), kind_(kind), choice_(std::move(columns)) {
  // A column named by the user must be found before any output is made, so
  // the header is looked at now.
  if (!read_line()) {
    choose({});
    return;
  }
  split();
  std::vector<std::string> header(cells_.begin(), cells_.end());
  bool is_header;
  if (too_long_) {
    is_header = false;
  } else if (kind_ == RowKind::kPoint) {
    is_header = !cells_.empty() && std::none_of(cells_.begin(), cells_.end(), is_number);
  } else {
    is_header = find_column(header, {"name", "sheet"}) != std::string::npos ||
                (!choice_.name.empty() && !all_digits(choice_.name) &&
                 find_column(header, {choice_.name}) != std::string::npos);
  }
  if (!is_header) header.clear();
  choose(header);
  pending_ = !is_header;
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
      lon_ = 0;
      lat_ = 1;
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
  using Traits = std::char_traits<char>;
  std::streambuf& in = *in_.rdbuf();
  line_.clear();
  too_long_ = false;
  try {
    int c = in.sbumpc();
    // The LF of a CR LF is looked for only now, so that a line ended by a
    // lone CR is answered without waiting for the next byte.
    if (after_cr_ && c == '\n') {
      ++bytes_;
      c = in.sbumpc();
    }
    after_cr_ = false;
    if (c == Traits::eof()) {
      in_.setstate(std::ios::eofbit);
      return false;
    }
    for (; c != Traits::eof(); c = in.sbumpc()) {
      ++bytes_;
      if (c == '\n') break;
      if (c == '\r') {
        after_cr_ = true;
        break;
      }
      if (line_.size() < kMaxLineBytes)
        line_ += Traits::to_char_type(c);
      else
        too_long_ = true;
    }
  } catch (const std::exception&) {
    // The stream buffer throws on a failed read; the caller reports it.
    in_.setstate(std::ios::badbit);
    return false;
  }
  ++number_;
  if (too_long_) line_.clear();
  if (number_ == 1 && line_.starts_with("\xEF\xBB\xBF")) line_.erase(0, 3);
  return true;
}

void RowReader::split() {
  cells_.clear();
  unquoted_.clear();
  unquoted_.reserve(line_.size());  // views into it must not move
  std::string_view s = line_;
  if (s.find('\t') != std::string_view::npos) {
    for (std::size_t b = 0;;) {
      auto e = s.find('\t', b);
      cells_.push_back(trim(s.substr(b, e == s.npos ? s.npos : e - b)));
      if (e == s.npos) break;
      b = e + 1;
    }
  } else if (s.find(',') != std::string_view::npos) {
    std::size_t i = 0;
    while (true) {
      while (i < s.size() && s[i] == ' ') ++i;
      if (i < s.size() && s[i] == '"') {
        std::size_t start = unquoted_.size();
        for (++i; i < s.size(); ++i) {
          if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
              unquoted_ += '"';
              ++i;
            } else if (s.find_first_not_of(' ', i + 1) != s.npos && s[s.find_first_not_of(' ', i + 1)] != ',') {
              // A quote that does not end the cell («"73°59'00"W"», the
              // seconds' mark not doubled) is the cell's own.
              unquoted_ += '"';
            } else {
              ++i;
              break;
            }
          } else {
            unquoted_ += s[i];
          }
        }
        cells_.push_back(std::string_view(unquoted_).substr(start));
        auto e = s.find(',', i);
        if (e == s.npos) break;
        i = e + 1;
      } else {
        auto e = s.find(',', i);
        cells_.push_back(trim(s.substr(i, e == s.npos ? s.npos : e - i)));
        if (e == s.npos) break;
        i = e + 1;
      }
    }
  } else {
    for (std::size_t b = s.find_first_not_of(' '); b != s.npos; b = s.find_first_not_of(' ', b)) {
      auto e = s.find(' ', b);
      cells_.push_back(s.substr(b, e == s.npos ? s.npos : e - b));
      if (e == s.npos) break;
      b = e;
    }
  }
}

std::string_view RowReader::cell(std::size_t i) const {
  return i < cells_.size() ? cells_[i] : std::string_view{};
}

bool RowReader::next(InputRow& row) {
  if (pending_) {
    pending_ = false;
  } else {
    if (!read_line()) return false;
    if (kind_ == RowKind::kPoint || name_ != std::string::npos) split();
  }
  row.line = number_;
  row.error.clear();
  row.lon = row.lat = row.name = {};
  if (too_long_) {
    row.error = "the line is longer than 1 MiB (1,048,576 bytes)";
    return true;
  }
  if (kind_ == RowKind::kName) {
    row.name = name_ == std::string::npos ? trim(line_) : cell(name_);
    if (row.name.empty()) row.error = "no name";
    return true;
  }
  row.lon = cell(lon_);
  row.lat = cell(lat_);
  // Only a failing row builds a message: no string is made for the others.
  const char* first = choice_.grid ? "an easting and a northing" : "a longitude and a latitude";
  if (positional_ && cells_.size() > 2) {
    row.error = std::to_string(cells_.size()) + " cells where a point has two (" + first +
                "): choose them with --lon-column and --lat-column";
  } else if (row.lon.empty() && row.lat.empty())
    row.error = "no point";
  else if (row.lon.empty())
    row.error = "no longitude (column " + std::to_string(lon_ + 1) + ")";
  else if (row.lat.empty())
    row.error = "no latitude (column " + std::to_string(lat_ + 1) + ")";
  return true;
}

bool RowReader::would_wait() const { return in_.rdbuf()->in_avail() <= 0; }

}  // namespace nomen::cli
