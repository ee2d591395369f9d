// libFuzzer harness for the line editor: the input bytes are terminal key
// bytes, decoded and applied one by one (with a timeout now and then, so a
// lone Esc is seen), and drawn on a screen model. After every key the line
// holds at most 255 characters and never code 0, the cursor stays within
// the line, and the screen model's cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/keys.h"
#include "console/line_editor.h"
#include "console/screen.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void check(const nomen::LineState& s, const nomen::Screen& screen) {
  if (s.text.size() > nomen::kMaxLineLength) fail("line longer than 255");
  if (s.text.find('\0') != nomen::Text::npos) fail("code 0 in the line");
  if (s.cursor > s.text.size()) fail("cursor past the end");
  if (screen.line() < 1 || screen.line() > 24) fail("screen line out of range");
  if (screen.column() < 1 || screen.column() > 81) fail("screen column out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nomen::Screen screen(nullptr, 20, 40);
  nomen::LineView view(&screen);
  nomen::LineState state;
  nomen::KeyDecoder decoder;
  auto handle = [&](const nomen::KeyEvent& k) {
    const nomen::EditResult r = nomen::apply(state, k);
    view.show(state, r.changed_from);
    check(state, screen);
    if (r.outcome == nomen::Outcome::kEnter || r.outcome == nomen::Outcome::kBreak) {
      state = nomen::LineState{};
      screen.new_line();
      view = nomen::LineView(&screen);
    }
  };
  for (std::size_t i = 0; i < size; ++i) {
    // Byte 0xff followed by anything stands for "no byte within the wait".
    if (data[i] == 0xff && i + 1 < size && data[i + 1] == 0xff) {
      ++i;
      for (const auto& k : decoder.timeout()) handle(k);
      continue;
    }
    for (const auto& k : decoder.feed(data[i])) handle(k);
  }
  for (const auto& k : decoder.timeout()) handle(k);
  return 0;
}
