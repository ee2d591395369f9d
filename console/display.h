// What the 80-column screen model needs from a real screen.
//
// The model (screen.h) decides every cell and every cursor move; a Display
// only shows them. The terminal's renderers turn these calls into
// escape sequences (ansi_display.h); the scripted terminal records
// them.
#pragma once

#include <cstdint>

namespace nomen {

class Display {
 public:
  virtual ~Display() = default;
  // Shows the character of code ch in cell (line 1..25, column 1..80).
  virtual void put(int line, int column, std::uint8_t ch) = 0;
  // Lines 1 to 24 move up by one; line 24 becomes blank; line 25 stays.
  virtual void scroll_print_area() = 0;
  // Blanks lines 1 to 25.
  virtual void clear_all() = 0;
  // Blanks lines 1 to 24; line 25 stays.
  virtual void clear_print_area() = 0;
  // Blanks line 25.
  virtual void clear_bottom_line() = 0;
  // Sounds the bell.
  virtual void bell() = 0;
  // Puts the visible cursor on (line, column 1..80).
  virtual void cursor(int line, int column) = 0;
};

}  // namespace nomen
