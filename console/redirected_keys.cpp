#include "console/redirected_keys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/byte_blocks.h"
#include "console/line_editor.h"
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

namespace {

// Whether a byte is no plain character of a typed line: below 32 or 127.
bool control(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

// Length of the run at the start of b of plain characters. Short runs (most
// answers) byte by byte; longer ones sixteen at a time.
std::size_t typed_run(std::string_view b) {
  std::size_t i = 0;
  for (; i < 8; ++i) {
    if (i == b.size() || control(b[i])) return i;
  }
  for (; i + 16 <= b.size(); i += 16) {
    const Block v = load_block(b.data() + i);
    const std::size_t k = first_flagged((v < 32) | (v == 127));
    if (k < 16) return i + k;
  }
  while (i < b.size() && !control(b[i])) ++i;
  return i;
}

}  // namespace

bool RedirectedKeys::take_plain_line(std::string_view& line) {
  std::string_view b = read_in_.buffered();
  std::size_t start = 0;
  if (after_cr_ && !b.empty() && b[0] == '\n') start = 1;  // the LF of a CR LF
  for (std::size_t i = start; i < b.size(); ++i) {
    i += typed_run(b.substr(i));
    if (i == b.size()) break;
    switch (b[i]) {
      case '\r':
      case '\n': {
        // Characters typed past the longest line are refused one by one
        // and change nothing.
        line = b.substr(start, std::min(i - start, kMaxLineLength));
        after_cr_ = b[i] == '\r';
        read_in_.skip(i + 1);
        return true;
      }
      case 8:
      case 127:
      case 27:
      case 9:
      case 0:
        return false;
      default:
        break;  // another control code: a character
    }
  }
  return false;
}

}  // namespace nomen
