#include "console/window.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"

namespace nomen {
namespace {

// A terminal's cells in memory.
struct Cells final : Canvas {
  Cells(int rows, int columns) { resize(rows, columns); }
  void resize(int rows, int columns) {
    grid.assign(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '?'));
  }
  void put(int row, int column, std::uint8_t ch) override {
    grid.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1)) =
        static_cast<char>(ch);
  }
  void clear() override {
    for (auto& r : grid) r.assign(r.size(), ' ');
  }
  void scroll_up(int rows) override {
    ASSERT_LE(rows, static_cast<int>(grid.size()));
    grid.erase(grid.begin(), grid.begin() + rows);
    grid.insert(grid.end(), static_cast<std::size_t>(rows), std::string(grid[0].size(), ' '));
  }
  void bell() override {}
  void cursor(int row, int column) override { at = {row, column}; }

  std::vector<std::string> grid;
  std::pair<int, int> at{0, 0};
};

// After each step: every cell the window shows is the model's; the cursor
// is in the window where the model has it; the window moved only if the
// cursor had left it, and then just onto its edge.
void expect_window(const Screen& s, const WindowView& v, const Cells& t,
                   std::pair<int, int> before, const std::string& step) {
  SCOPED_TRACE(step);
  const auto [top, left] = v.origin();
  const int line = s.line();
  const int column = std::min(s.column(), Screen::kWidth);
  for (int r = 1; r <= v.lines(); ++r) {
    const std::string want = s.row(top + r - 1).substr(static_cast<std::size_t>(left - 1),
                                                       static_cast<std::size_t>(v.columns()));
    EXPECT_EQ(t.grid[static_cast<std::size_t>(r - 1)].substr(0, want.size()), want) << "row " << r;
  }
  EXPECT_EQ(t.at, (std::pair{line - top + 1, column - left + 1}));
  const auto inside = [&](int at, int start, int size) { return at >= start && at < start + size; };
  if (inside(line, before.first, v.lines())) {
    EXPECT_EQ(top, before.first) << "moved though the cursor was inside";
  } else {
    EXPECT_TRUE(line == top || line == top + v.lines() - 1) << "moved too far: top " << top;
  }
  if (inside(column, before.second, v.columns())) {
    EXPECT_EQ(left, before.second) << "moved though the cursor was inside";
  } else {
    EXPECT_TRUE(column == left || column == left + v.columns() - 1) << "moved too far: left " << left;
  }
}

TEST(WindowView, ShowsTheModelAroundTheCursorAtAnySize) {
  struct Size {
    int rows, columns;
  };
  for (const Size size : {Size{20, 60}, Size{24, 80}, Size{10, 40}, Size{30, 50}, Size{5, 100}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Cells t(size.rows, size.columns);
    t.clear();
    WindowView v(t, size.rows, size.columns);
    Screen s(&v);
    std::pair<int, int> before = v.origin();
    // The console shows its cursor whenever it waits, and so renders.
    const auto step = [&](const std::string& what, const auto& act) {
      act();
      s.show_cursor();
      v.render();
      expect_window(s, v, t, before, what);
      before = v.origin();
    };
    // Lines of every length, past the bottom so that the print area
    // scrolls, with the bottom line shown meanwhile.
    for (int i = 0; i < 30; ++i) {
      step("line " + std::to_string(i), [&] {
        for (int c = 0; c < (i * 17) % 90; ++c) s.write(static_cast<std::uint8_t>('a' + (i + c) % 26));
        if (i == 10) s.set_bottom_line("1Help 2Save");
        s.write(13);
      });
    }
    // The cursor moves back left and up without writing, then a typed line
    // that wraps.
    step("left", [&] { s.move_to(24, 3); });
    step("up", [&] { s.move_to(2, 70); });
    step("wrapped", [&] {
      for (int c = 0; c < 100; ++c) s.write('x');
    });
    // A clear (code 12), then a new size: the terminal is drawn again.
    step("clear", [&] { s.write(12); s.write('y'); });
    step("resize", [&] {
      t.resize(size.columns, size.rows);  // the terminal's old cells are garbage
      v.resize(size.columns, size.rows);
      s.repaint();
    });
  }
}

}  // namespace
}  // namespace nomen
