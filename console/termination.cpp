#include "console/termination.h"

#include <chrono>
#include <string>
#include <string_view>

namespace nomen {

// On the console's screen the texts of the end go into the model like any
// text, so that a repaint keeps them; otherwise to standard output.
void Termination::show(std::string_view text) {
  if (!screen_) return term_.write_direct(text);
  for (char c : text) screen_->write(static_cast<std::uint8_t>(c));
  screen_->show_cursor();
  term_.flush();
}

void repaint_if_asked(Terminal& term, Screen* screen, Screen* echo_screen) {
  if (!term.take_redraw()) return;
  if (screen) screen->repaint();
  if (echo_screen) echo_screen->repaint();
}

void Termination::error_report(const std::string& report_line) {
  show("\n" + report_line + "\n");
}

void Termination::break_stop() {
  keyboard_.discard_typed();
  if (screen_) {
    // At the cursor on the screen, wrapping at column 80 like any text.
    for (char c : std::string_view("*Break*")) screen_->put_printable(static_cast<std::uint8_t>(c));
    screen_->show_cursor();
    term_.flush();
  } else {
    show("*Break*");
  }
}

void Termination::key_wait() {
  if (!(term_.stdin_is_console() && term_.stdout_is_console())) return;
  show("\nHit any key to return to system");
  term_.sleep(std::chrono::milliseconds(200));
  keyboard_.discard_typed();
  keyboard_.set_editing(true);  // every key counts, Ctrl+C included
  term_.set_line_editing(true);
  keyboard_.watch().clear();
  while (!keyboard_.take_typed()) {
    repaint_if_asked(term_, screen_, echo_screen_);
    keyboard_.poll(-1);
  }
  show("\n");
}

void Termination::finish() {
  if (screen_) screen_->show_cursor();
  if (echo_screen_) echo_screen_->show_cursor();
  term_.flush();
}

}  // namespace nomen
