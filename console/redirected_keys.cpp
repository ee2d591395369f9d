#include "console/redirected_keys.h"

#include "numeric/run_error.h"

namespace nomen {

KeyEvent RedirectedKeys::next() {
  for (;;) {
    const int b = bytes_.next_byte();
    if (b < 0) throw RunError(Err::InputPastEndOfFile);
    const bool after_cr = after_cr_;
    after_cr_ = false;
    switch (b) {
      case 13:
        after_cr_ = true;
        return {Key::Enter};
      case 10:
        if (after_cr) continue;  // the LF of a CR LF
        return {Key::Enter};
      case 8:
      case 127:
        return {Key::Backspace};
      case 27:
        return {Key::Esc};
      case 9:
        return {Key::Tab};
      case 0:
        continue;
      default:
        return {Key::Char, static_cast<std::uint8_t>(b)};
    }
  }
}

}  // namespace nomen
