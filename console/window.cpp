#include "console/window.h"

#include <algorithm>

namespace nomen {

namespace {

template <typename Cells>
void blank(Cells& cells) {
  for (auto& row : cells) row.fill(' ');
}

// The window's first line or column, `size` long in a model `model_size`
// long, moved as little as it can so that it holds `at`.
int follow(int start, int size, int at, int model_size) {
  if (at < start) start = at;
  if (at > start + size - 1) start = at - size + 1;
  return std::clamp(start, 1, model_size - size + 1);
}

}  // namespace

WindowView::WindowView(Canvas& canvas, int rows, int columns)
    : canvas_(canvas), rows_(rows), columns_(columns) {
  blank(model_);
  blank(shown_);
}

int WindowView::lines() const { return std::min(rows_, kLines); }
int WindowView::columns() const { return std::min(columns_, kColumns); }

void WindowView::put(int line, int column, std::uint8_t ch) {
  model_[static_cast<std::size_t>(line - 1)][static_cast<std::size_t>(column - 1)] = ch;
}

void WindowView::move(int line, int column) {
  cursor_ = {line, column};
  top_ = follow(top_, lines(), line, kLines);
  left_ = follow(left_, columns(), column, kColumns);
}

void WindowView::scroll_print_area() {
  std::rotate(model_.begin(), model_.begin() + 1, model_.begin() + (kLines - 1));
  model_[kLines - 2].fill(' ');
  ++scrolls_;
}

void WindowView::clear_all() {
  blank(model_);
  clear_ = true;
}

void WindowView::clear_print_area() {
  for (int l = 0; l < kLines - 1; ++l) model_[static_cast<std::size_t>(l)].fill(' ');
  clear_ = true;
}

void WindowView::clear_bottom_line() { model_[kLines - 1].fill(' '); }

void WindowView::bell() { canvas_.bell(); }

// Only the visible cursor moves the window: the console shows it at every
// line end and whenever it waits, and a repaint, which writes every cell,
// leaves the window where it was.
void WindowView::cursor(int line, int column) {
  if (line < kLines) move(line, column);
}

void WindowView::resize(int rows, int columns, bool clear) {
  rows_ = rows;
  columns_ = columns;
  clear_ = clear;
  move(cursor_.first, cursor_.second);
}

void WindowView::render() {
  const int h = lines();
  const int w = columns();
  const int top = top_;
  const int left = left_;
  if (clear_) {
    canvas_.clear();
    blank(shown_);
    clear_ = false;
  } else {
    // What the terminal shows moves up with the print area's scrolls (while
    // the window lies inside it) and with the window going down: the
    // terminal scrolls as well, and only the new rows are drawn.
    const int up = std::min((top + h - 1 < kLines ? scrolls_ : 0) + (top - drawn_top_), h);
    if (up > 0) {
      canvas_.scroll_up(up);
      std::rotate(shown_.begin(), shown_.begin() + up, shown_.begin() + h);
      for (int r = h - up; r < h; ++r) shown_[static_cast<std::size_t>(r)].fill(' ');
    }
  }
  scrolls_ = 0;
  drawn_top_ = top;
  for (int r = 0; r < h; ++r) {
    const auto& from = model_[static_cast<std::size_t>(top - 1 + r)];
    auto& to = shown_[static_cast<std::size_t>(r)];
    for (int c = 0; c < w; ++c) {
      const std::uint8_t ch = from[static_cast<std::size_t>(left - 1 + c)];
      if (to[static_cast<std::size_t>(c)] != ch) {
        to[static_cast<std::size_t>(c)] = ch;
        canvas_.put(r + 1, c + 1, ch);
      }
    }
  }
  canvas_.cursor(cursor_.first - top + 1, cursor_.second - left + 1);
}

}  // namespace nomen
