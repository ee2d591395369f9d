#include "console/console.h"

#include <algorithm>
#include <cstring>

#include "console/byte_blocks.h"
#include "console/number_text.h"

namespace nomen {

Console::Console(Screen& screen) : screen_(&screen) {}
Console::Console(OutputSink& sink)
    : sink_(&sink), direct_(true), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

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

void Console::flush() {
  if (pending_ == 0) return;
  // Emptied first: a sink that fails has still taken these bytes.
  const std::size_t n = pending_;
  pending_ = 0;
  sink_->write(std::string_view(buffer_.get(), n));
}

namespace {

// Whether a code acts when redirected rather than only advancing the
// column: 0 and 9 to 13.
bool acts(std::uint8_t ch) { return ch == 0 || (ch >= 9 && ch <= 13); }

// Whether none of the eight bytes at p is below 14 (a word has a byte below
// k exactly when (w - k * 0x01..01) & ~w & 0x80..80 is not zero).
bool plain_word(const char* p, std::uint64_t& w) {
  std::memcpy(&w, p, 8);
  return ((w - 0x0E0E0E0E0E0E0E0EULL) & ~w & 0x8080808080808080ULL) == 0;
}

// Whether no character of t acts: a text shorter than eight byte by byte,
// a longer one eight or sixteen at a time, the last (partial) eight or
// sixteen as the ones that end with t, overlapping those before. (A byte
// below 14 that does not act sends t the slow way, which is as right.)
[[gnu::always_inline]] inline bool all_plain(std::string_view t) {
  const std::size_t n = t.size();
  std::uint64_t w;
  if (n < 8) {
    for (char c : t) {
      if (acts(static_cast<std::uint8_t>(c))) return false;
    }
    return true;
  }
  if (n < 16) return plain_word(t.data(), w) && plain_word(t.data() + n - 8, w);
  // Sixteen at a time, the last sixteen likewise.
  for (std::size_t i = 0; i + 16 < n; i += 16) {
    if (any_flagged(load_block(t.data() + i) < 14)) return false;
  }
  return !any_flagged(load_block(t.data() + n - 16) < 14);
}

// Copies the run of plain characters at the start of t, at most n of them,
// to out; returns its length. Eight at a time, the last (partial) eight as
// the word that ends at n, overlapping the one before.
std::size_t copy_plain_run(std::string_view t, std::size_t n, char* out) {
  std::size_t i = 0;
  std::uint64_t w;
  if (n >= 8) {
    for (; i + 8 <= n && plain_word(t.data() + i, w); i += 8) std::memcpy(out + i, &w, 8);
    if (i + 8 > n) {
      if (i == n) return n;
      if (plain_word(t.data() + n - 8, w)) {
        std::memcpy(out + n - 8, &w, 8);
        return n;
      }
    }
  }
  for (; i < n && !acts(static_cast<std::uint8_t>(t[i])); ++i) out[i] = t[i];
  return i;
}

}  // namespace

void Console::write(std::string_view t) {
  // Redirected and not echoed: the common text (a prompt, a typed answer,
  // a line of the program's) has no code that acts and fits in the buffer,
  // and is copied whole once it is seen to be plain.
  if (direct_ && t.size() <= kBufferSize - pending_ && all_plain(t)) {
    copy_text(t, buffer_.get() + pending_);
    pending_ += t.size();
    stream_column_ += static_cast<int>(t.size());
    return;
  }
  write_runs(t);
}

void Console::write(std::string_view a, std::string_view b) {
  if (direct_ && a.size() + b.size() <= kBufferSize - pending_ && all_plain(a) && all_plain(b)) {
    char* const to = buffer_.get() + pending_;
    copy_text(b, copy_text(a, to));
    pending_ += a.size() + b.size();
    stream_column_ += static_cast<int>(a.size() + b.size());
    return;
  }
  write(a);
  write(b);
}

void Console::write_line(std::string_view t) {
  // The common case as write() has it, with the line end in the same step.
  if (direct_ && t.size() < kBufferSize - pending_ && all_plain(t)) {
    char* const to = buffer_.get() + pending_;
    copy_text(t, to);
    to[t.size()] = '\n';
    pending_ += t.size() + 1;
    stream_column_ = 1;
    return;
  }
  write(t);
  line_end();
}

void Console::write_runs(std::string_view t) {
  if (!direct_) {
    for (char c : t) write_char(static_cast<std::uint8_t>(c));
    return;
  }
  // Plain characters are copied as they are scanned, the few codes that
  // act go by write_char.
  while (!t.empty()) {
    if (pending_ == kBufferSize) flush();
    const std::size_t room = std::min(t.size(), kBufferSize - pending_);
    const std::size_t n = copy_plain_run(t, room, buffer_.get() + pending_);
    pending_ += n;
    stream_column_ += static_cast<int>(n);
    t.remove_prefix(n);
    if (n < room) {
      write_char(static_cast<std::uint8_t>(t.front()));
      t.remove_prefix(1);
    }
  }
}

void Console::line_end() {
  if (!direct_) return write_char(13);
  put('\n');
  stream_column_ = 1;
}

void Console::line_ended_elsewhere() {
  if (echo_) echo_(13);
  stream_column_ = 1;
}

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
