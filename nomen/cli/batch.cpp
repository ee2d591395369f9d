#include "batch.h"

#include <algorithm>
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
    std::size_t n = std::stoul(wanted);
    if (n == 0) throw sheets::Error("column numbers start at 1");
    return n - 1;
  }
  if (header.empty()) throw sheets::Error("no header line to find the column «" + wanted + "» in");
  std::size_t i = find_column(header, {wanted});
  if (i == std::string::npos) throw sheets::Error("the header has no column «" + wanted + "»");
  return i;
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
    is_header = line_.find_first_of("0123456789") == std::string::npos;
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
    std::size_t lon = choice_.lon.empty() ? find_column(header, {"lon", "longitude", "x"})
                                          : user_column(choice_.lon, header);
    std::size_t lat = choice_.lat.empty() ? find_column(header, {"lat", "latitude", "y"})
                                          : user_column(choice_.lat, header);
    lon_ = lon == std::string::npos ? 0 : lon;
    lat_ = lat == std::string::npos ? 1 : lat;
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
  if (row.lon.empty() && row.lat.empty())
    row.error = "no point";
  else if (row.lon.empty())
    row.error = "no longitude (column " + std::to_string(lon_ + 1) + ")";
  else if (row.lat.empty())
    row.error = "no latitude (column " + std::to_string(lat_ + 1) + ")";
  return true;
}

bool RowReader::would_wait() const { return in_.rdbuf()->in_avail() <= 0; }

}  // namespace nomen::cli
