// The screen model drawn with ANSI/VT escape sequences: every byte the
// console sends to a terminal's screen is made here, into a string, and the
// POSIX terminal (posix/posix_terminal.cpp) only writes that string out.
// Nothing here calls the system, so these renderers live in the pure
// console, where the layers test holds them to that, and their tests
// compare the strings they write.
//
// Every escape sequence is one of the constants below (CSI is ESC [), or a
// cursor move: CSI l;c H to line l, column c, or CSI n A/C/D, n lines up or
// columns right or left. A line end inside the scroll region is LF after a
// move to the line's start, so the region scrolls when the cursor is on
// line 24.
//
//     std::string out;
//     AnsiDisplay d(out);
//     d.set_size(25, 80, false);
//     d.put(3, 1, 'A');       // out == "\x1b[3;1HA"
//     d.put(3, 2, 'B');       // out == "\x1b[3;1HAB": the cursor was there
#pragma once

#include <cstdint>
#include <string>

#include "console/display.h"
#include "console/window.h"

namespace nomen::ansi {

inline constexpr char kHome[] = "\x1b[H";                // cursor to line 1, column 1
inline constexpr char kClearScreen[] = "\x1b[2J";        // the whole screen
inline constexpr char kClearToCursor[] = "\x1b[1J";      // from the top of the screen to the cursor
inline constexpr char kClearLine[] = "\x1b[2K";          // the cursor's line
inline constexpr char kScrollRegion[] = "\x1b[1;24r";    // lines 1..24, so line 25 never scrolls
inline constexpr char kWholeScreenScrolls[] = "\x1b[r";  // scroll region back to the whole screen
inline constexpr char kAutowrapOff[] = "\x1b[?7l";       // the console makes its own new lines
inline constexpr char kAutowrapOn[] = "\x1b[?7h";
inline constexpr char kSaveCursor[] = "\x1b" "7";        // around the scroll-region changes
inline constexpr char kRestoreCursor[] = "\x1b" "8";
inline constexpr char kShowCursor[] = "\x1b[?25h";
inline constexpr char kAskPosition[] = "\x1b[6n";        // answer CSI l;c R
// The kitty keyboard protocol is asked for (answer CSI ? flags u) before
// the device attributes (answer CSI ? ... c), which every terminal answers.
inline constexpr char kAskKeyboard[] = "\x1b[?u";
inline constexpr char kAskAttributes[] = "\x1b[c";
// Kitty keyboard flags 1 + 8 + 16: disambiguate keys and report all keys
// as escape codes with their text, so that Ctrl+Pause, Ctrl+Num Lock and
// Ctrl+Print Screen can be seen; CSI < u gives the terminal's flags back.
inline constexpr char kKittyKeysOn[] = "\x1b[>25u";
inline constexpr char kKittyKeysOff[] = "\x1b[<u";
inline constexpr char kCursorUnderline[] = "\x1b[4 q";   // steady underline: overwrite mode
inline constexpr char kCursorBlock[] = "\x1b[2 q";       // steady block: insert mode
inline constexpr char kCursorDefault[] = "\x1b[0 q";     // the terminal's own
inline constexpr char kBell = '\a';

}  // namespace nomen::ansi

namespace nomen {

// A terminal's cells for the window view: cursor moves and glyphs, a
// clear, and line feeds on the bottom row to scroll the whole screen.
class AnsiCanvas final : public Canvas {
 public:
  explicit AnsiCanvas(std::string& out) : out_(out) {}
  void set_rows(int rows) { rows_ = rows; }

  void put(int row, int column, std::uint8_t ch) override;
  void clear() override;
  void scroll_up(int rows) override;
  void bell() override;
  void cursor(int row, int column) override { go(row, column); }

 private:
  void go(int row, int column);

  std::string& out_;
  int rows_ = 25;
  int row_ = 0;  // where the terminal's cursor is; 0 = not known
  int column_ = 0;
};

// The drawing of the screen model: on a terminal of at least 80x25
// straight from the model's changes, at the top left; on a smaller one
// through the window view. Output is collected in the string, which the
// terminal sends with one write when it flushes.
class AnsiDisplay final : public Display {
 public:
  explicit AnsiDisplay(std::string& out) : out_(out), canvas_(out), window_(canvas_, 25, 80) {}

  // Sets the terminal's size; true when the window view draws. At the
  // start the terminal is taken as blank from the cursor on, as the model
  // is; after a change of size what it shows is not known.
  bool set_size(int rows, int columns, bool changed);
  // Brings the terminal up to date before a flush.
  void render() {
    if (windowed_) window_.render();
  }

  void put(int line, int column, std::uint8_t ch) override;
  void scroll_print_area() override;
  void clear_all() override;
  void clear_print_area() override;
  void clear_bottom_line() override;
  void bell() override;
  void cursor(int line, int column) override;

 private:
  void go(int line, int column) {
    if (line != line_ || column != column_) go_anyway(line, column);
  }
  void go_anyway(int line, int column);

  std::string& out_;
  AnsiCanvas canvas_;
  WindowView window_;
  bool windowed_ = false;
  int line_ = 0;  // where the terminal's cursor is; 0 = not known
  int column_ = 0;
};

// The typing on a terminal that standard output does not go to, and that
// may show that output meanwhile (as with | tee): drawn where the
// terminal's cursor stands, with relative moves only (a line end is CR LF),
// never an absolute position or a clear. The bottom line is not shown, and
// a repaint only takes the model's cursor as where the terminal's is.
class RelativeDisplay final : public Display {
 public:
  explicit RelativeDisplay(std::string& out) : out_(out) {}

  void put(int line, int column, std::uint8_t ch) override;
  void scroll_print_area() override;
  void clear_all() override { repainting_ = true; }
  void clear_print_area() override {}
  void clear_bottom_line() override {}
  void bell() override;
  void cursor(int line, int column) override;

 private:
  void go(int line, int column);

  std::string& out_;
  bool repainting_ = false;
  int line_ = 0;  // the model's place of the terminal's cursor; 0 = not known
  int column_ = 0;
};

}  // namespace nomen
