// Keyboard input of a run at the console: the key decoder, the keyboard
// watch every key passes, the keys typed ahead for the next prompt, and the
// Esc timing (a started escape sequence waits 50 ms for its next byte
// before it is taken as a lone Esc).
#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "console/keyboard_watch.h"
#include "console/keys.h"
#include "console/terminal.h"

namespace nomen {

class KeyboardInput {
 public:
  // Reads nothing when standard input is not the terminal.
  explicit KeyboardInput(Terminal& term) : term_(term), keyboard_(term.stdin_is_console()) {}

  // Reads keyboard bytes for up to timeout_ms (0: only those already there;
  // negative: until some come), decodes them and passes each key through
  // the watch; the keys it passes on are typed ahead.
  void poll(int timeout_ms);
  // While a line is edited (or the key wait waits) Ctrl+C is a key;
  // otherwise it is a break request like Ctrl+Break.
  void set_editing(bool on) { editing_ = on; }

  // The first key typed ahead, taken.
  std::optional<KeyEvent> take_typed();
  // Drops the keys typed ahead, and those the terminal holds unread.
  void discard_typed();

  KeyboardWatch& watch() { return watch_; }

 private:
  Terminal& term_;
  bool keyboard_;
  bool editing_ = false;
  KeyDecoder decoder_;
  KeyboardWatch watch_;
  std::deque<KeyEvent> typed_;
  Terminal::Clock::time_point last_byte_{};
};

}  // namespace nomen
