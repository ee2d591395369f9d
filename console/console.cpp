#include "console/console.h"

#include <cstring>

#include "console/number_text.h"

namespace nomen {

Console::Console(Screen& screen) : screen_(&screen) {}
Console::Console(OutputSink& sink) : sink_(&sink) {}

int Console::column() const { return screen_ ? screen_->column() : stream_column_; }

void Console::clear() {
  if (screen_) screen_->clear();
}

void Console::write_char(std::uint8_t ch) {
  if (echo_) echo_(ch);
  if (screen_) {
    screen_->write(ch);
    return;
  }
  switch (ch) {
    case 0:
      return;
    case 10:
    case 13:
      put('\n');
      stream_column_ = 1;
      return;
    case 11:
    case 12:
      stream_column_ = 1;
      break;
    case 9:
      stream_column_ = (stream_column_ - 1) / 8 * 8 + 9;
      break;
    default:
      ++stream_column_;
  }
  put(static_cast<char>(ch));
}

void Console::put(std::string_view bytes) {
  if (bytes.size() > sizeof buffer_ - pending_) {
    flush();
    if (bytes.size() > sizeof buffer_) {
      sink_->write(bytes);
      return;
    }
  }
  std::memcpy(buffer_ + pending_, bytes.data(), bytes.size());
  pending_ += bytes.size();
}

void Console::flush() {
  if (pending_ == 0) return;
  // Emptied first: a sink that fails has still taken these bytes.
  const std::size_t n = pending_;
  pending_ = 0;
  sink_->write(std::string_view(buffer_, n));
}

namespace {

// Length of the run at the start of t of characters that only advance the
// column when redirected: every code except 0 and 9 to 13.
std::size_t plain_run(std::string_view t) {
  std::size_t i = 0;
  // Eight at a time while no byte is below 14 (a word has a byte below n
  // exactly when (w - n * 0x01..01) & ~w & 0x80..80 is not zero).
  for (; i + 8 <= t.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if (((w - 0x0E0E0E0E0E0E0E0EULL) & ~w & 0x8080808080808080ULL) != 0) break;
  }
  for (; i < t.size(); ++i) {
    const auto ch = static_cast<std::uint8_t>(t[i]);
    if (ch == 0 || (ch >= 9 && ch <= 13)) break;
  }
  return i;
}

}  // namespace

void Console::write(std::string_view t) {
  if (screen_ || echo_) {
    for (char c : t) write_char(static_cast<std::uint8_t>(c));
    return;
  }
  // Redirected and not echoed: runs of plain characters go out whole.
  for (;;) {
    const std::size_t n = plain_run(t);
    if (n > 0) {
      put(t.substr(0, n));
      stream_column_ += static_cast<int>(n);
    }
    if (n == t.size()) return;
    write_char(static_cast<std::uint8_t>(t[n]));
    t.remove_prefix(n + 1);
  }
}

void Console::line_end() { write_char(13); }

// An item of `length` characters that does not fit in the columns left on
// the line starts on a new line; at column 1, or when empty, it always fits.
void Console::fit(std::size_t length) {
  const int c = column();
  if (c > 1 && length > 0 && static_cast<long>(length) > 81 - c) line_end();
}

void Console::print_text(std::string_view t) {
  fit(t.size());
  write(t);
}

void Console::print_line(std::string_view t) {
  print_text(t);
  line_end();
}

void Console::print_number_line(Single v) {
  const Text n = number_text(v);
  fit(n.size() + 1);
  write(n);
  write_char(' ');
  line_end();
}

}  // namespace nomen
