#include "console/redirected_keys.h"

#include "numeric/run_error.h"

namespace nomen {

KeyEvent RedirectedKeys::next() {
  for (;;) {
    const int b = bytes_.next_byte();
    if (b < 0) throw RunError(Err::kInputPastEndOfFile);
    const bool after_cr = after_cr_;
    after_cr_ = false;
    switch (b) {
      case 13:
        after_cr_ = true;
        return {Key::kEnter};
      case 10:
        if (after_cr) continue;  // the LF of a CR LF
        return {Key::kEnter};
      case 8:
      case 127:
        return {Key::kBackspace};
      case 27:
        return {Key::kEsc};
      case 9:
        return {Key::kTab};
      case 0:
        after_cr_ = after_cr;  // a NUL is skipped as if it were not there
        continue;
      default:
        return {Key::kChar, static_cast<std::uint8_t>(b)};
    }
  }
}

std::optional<Text> RedirectedKeys::take_plain_line() {
  std::string_view b = bytes_.buffered();
  std::size_t start = 0;
  if (after_cr_ && !b.empty() && b[0] == '\n') start = 1;  // the LF of a CR LF
  for (std::size_t i = start; i < b.size() && i - start <= 255; ++i) {
    switch (b[i]) {
      case '\r':
      case '\n': {
        Text line(b.substr(start, i - start));
        after_cr_ = b[i] == '\r';
        bytes_.skip(i + 1);
        return line;
      }
      case 8:
      case 127:
      case 27:
      case 9:
      case 0:
        return std::nullopt;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace nomen
