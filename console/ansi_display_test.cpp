/*
 * Checks, byte for byte, the terminal output that the renderers append to a string when driven by
 * drawing calls. Two of the tests run tables of cases through one shared helper, which builds a
 * renderer per case so that no cursor position carries over. The other two follow a single
 * renderer through a sequence, where each expected byte depends on where the calls before it left
 * the cursor.
 */
#include "console/ansi_display.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace nomen {
namespace {

struct Case {
  const char* what;
  // Takes the base interface, so one table type serves each renderer under test.
  std::function<void(Display&)> draw;
  std::string want;
};

// Each case draws on a fresh renderer and compares every byte it wrote.
template <class Renderer, class SetUp>
void check(const std::vector<Case>& cases, SetUp set_up) {
  for (const Case& c : cases) {
    std::string out;
    Renderer r(out);
    set_up(r);
    // Drops whatever the set-up wrote, so want holds only the bytes of draw. The renderer keeps
    // appending to this same string, which must therefore outlive it.
    out.clear();
    c.draw(r);
    EXPECT_EQ(out, c.want) << c.what;
  }
}

TEST(AnsiDisplay, FullSizeTerminalGetsTheModelsChangesWithTheFewestMoves) {
  check<AnsiDisplay>(
      {
          {"a move only where the cursor is not",
           [](Display& d) { d.put(3, 1, 'A'); d.put(3, 2, 'B'); d.put(3, 5, 'C'); },
           "\x1b[3;1HA" "B" "\x1b[3;5HC"},
          {"column 80 keeps the cursor there (no autowrap)",
           [](Display& d) { d.put(1, 80, 'x'); d.put(1, 80, 'y'); d.cursor(1, 80); },
           "\x1b[1;80Hx" "y"},
          {"code page 437 glyphs in UTF-8",
           [](Display& d) { d.put(1, 1, 1); d.put(1, 2, 0x80); d.put(1, 3, 0); },
           "\x1b[1;1H\xe2\x98\xba\xc3\x87 "},
          {"a scroll is a line feed on line 24, and the cursor is not known after it",
           [](Display& d) { d.scroll_print_area(); d.cursor(24, 1); },
           "\x1b[24;1H\n\x1b[24;1H"},
          {"clears", [](Display& d) { d.clear_all(); d.put(1, 1, 'a'); d.clear_print_area(); d.clear_bottom_line(); },
           "\x1b[H\x1b[2J" "a" "\x1b[24;80H\x1b[1J\x1b[H" "\x1b[25;1H\x1b[2K"},
          {"the bell", [](Display& d) { d.bell(); }, "\a"},
      },
      [](AnsiDisplay& d) { EXPECT_FALSE(d.set_size(25, 80, false)); });
}

TEST(AnsiDisplay, SmallerTerminalIsDrawnThroughTheWindowOnRender) {
  std::string out;
  AnsiDisplay d(out);
  EXPECT_TRUE(d.set_size(10, 40, false));
  d.put(1, 1, 'A');
  EXPECT_EQ(out, "");  // nothing until the window view renders
  // Column 2 is where drawing A leaves the cursor, so render needs no move after it.
  d.cursor(1, 2);
  d.render();
  EXPECT_EQ(out, "\x1b[1;1HA");
}

TEST(AnsiCanvas, CellsClearAndScrolling) {
  std::string out;
  AnsiCanvas c(out);
  c.set_rows(10);
  c.put(2, 3, 'a');
  c.put(2, 4, 'b');
  c.cursor(2, 5);
  c.clear();
  c.put(1, 1, 'c');
  // One move to the last of the 10 rows, then one line feed per line scrolled.
  c.scroll_up(2);
  c.bell();
  EXPECT_EQ(out, "\x1b[2;3Hab" "\x1b[H\x1b[2J" "c" "\x1b[10;1H\n\n" "\a");
}

TEST(RelativeDisplay, TypingIsDrawnWithRelativeMovesOnly) {
  check<RelativeDisplay>(
      {
          {"the first cursor only says where the terminal's cursor is",
           [](Display& d) { d.cursor(5, 10); d.put(5, 10, 'a'); },
           "a"},
          {"a line end is CR LF; moves up, right and left by counts",
           [](Display& d) { d.cursor(5, 10); d.put(6, 1, 'b'); d.cursor(4, 3); d.cursor(4, 1); },
           "\r\nb" "\x1b[2A\x1b[1C" "\x1b[2D"},
          {"the bottom line is not shown",
           [](Display& d) { d.cursor(5, 1); d.put(25, 1, 'x'); d.cursor(25, 1); d.clear_bottom_line(); },
           ""},
          {"a repaint draws nothing and takes the model's next cursor as the terminal's",
           [](Display& d) { d.cursor(5, 1); d.clear_all(); d.put(1, 1, 'x'); d.cursor(9, 4); d.put(9, 4, 'y'); },
           "y"},
          {"a scroll is CR LF", [](Display& d) { d.cursor(3, 7); d.scroll_print_area(); d.put(3, 1, 'z'); },
           "\r\nz"},
      },
      [](RelativeDisplay&) {});
}

}  // namespace
}  // namespace nomen
