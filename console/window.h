// The 80x25 screen model on a terminal smaller than it: the terminal shows
// a window of the model that always holds the cursor.
//
// The window is as large as the terminal allows (at most the model's 25
// lines and 80 columns) and moves as little as it can: only when the
// visible cursor (the console shows it at every line end and whenever it
// waits) would leave it, and then just far enough, lines and columns
// independently. Every cell it shows is the model's cell at that place.
// So on a terminal of 60x20, with the cursor come down from the top left
// to line 24, column 70, the window shows lines 5 to 24 and columns 11 to
// 70. The bottom line (25) is always shown from 25 lines up; on fewer the
// cursor never takes the window there, and only a change to a taller
// terminal can leave the window at the bottom of the model.
//
// A WindowView is the Display of such a model: it keeps its own copy of
// the cells, and render() brings the terminal (a Canvas) up to date,
// drawing only the cells that changed.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "console/display.h"

namespace nomen {

// The cells of a terminal, row 1..rows, column 1..columns.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // Shows the character of code ch in a cell.
  virtual void put(int row, int column, std::uint8_t ch) = 0;
  // Blanks every cell.
  virtual void clear() = 0;
  // Moves every row up by `rows` (the top ones leave), blank rows below.
  virtual void scroll_up(int rows) = 0;
  virtual void bell() = 0;
  // Puts the visible cursor on a cell.
  virtual void cursor(int row, int column) = 0;
};

class WindowView final : public Display {
 public:
  WindowView(Canvas& canvas, int rows, int columns);

  void put(int line, int column, std::uint8_t ch) override;
  void scroll_print_area() override;
  void clear_all() override;
  void clear_print_area() override;
  void clear_bottom_line() override;
  void bell() override;
  void cursor(int line, int column) override;

  // Moves the window to hold the cursor and draws what changed.
  void render();
  // A new terminal size. With `clear`, what the terminal shows is not
  // known: the next render clears it first.
  void resize(int rows, int columns, bool clear = true);

  // The model's (line, column) shown in the terminal's top left cell.
  std::pair<int, int> origin() const { return {top_, left_}; }
  // The window's lines and columns.
  int lines() const;
  int columns() const;

 private:
  static constexpr int kLines = 25;
  static constexpr int kColumns = 80;
  using Cells = std::array<std::array<std::uint8_t, kColumns>, kLines>;

  // The visible cursor moves to (line, column); the window follows it at
  // once, so that where it stands depends on the cursor's way, not on when
  // it is drawn.
  void move(int line, int column);

  Canvas& canvas_;
  int rows_;
  int columns_;
  Cells model_;  // the model's cells
  Cells shown_;  // what the terminal shows, window cell (0, 0) first
  int top_ = 1;
  int left_ = 1;
  int drawn_top_ = 1;                 // the window's top line when last drawn
  std::pair<int, int> cursor_{1, 1};  // the visible cursor, on lines 1..24
  int scrolls_ = 0;                   // of the print area since the last render
  bool clear_ = false;                // the terminal is to be cleared first
};

}  // namespace nomen
