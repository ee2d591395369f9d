#include "console/window.h"

#include <gtest/gtest.h>

#include <functional>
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

// Every cell the window shows is the model's, and the terminal's cursor
// is where the model has it.
void expect_window(const Screen& s, const WindowView& v, const Cells& t, const std::string& step) {
  SCOPED_TRACE(step);
  const auto [top, left] = v.origin();
  for (int r = 1; r <= v.lines(); ++r) {
    const std::string want = s.row(top + r - 1).substr(static_cast<std::size_t>(left - 1),
                                                       static_cast<std::size_t>(v.columns()));
    EXPECT_EQ(t.grid[static_cast<std::size_t>(r - 1)].substr(0, want.size()), want) << "row " << r;
  }
  const int column = std::min(s.column(), Screen::kWidth);
  EXPECT_EQ(t.at, (std::pair{s.line() - top + 1, column - left + 1}));
}

TEST(WindowView, MovesAsLittleAsItCanToHoldTheCursor) {
  // 60x20: lines and columns follow the cursor independently.
  Cells t(20, 60);
  t.clear();  // a terminal blank from the start, as the model is
  WindowView v(t, 20, 60);
  Screen s(&v);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::pair<int, int> origin;
  };
  const std::vector<Step> steps = {
      {"70 characters on line 1", [&] { for (int i = 0; i < 70; ++i) s.write('a'); }, {1, 12}},
      {"back to column 1 of line 2", [&] { s.write(13); }, {1, 1}},
      {"down to line 22", [&] { for (int i = 0; i < 20; ++i) s.write(13); }, {3, 1}},
      {"to line 10, inside", [&] { s.move_to(10, 30); }, {3, 1}},
      {"to line 2, column 75", [&] { s.move_to(2, 75); }, {2, 16}},
      {"to line 24, past the bottom", [&] { s.move_to(24, 1); s.write(13); s.write('b'); }, {5, 1}},
      {"a clear", [&] { s.write(12); }, {1, 1}},
  };
  for (const Step& step : steps) {
    step.act();
    s.show_cursor();
    v.render();
    EXPECT_EQ(v.origin(), step.origin) << step.what;
    expect_window(s, v, t, step.what);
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
    // The console shows its cursor whenever it waits, and so renders.
    const auto step = [&](const std::string& what, const auto& act) {
      act();
      s.show_cursor();
      v.render();
      expect_window(s, v, t, what);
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
