// The 80-column, 25-line text screen model.
//
// Lines 1 to 24 are the print area; line 25 is kept blank (only the line
// editor's function-key label line uses it). The model keeps the current
// line (1..24) and column (1..81; 81 means the line is full: the last
// character went into column 80 and the next printable character starts a
// new line). It holds every cell, so what the screen shows can be checked
// without a terminal, and it tells its Display about every change.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/display.h"

namespace nomen {

class Screen {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kLines = 25;
  static constexpr int kPrintLines = 24;

  // A screen shown on display (which may be null: the model alone). The
  // cursor starts on (line, column); a start on line 25 is taken as line 24
  // after one scroll at the first output.
  explicit Screen(Display* display, int line = 1, int column = 1);

  // Writes one character: the control codes 7, 9, 10, 11, 12, 13 and 28 to
  // 31 act; every other code is shown and takes a column.
  void write(std::uint8_t ch);
  // Shows one character as printable, whatever its code (step 1 only).
  void put_printable(std::uint8_t ch);
  // Column 1 of the next line; on line 24 the print area scrolls instead.
  void new_line();
  // Blanks all 25 lines; cursor to line 1, column 1.
  void clear();
  // Sounds the bell.
  void bell();
  // Moves the cursor without writing (line 1..24, column 1..81).
  void move_to(int line, int column);
  // Shows or blanks the bottom line (line 25) with the given text.
  void set_bottom_line(const std::string& text);

  int line() const { return line_; }
  int column() const { return column_; }
  // How often the print area has scrolled since the start.
  long scrolls() const { return scrolls_; }
  // The 80 codes of line 1..25.
  std::string row(int line) const;
  // Row without its trailing blanks, for tests.
  std::string row_trimmed(int line) const;

  // Shows the visible cursor where the model's cursor is.
  void show_cursor();
  // Draws the whole screen again from the model (after the terminal was
  // used by something else, as while the program was stopped).
  void repaint();

 private:
  void scroll_if_pending();
  // Lines 1 to 24 up by one, line 24 blank.
  void scroll();

  Display* display_;
  std::array<std::array<std::uint8_t, kWidth>, kLines> cells_{};
  int line_;
  int column_;
  bool pending_scroll_ = false;
  long scrolls_ = 0;
};

}  // namespace nomen
