#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/text.h"
#include "numeric/run_error.h"

namespace nomen {
namespace {

// Collects what goes to a redirected standard output.
struct StringSink : OutputSink {
  std::string s;
  void write(std::string_view b) override { s.append(b); }
};

// Records what the screen is told, for the bell and scrolling.
struct CountingDisplay : Display {
  int bells = 0, scrolls = 0, clears = 0;
  void put(int, int, std::uint8_t) override {}
  void scroll_print_area() override { ++scrolls; }
  void clear_all() override { ++clears; }
  void clear_print_area() override {}
  void clear_bottom_line() override {}
  void bell() override { ++bells; }
  void cursor(int, int) override {}
};

TEST(ConsoleScreen, LatitudeLine) {
  Screen screen(nullptr);
  Console c(screen);
  c.print_text("Shirota v gradusah = ");
  c.print_number_line(55.75f);
  EXPECT_EQ(screen.row_trimmed(1) + " ", "Shirota v gradusah =  55.75 ");
  EXPECT_EQ(screen.line(), 2);
  EXPECT_EQ(screen.column(), 1);
}

TEST(ConsoleScreen, EightyCharacterLineAdvancesOnce) {
  Screen screen(nullptr);
  Console c(screen);
  c.print_line(std::string(80, 'x'));
  EXPECT_EQ(screen.row(1), std::string(80, 'x'));
  EXPECT_EQ(screen.line(), 2);
  EXPECT_EQ(screen.row_trimmed(2), "");
  c.print_line("");  // the empty text leaves one empty line
  EXPECT_EQ(screen.line(), 3);
}

TEST(ConsoleScreen, LineFitRule) {
  struct Case {
    int start_column;
    std::size_t length;
    bool moved;  // the item starts on the next line
  };
  const Case cases[] = {
      {60, 21, false}, {60, 22, true}, {81, 1, true}, {81, 0, false},
      {1, 100, false},  // at column 1 a long item just wraps
      {2, 79, false}, {2, 80, true},
  };
  for (const Case& k : cases) {
    Screen screen(nullptr);
    Console c(screen);
    c.write(std::string(static_cast<std::size_t>(k.start_column - 1), '.'));
    ASSERT_EQ(screen.column(), k.start_column);
    c.print_text(std::string(k.length, 'y'));
    const bool moved = screen.row(1).find('y') == std::string::npos && k.length > 0;
    EXPECT_EQ(moved, k.moved) << k.start_column << " " << k.length;
  }
}

TEST(ConsoleScreen, ScrollingKeepsLineTwentyFiveBlank) {
  CountingDisplay d;
  Screen screen(&d);
  Console c(screen);
  for (int i = 1; i <= 26; ++i) c.print_line("line " + std::to_string(i));
  // Lines 1..24 show lines 4..26 and the empty line after the last one.
  EXPECT_EQ(screen.row_trimmed(1), "line 4");
  EXPECT_EQ(screen.row_trimmed(23), "line 26");
  EXPECT_EQ(screen.row_trimmed(24), "");
  EXPECT_EQ(screen.row_trimmed(25), "");
  EXPECT_EQ(screen.line(), 24);
  EXPECT_EQ(d.scrolls, 3);
}

TEST(ConsoleScreen, StartOnLineTwentyFiveScrollsAtFirstOutput) {
  CountingDisplay d;
  Screen screen(&d, 25, 1);
  EXPECT_EQ(d.scrolls, 0);
  Console c(screen);
  c.print_text("x");
  EXPECT_EQ(d.scrolls, 1);
  EXPECT_EQ(screen.row_trimmed(24), "x");
  c.line_end();  // on line 24 the line end scrolls again
  EXPECT_EQ(d.scrolls, 2);
  EXPECT_EQ(screen.row_trimmed(24), "");
  EXPECT_EQ(screen.row_trimmed(23), "x");
}

TEST(ConsoleScreen, ControlCodes) {
  CountingDisplay d;
  Screen screen(&d);
  Console c(screen);
  c.write("\a");
  EXPECT_EQ(d.bells, 1);
  EXPECT_EQ(screen.column(), 1) << "the bell takes no column";
  c.write("\t");
  EXPECT_EQ(screen.column(), 9) << "tab at column 1 writes 8 blanks";
  c.write("ab\tc");
  EXPECT_EQ(screen.row(1).substr(0, 17), std::string(8, ' ') + "ab      c");
  c.write("\x1e\x1f\x1f");  // up (stops at line 1), down, down
  EXPECT_EQ(screen.line(), 3);
  c.write("\x1d");  // left
  EXPECT_EQ(screen.column(), 17);
  c.write("\x0b");  // home
  EXPECT_EQ(screen.line(), 1);
  EXPECT_EQ(screen.column(), 1);
  c.write("\x1d");  // left at line 1, column 1: stays
  EXPECT_EQ(screen.column(), 1);
  c.write(std::string(79, '\x1c'));  // right to column 80, then onto the next line
  EXPECT_EQ(screen.column(), 80);
  c.write("\x1c");
  EXPECT_EQ(screen.line(), 2);
  EXPECT_EQ(screen.column(), 1);
  c.write("\x01\x1b");  // no control effect: shown, and they take columns
  EXPECT_EQ(screen.row(2).substr(0, 2), "\x01\x1b");
  c.write("\x0c");  // clears the print area
  EXPECT_EQ(screen.row_trimmed(1), "");
  EXPECT_EQ(screen.line(), 1);
}

TEST(ConsoleRedirected, CharacterStream) {
  StringSink out;
  Console c(out);
  c.clear();  // nothing for a screen clear
  c.print_text("Shirota v gradusah = ");
  c.print_number_line(-3.0f);
  c.write(std::string("a\0b\rc\td", 8));
  c.flush();
  EXPECT_EQ(out.s, "Shirota v gradusah = -3 \nab\nc\td");
  EXPECT_EQ(c.column(), 10) << "the tab goes to column 9, the d to 10";
}

TEST(ConsoleRedirected, LongRunsWithCodesBelowFourteen) {
  // Codes 1..8 are plain; 0 and 9..13 act, wherever they stand in a run.
  StringSink out;
  Console c(out);
  const std::string text = std::string("abcdefg\x01\x08hijklmnopq\tr") + std::string(1, '\0') +
                           "stuvwxyz0123456789\n";
  c.write(text);
  c.flush();
  EXPECT_EQ(out.s, "abcdefg\x01\x08hijklmnopq\trstuvwxyz0123456789\n");
  EXPECT_EQ(c.column(), 1);
  c.write("0123456789abcdefX");
  EXPECT_EQ(c.column(), 18);
}

TEST(ConsoleRedirected, ColumnCountedForTheLineFitRule) {
  StringSink out;
  Console c(out);
  c.write(std::string(59, '.'));
  c.print_text(std::string(22, 'y'));  // does not fit at column 60
  c.flush();
  EXPECT_EQ(out.s, std::string(59, '.') + "\n" + std::string(22, 'y'));
  c.write(std::string(100, '.'));  // no wrap when redirected
  EXPECT_EQ(c.column(), 123);
}

TEST(ConsoleRedirected, GatheredOutputKeepsItsOrder) {
  // Pieces of every size, some larger than the console gathers at once,
  // reach the sink in order and only when flushed.
  StringSink out;
  Console c(out);
  std::string expected;
  for (std::size_t n : {1u, 7u, 5000u, 16383u, 3u, 40000u, 16384u, 1u, 12000u}) {
    const std::string piece(n, static_cast<char>('a' + n % 26));
    c.write(piece);
    c.line_end();
    expected += piece + "\n";
  }
  EXPECT_LT(out.s.size(), expected.size());
  c.flush();
  EXPECT_EQ(out.s, expected);
}

TEST(Text, Operations) {
  EXPECT_EQ(left_trim("   "), "");
  EXPECT_EQ(left_trim(""), "");
  EXPECT_EQ(left_trim(" 37"), "37");
  EXPECT_EQ(left_trim("  a b "), "a b ");
  EXPECT_EQ(left_trim("\t37"), "\t37") << "only blanks are trimmed";
  EXPECT_EQ(chr(65), "A");
  EXPECT_EQ(chr(255), "\xff");
  EXPECT_EQ(chr(0), std::string(1, '\0'));
  for (std::int16_t bad : {256, -1}) {
    try {
      chr(bad);
      ADD_FAILURE() << bad;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number, 5);
    }
  }
  EXPECT_EQ(concat("N", "-"), "N-");
  EXPECT_THROW(concat(std::string(32767, 'x'), "y"), RunError);
  EXPECT_EQ(concat(std::string(32766, 'x'), "y").size(), 32767u);
  EXPECT_FALSE(text_equal("Y", "y"));
  EXPECT_TRUE(text_equal("y", "y"));
  EXPECT_TRUE(text_equal("", ""));
  EXPECT_FALSE(text_equal("y", "y "));
  EXPECT_FALSE(text_equal("y", " y"));
}

}  // namespace
}  // namespace nomen
