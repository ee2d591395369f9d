#include "console/line_editor.h"

#include <algorithm>
#include <string>

namespace nomen {
namespace {

bool is_word(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Types chars at the cursor: over the old characters in overwrite mode (and
// on past the end), pushing them right in insert mode.
EditResult type(LineState& s, std::string_view chars) {
  const std::size_t length =
      s.insert ? s.text.size() + chars.size() : std::max(s.text.size(), s.cursor + chars.size());
  if (length > kMaxLineLength) return {Outcome::kBell};
  const std::size_t from = s.cursor;
  if (s.insert) {
    s.text.insert(from, chars);
  } else {
    s.text.replace(from, chars.size(), chars);
  }
  s.cursor += chars.size();
  return {Outcome::kContinue, from};
}

// Deletes up to count characters from pos on; the cursor is the caller's.
EditResult erase(LineState& s, std::size_t pos, std::size_t count) {
  if (pos >= s.text.size()) return {};
  s.text.erase(pos, count);
  return {Outcome::kContinue, pos};
}

EditResult overwrite_mode(LineState& s, EditResult r) {
  s.insert = false;
  return r;
}

std::size_t word_before(const LineState& s) {
  std::size_t p = s.cursor;
  while (p > 0 && !is_word(s.text[p - 1])) --p;
  if (p == 0) return s.cursor;  // no word before the cursor: stay
  while (p > 0 && is_word(s.text[p - 1])) --p;
  return p;
}

std::size_t next_word(const LineState& s) {
  std::size_t p = s.cursor;
  while (p < s.text.size() && is_word(s.text[p])) ++p;
  while (p < s.text.size() && !is_word(s.text[p])) ++p;
  return p;
}

}  // namespace

EditResult apply(LineState& s, KeyEvent k) {
  const std::size_t end = s.text.size();
  switch (k.key) {
    case Key::kChar:
      if (k.ch == 0) return {Outcome::kBell};  // code 0 never enters the line
      return type(s, std::string(1, static_cast<char>(k.ch)));
    case Key::kTab:
      return type(s, std::string(8 - s.cursor % 8, ' '));
    case Key::kBackspace:
      if (s.cursor == 0) return erase(s, 0, 1);
      --s.cursor;
      return erase(s, s.cursor, 1);
    case Key::kDel:
      return erase(s, s.cursor, 1);
    case Key::kEsc:
      s.cursor = 0;
      return overwrite_mode(s, erase(s, 0, end));
    case Key::kCtrlEnd:
      return overwrite_mode(s, erase(s, s.cursor, end));
    case Key::kHome:
      s.cursor = 0;
      return overwrite_mode(s, {});
    case Key::kEnd:
      s.cursor = end;
      return overwrite_mode(s, {});
    case Key::kLeft:
      if (s.cursor > 0) --s.cursor;
      return overwrite_mode(s, {});
    case Key::kRight:
      if (s.cursor < end) {
        ++s.cursor;
        return overwrite_mode(s, {});
      }
      if (const EditResult r = type(s, " "); r.outcome != Outcome::kBell) return overwrite_mode(s, r);
      return {Outcome::kBell};
    case Key::kCtrlLeft:
      s.cursor = word_before(s);
      return overwrite_mode(s, {});
    case Key::kCtrlRight:
      s.cursor = next_word(s);
      return overwrite_mode(s, {});
    case Key::kIns:
      s.insert = !s.insert;
      return {};
    case Key::kEnter:
      return overwrite_mode(s, {Outcome::kEnter});
    case Key::kBreak:
      // "*Break*" is to follow the whole typed line.
      s.cursor = end;
      return overwrite_mode(s, {Outcome::kBreak});
    case Key::kCtrlBreak:
      return {Outcome::kBreak};
    case Key::kLabelToggle:
      return {Outcome::kLabelToggle};
    case Key::kLineFeed:
      return overwrite_mode(s, {});
    case Key::kIgnored:
    case Key::kHold:         // the keyboard watch acts on these two before
    case Key::kPrinterEcho:  // they reach the editor
      return {};
    case Key::kBell:
      return {Outcome::kBell};
  }
  return {Outcome::kBell};
}

LineView::LineView(Screen* screen) : screen_(screen) {
  if (!screen_) return;
  // Settles a scroll the screen still owes, so the start is where text goes.
  screen_->move_to(screen_->line(), screen_->column());
  start_line_ = screen_->line();
  start_col_ = static_cast<std::size_t>(screen_->column() - 1);
  start_scrolls_ = screen_->scrolls();
  screen_->show_cursor();
}

int LineView::line_of(std::size_t offset) const {
  return start_line_ + static_cast<int>(offset / Screen::kWidth) -
         static_cast<int>(screen_->scrolls() - start_scrolls_);
}

void LineView::put(std::size_t pos, std::uint8_t ch) {
  const std::size_t offset = start_col_ + pos;
  const int line = line_of(offset);
  if (line < 1) return;  // scrolled away above the print area
  if (line > Screen::kPrintLines) {
    // The first character below line 24: wrap from a full line 24, which
    // scrolls the print area as printed text does.
    screen_->move_to(Screen::kPrintLines, Screen::kWidth + 1);
  } else {
    screen_->move_to(line, static_cast<int>(offset % Screen::kWidth) + 1);
  }
  screen_->put_printable(ch);
}

void LineView::show(const LineState& s, std::size_t changed_from) {
  if (!screen_) return;
  if (changed_from != EditResult::kUnchanged) {
    for (std::size_t i = changed_from; i < s.text.size(); ++i) {
      put(i, static_cast<std::uint8_t>(s.text[i]));
    }
    for (std::size_t i = std::max(changed_from, s.text.size()); i < shown_; ++i) put(i, ' ');
    shown_ = s.text.size();
  }
  move_cursor(s.cursor, s.text.size());
}

void LineView::move_cursor(std::size_t pos, std::size_t length) {
  if (!screen_) return;
  const std::size_t offset = start_col_ + pos;
  if (pos == length && offset > 0 && offset % Screen::kWidth == 0) {
    // After a character in column 80 the line is full, as after printing.
    screen_->move_to(line_of(offset - 1), Screen::kWidth + 1);
  } else {
    screen_->move_to(line_of(offset), static_cast<int>(offset % Screen::kWidth) + 1);
  }
  screen_->show_cursor();
}

Text function_key_labels() {
  // The key numbers only, one to every 8 columns.
  Text labels;
  for (int key = 1; key <= 10; ++key) {
    const std::string number = std::to_string(key);
    labels += number + std::string(8 - number.size(), ' ');
  }
  return labels;
}

Text edit_line(KeySource& keys, Screen* echo) {
  LineState state;
  LineView view(echo);
  for (;;) {
    const bool was_insert = state.insert;
    const EditResult r = apply(state, keys.next());
    view.show(state, r.changed_from);
    if (state.insert != was_insert) keys.insert_mode(state.insert);
    switch (r.outcome) {
      case Outcome::kContinue:
        break;
      case Outcome::kBell:
        if (echo) echo->bell();
        break;
      case Outcome::kLabelToggle:
        if (echo) {
          echo->set_bottom_line(echo->row_trimmed(Screen::kLines).empty() ? function_key_labels()
                                                                          : Text());
          echo->show_cursor();
        }
        break;
      case Outcome::kEnter:
        // The line end that follows goes after the whole line, even when
        // the cursor stood on an earlier screen line of it.
        view.move_cursor(state.text.size(), state.text.size());
        return state.text;
      case Outcome::kBreak:
        throw BreakRequested{};
    }
  }
}

}  // namespace nomen
