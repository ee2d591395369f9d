#include "console/window.h"

#include <algorithm>

namespace nomen {

namespace {

template <typename Cells>
void blank(Cells& cells) {
  for (auto& row : cells) row.fill(' ');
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
  // The bottom line is drawn aside; the cursor stays in the print area.
  if (line < kLines) cursor_ = {line, std::min(column + 1, kColumns)};
}

void WindowView::scroll_print_area() {
  std::rotate(model_.begin(), model_.begin() + 1, model_.begin() + (kLines - 1));
  model_[kLines - 2].fill(' ');
  ++scrolls_;
  cursor_ = {kLines - 1, 1};
}

void WindowView::clear_all() {
  blank(model_);
  clear_ = true;
  cursor_ = {1, 1};
}

void WindowView::clear_print_area() {
  for (int l = 0; l < kLines - 1; ++l) model_[static_cast<std::size_t>(l)].fill(' ');
  clear_ = true;
  cursor_ = {1, 1};
}

void WindowView::clear_bottom_line() { model_[kLines - 1].fill(' '); }

void WindowView::bell() { canvas_.bell(); }

void WindowView::cursor(int line, int column) {
  if (line < kLines) cursor_ = {line, column};
}

void WindowView::resize(int rows, int columns, bool clear) {
  rows_ = rows;
  columns_ = columns;
  clear_ = clear;
}

void WindowView::render() {
  const int h = lines();
  const int w = columns();
  const auto [line, column] = cursor_;
  const auto follow = [](int start, int size, int at, int model_size) {
    if (at < start) start = at;
    if (at > start + size - 1) start = at - size + 1;
    return std::clamp(start, 1, model_size - size + 1);
  };
  const int top = follow(top_, h, line, kLines);
  const int left = follow(left_, w, column, kColumns);
  if (clear_) {
    canvas_.clear();
    blank(shown_);
    clear_ = false;
  } else {
    // What the terminal shows moves up with the print area's scrolls (while
    // the window lies inside it) and with the window going down: the
    // terminal scrolls as well, and only the new rows are drawn.
    const int up = std::min((top + h - 1 < kLines ? scrolls_ : 0) + (top - top_), h);
    if (up > 0) {
      canvas_.scroll_up(up);
      std::rotate(shown_.begin(), shown_.begin() + up, shown_.begin() + h);
      for (int r = h - up; r < h; ++r) shown_[static_cast<std::size_t>(r)].fill(' ');
    }
  }
  scrolls_ = 0;
  top_ = top;
  left_ = left;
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
  canvas_.cursor(line - top + 1, column - left + 1);
}

}  // namespace nomen
