/*
 * Turns terminal bytes into keys: the decoder builds key events, the watch may consume some, and
 * the rest queue in typed_ until take_typed() hands them out, oldest first. Only poll() fills that
 * queue.
 */
#include "console/keyboard_input.h"

#include <string>
#include <vector>

namespace nomen {

namespace {

constexpr auto kEscapeWait = std::chrono::milliseconds(50);

// How the keyboard watch sorts a decoded key.
WatchKey watch_key(const KeyEvent& k) {
  switch (k.key) {
    case Key::kCtrlBreak: return WatchKey::kCtrlBreak;
    case Key::kHold: return WatchKey::kCtrlNumLock;
    case Key::kPrinterEcho: return WatchKey::kCtrlPrtSc;
    case Key::kIns: return WatchKey::kLockOrIns;
    default: return WatchKey::kOther;
  }
}

}  // namespace

void KeyboardInput::poll(int timeout_ms) {
  if (!keyboard_) return;
  const auto now = term_.now();
  if (decoder_.pending()) {
    // With 20 ms gone since the last byte, 30 ms are left, so a timeout of -1 or 100 becomes 30; a
    // longer wait would delay a lone Esc.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(last_byte_ + kEscapeWait - now).count();
    if (timeout_ms < 0 || timeout_ms > left) timeout_ms = left > 0 ? static_cast<int>(left) : 0;
  }
  const std::string bytes = term_.read_keyboard(timeout_ms);
  std::vector<KeyEvent> keys;
  if (!bytes.empty()) {
    last_byte_ = term_.now();
    keys = decoder_.feed(bytes);
  } else if (decoder_.pending() && term_.now() - last_byte_ >= kEscapeWait) {
    keys = decoder_.timeout();
  }
  for (const KeyEvent& k : keys) {
    // While editing, Ctrl+C reaches the watch as kOther instead, so it is queued unless it ends a
    // hold.
    const bool is_break = !editing_ && k.key == Key::kBreak;
    const WatchKey w = is_break ? WatchKey::kCtrlBreak : watch_key(k);
    if (watch_.on_key(w)) typed_.push_back(k);
  }
}

std::optional<KeyEvent> KeyboardInput::take_typed() {
  if (typed_.empty()) return std::nullopt;
  const KeyEvent k = typed_.front();
  typed_.pop_front();
  return k;
}

void KeyboardInput::discard_typed() {
  typed_.clear();
  term_.discard_typeahead();
}

}  // namespace nomen
