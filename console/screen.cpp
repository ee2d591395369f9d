#include "console/screen.h"

#include <algorithm>

namespace nomen {

Screen::Screen(Display* display, int line, int column)
    : display_(display), line_(line), column_(std::clamp(column, 1, kWidth + 1)) {
  for (auto& r : cells_) r.fill(' ');
  if (line_ >= kLines) {
    line_ = kPrintLines;
    pending_scroll_ = true;
  }
  line_ = std::clamp(line_, 1, kPrintLines);
}

void Screen::scroll() {
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.begin() + kPrintLines);
  cells_[kPrintLines - 1].fill(' ');
  ++scrolls_;
  if (display_) display_->scroll_print_area();
}

void Screen::scroll_if_pending() {
  if (!pending_scroll_) return;
  pending_scroll_ = false;
  scroll();
}

void Screen::put_printable(std::uint8_t ch) {
  scroll_if_pending();
  if (column_ > kWidth) new_line();
  cells_[line_ - 1][column_ - 1] = ch;
  if (display_) display_->put(line_, column_, ch);
  ++column_;
}

void Screen::new_line() {
  scroll_if_pending();
  column_ = 1;
  if (line_ < kPrintLines) {
    ++line_;
  } else {
    scroll();
  }
  // The terminal's cursor goes along (a smaller terminal's window follows it).
  if (display_) display_->cursor(line_, column_);
}

void Screen::write(std::uint8_t ch) {
  switch (ch) {
    case 7:
      bell();
      return;
    case 9:
      // Blanks up to the next column of the form 8k + 1, at least one.
      do put_printable(' ');
      while ((column_ - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      new_line();
      return;
    case 11:
      scroll_if_pending();
      line_ = 1;
      column_ = 1;
      return;
    case 12:
      pending_scroll_ = false;
      for (int i = 0; i < kPrintLines; ++i) cells_[i].fill(' ');
      if (display_) display_->clear_print_area();
      line_ = 1;
      column_ = 1;
      return;
    case 28:  // right; past column 80 to the next line, not below line 24
      scroll_if_pending();
      if (column_ < kWidth) {
        ++column_;
      } else if (line_ < kPrintLines) {
        ++line_;
        column_ = 1;
      } else {
        column_ = kWidth;
      }
      return;
    case 29:  // left; from column 1 to column 80 of the line above
      scroll_if_pending();
      if (column_ > kWidth) {
        column_ = kWidth;
      } else if (column_ > 1) {
        --column_;
      } else if (line_ > 1) {
        --line_;
        column_ = kWidth;
      }
      return;
    case 30:
      scroll_if_pending();
      if (line_ > 1) --line_;
      return;
    case 31:
      scroll_if_pending();
      if (line_ < kPrintLines) ++line_;
      return;
    default:
      put_printable(ch);
  }
}

void Screen::clear() {
  pending_scroll_ = false;
  for (auto& r : cells_) r.fill(' ');
  if (display_) display_->clear_all();
  line_ = 1;
  column_ = 1;
}

void Screen::bell() {
  if (display_) display_->bell();
}

void Screen::move_to(int line, int column) {
  scroll_if_pending();
  line_ = std::clamp(line, 1, kPrintLines);
  column_ = std::clamp(column, 1, kWidth + 1);
}

void Screen::set_bottom_line(const std::string& text) {
  auto& r = cells_[kLines - 1];
  r.fill(' ');
  if (display_) display_->clear_bottom_line();
  for (std::size_t i = 0; i < text.size() && i < r.size(); ++i) {
    r[i] = static_cast<std::uint8_t>(text[i]);
    if (display_ && text[i] != ' ') display_->put(kLines, static_cast<int>(i) + 1, r[i]);
  }
}

std::string Screen::row(int line) const {
  const auto& r = cells_[line - 1];
  return std::string(r.begin(), r.end());
}

std::string Screen::row_trimmed(int line) const {
  std::string s = row(line);
  // On a blank row the search gives npos, and npos + 1 is 0, so everything is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void Screen::repaint() {
  if (!display_) return;
  display_->clear_all();
  for (int l = 1; l <= kLines; ++l) {
    for (int c = 1; c <= kWidth; ++c) {
      const std::uint8_t ch = cells_[l - 1][c - 1];
      if (ch != ' ') display_->put(l, c, ch);
    }
  }
  show_cursor();
}

void Screen::show_cursor() {
  // Column 81 exists only in the model, so a full line shows its cursor on column 80.
  if (display_) display_->cursor(line_, std::min(column_, kWidth));
}

}  // namespace nomen
