/*
 * Appends escape sequences and glyphs to a caller's string and remembers where each leaves the
 * cursor, so that text put in consecutive cells needs no moves between. A remembered line of 0
 * matches no real position: the absolute displays then send a full move, while the relative one
 * adopts the model's position without output. AnsiDisplay and its canvas share one string but
 * track the cursor separately.
 */
#include "console/ansi_display.h"

#include "console/cp437.h"

namespace nomen {

void AnsiCanvas::put(int row, int column, std::uint8_t ch) {
  go(row, column);
  out_ += cp437_glyph(ch);
  ++column_;
}

void AnsiCanvas::clear() {
  out_ += ansi::kHome;
  out_ += ansi::kClearScreen;
  row_ = column_ = 1;
}

// Each line feed on the bottom row scrolls the screen by one and leaves the cursor there, so the
// tracked position stays right.
void AnsiCanvas::scroll_up(int rows) {
  go(rows_, 1);
  out_.append(static_cast<std::size_t>(rows), '\n');
}

void AnsiCanvas::bell() { out_ += ansi::kBell; }

void AnsiCanvas::go(int row, int column) {
  if (row == row_ && column == column_) return;
  out_ += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
  row_ = row;
  column_ = column;
}

bool AnsiDisplay::set_size(int rows, int columns, bool changed) {
  windowed_ = rows < 25 || columns < 80;
  canvas_.set_rows(rows);
  window_.resize(rows, columns, changed);
  line_ = column_ = 0;
  return windowed_;
}

void AnsiDisplay::put(int line, int column, std::uint8_t ch) {
  if (windowed_) return window_.put(line, column, ch);
  go(line, column);
  out_ += cp437_glyph(ch);
  column_ = column < 80 ? column + 1 : 80;
}

void AnsiDisplay::scroll_print_area() {
  if (windowed_) return window_.scroll_print_area();
  go_anyway(24, 1);
  out_ += '\n';
  line_ = 0;
}

void AnsiDisplay::clear_all() {
  if (windowed_) return window_.clear_all();
  out_ += ansi::kHome;
  out_ += ansi::kClearScreen;
  line_ = 1;
  column_ = 1;
}

void AnsiDisplay::clear_print_area() {
  if (windowed_) return window_.clear_print_area();
  go_anyway(24, 80);
  out_ += ansi::kClearToCursor;
  out_ += ansi::kHome;
  line_ = 1;
  column_ = 1;
}

void AnsiDisplay::clear_bottom_line() {
  if (windowed_) return window_.clear_bottom_line();
  go_anyway(25, 1);
  out_ += ansi::kClearLine;
  line_ = 25;
  column_ = 1;
}

void AnsiDisplay::bell() { out_ += ansi::kBell; }

void AnsiDisplay::cursor(int line, int column) {
  if (windowed_) return window_.cursor(line, column);
  go(line, column);
}

void AnsiDisplay::go_anyway(int line, int column) {
  out_ += "\x1b[" + std::to_string(line) + ';' + std::to_string(column) + 'H';
  line_ = line;
  column_ = column;
}

void RelativeDisplay::put(int line, int column, std::uint8_t ch) {
  if (line >= 25 || repainting_) return;
  go(line, column);
  out_ += cp437_glyph(ch);
  ++column_;
}

// The line stays as it was: the model's text moves up one as the terminal's cursor moves down one.
void RelativeDisplay::scroll_print_area() {
  out_ += "\r\n";
  column_ = 1;
}

void RelativeDisplay::bell() { out_ += ansi::kBell; }

void RelativeDisplay::cursor(int line, int column) {
  if (line >= 25) return;
  // After a repaint's dropped puts, this call ends the dropping.
  if (repainting_ || line_ == 0) {
    repainting_ = false;
    line_ = line;
    column_ = column;
  }
  go(line, column);
}

void RelativeDisplay::go(int line, int column) {
  for (; line_ < line; ++line_) {
    out_ += "\r\n";
    column_ = 1;
  }
  if (line < line_) out_ += "\x1b[" + std::to_string(line_ - line) + 'A';
  if (column > column_) out_ += "\x1b[" + std::to_string(column - column_) + 'C';
  if (column < column_) out_ += "\x1b[" + std::to_string(column_ - column) + 'D';
  line_ = line;
  column_ = column;
}

}  // namespace nomen
