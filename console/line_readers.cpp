#include "console/line_readers.h"

#include <optional>
#include <utility>

#include "console/line_editor.h"

namespace nomen {

void PrinterEcho::toggle() {
  on_ = !on_;
  if (on_) {
    console_.set_echo([this](std::uint8_t ch) { printer_.write(ch); });
  } else {
    console_.set_echo(nullptr);
  }
}

void PrinterEcho::line(std::string_view line) {
  if (!on_) return;
  for (char c : line) printer_.write(static_cast<std::uint8_t>(c));
}

namespace {

// After Enter: the line end, and the line itself wherever it was not shown
// yet. (Inline: a redirected run takes the last step alone, line after
// line.)
[[gnu::always_inline]] inline void end_line(Console& console, PrinterEcho& echo,
                                            std::string_view line, Screen* shown) {
  if (shown) {
    if (shown == console.screen()) {
      echo.line(line);
      console.line_end();
      return;
    }
    shown->new_line();
    shown->show_cursor();
  }
  console.write_line(line);
}

}  // namespace

TerminalLineReader::TerminalLineReader(Terminal& term, KeyboardInput& keyboard, Check check,
                                       Console& console, Screen* shown, PrinterEcho& echo)
    : term_(term), keyboard_(keyboard), check_(std::move(check)), console_(console),
      shown_(shown), echo_(echo) {}

std::string_view TerminalLineReader::read_line() {
  {
    // Raw keys and the editor's cursor while the line is edited.
    struct Editing {
      TerminalLineReader& r;
      explicit Editing(TerminalLineReader& reader) : r(reader) {
        r.keyboard_.set_editing(true);
        r.term_.set_line_editing(true);
        r.term_.set_cursor(Terminal::Cursor::kOverwrite);
      }
      ~Editing() {
        r.keyboard_.set_editing(false);
        r.term_.set_line_editing(false);
        r.term_.set_cursor(Terminal::Cursor::kDefault);
      }
    } editing(*this);
    line_ = edit_line(keys_, shown_);
  }
  end_line(console_, echo_, line_, shown_);
  return line_;
}

KeyEvent TerminalLineReader::Keys::next() {
  r_.console_.flush();
  for (;;) {
    if (const std::optional<KeyEvent> k = r_.keyboard_.take_typed()) return *k;
    r_.check_();
    r_.keyboard_.poll(50);
  }
}

void TerminalLineReader::Keys::insert_mode(bool on) {
  r_.term_.set_cursor(on ? Terminal::Cursor::kInsert : Terminal::Cursor::kOverwrite);
}

RedirectedLineReader::RedirectedLineReader(ByteSource& input, Check check, Console& console,
                                           PrinterEcho& echo, bool shown_by_terminal)
    : check_(std::move(check)), console_(console), echo_(echo),
      shown_by_terminal_(shown_by_terminal), bytes_(input, check_, console), keys_(bytes_, input) {}

std::string_view RedirectedLineReader::read_line() {
  // Typed as keys, shown on the console's screen if there is one. A plain
  // line is the input's own bytes, which stay in place until the next read.
  Screen* screen = console_.screen();
  std::string_view line;
  if (screen || !keys_.take_plain_line(line)) {
    line_ = edit_line(keys_, screen);
    line = line_;
  }
  if (shown_by_terminal_) {
    echo_.line(line);
    console_.line_ended_elsewhere();
    return line;
  }
  end_line(console_, echo_, line, screen);
  return line;
}

int RedirectedLineReader::Bytes::next_byte() {
  if (in_.buffered().empty()) console_.flush();
  for (;;) {
    const int b = in_.next_byte();
    if (b != kInterrupted) return b;
    check_();
  }
}

}  // namespace nomen
