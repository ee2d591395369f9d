// Console output: screen clear, print text, print line, print number line,
// line end, and the character output that prompts and typed answers use.
//
// When standard output is the terminal, characters go to the 80-column
// screen model and its display. When standard output is redirected, the same
// character stream goes to it: code 0 is dropped, codes 10 and 13 become
// "\n", everything else is written unchanged, and the current column is still
// counted for the line-fit rule. A screen clear writes nothing there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "console/screen.h"
#include "console/terminal.h"
#include "console/text.h"
#include "numeric/extended.h"

namespace nomen {

class Console {
 public:
  // Output to a screen model (standard output is the terminal).
  explicit Console(Screen& screen);
  // Output to a redirected standard output.
  explicit Console(OutputSink& sink);

  // Blanks the screen, cursor to line 1, column 1 (nothing when redirected).
  void clear();
  // Line-fit rule, then the text; the cursor stays after it.
  void print_text(std::string_view t);
  // Line-fit rule, the text, then line end.
  void print_line(std::string_view t);
  // Line-fit rule for the number text plus one blank, the number text, a
  // blank, then line end.
  void print_number_line(Single v);
  // Column 1 of the next line.
  void line_end();
  // A line end that the terminal has already shown (its own echo of a
  // typed line): column 1 and the printer echo, nothing written.
  void line_ended_elsewhere();
  // One character by the screen rules (control codes act), no line-fit.
  void write_char(std::uint8_t ch);
  // Each character of t by write_char.
  void write(std::string_view t);
  // write(t), then line end (a typed line as it goes to a transcript).
  void write_line(std::string_view t);
  // write(a), then write(b) (a prompt and its question mark).
  void write(std::string_view a, std::string_view b);

  // Hands what was written to a redirected standard output over to it.
  // Redirected output is gathered here first; the line readers flush
  // before they wait for input, and the run before its end. Kept out of
  // line: the writers that find the buffer full call it rarely, and stay
  // short without it.
  [[gnu::noinline]] void flush();

  // Current column, 1..81 on the screen (counted on without limit when
  // redirected).
  int column() const;
  // The screen model, or null when standard output is redirected.
  Screen* screen() { return screen_; }

  // Called with every character written to the screen or the redirected
  // output (the printer echo hooks in here).
  void set_echo(std::function<void(std::uint8_t)> echo) {
    echo_ = std::move(echo);
    direct_ = screen_ == nullptr && !echo_;
  }

 private:
  void fit(std::size_t length);
  // write() for a text that holds a code that acts or does not fit in the
  // buffer (run by run), or for the screen or the echo (character by
  // character). Out of line, so that the common case stays short.
  [[gnu::noinline]] void write_runs(std::string_view t);
  // A byte for the redirected output, as it is.
  void put(char byte) {
    if (pending_ == kBufferSize) flush();
    buffer_[pending_++] = byte;
  }

  Screen* screen_ = nullptr;
  OutputSink* sink_ = nullptr;
  // Redirected and not echoed: plain text goes into the buffer as it is.
  bool direct_ = false;
  int stream_column_ = 1;
  // Redirected output is handed over a mebibyte at a time: the system
  // writes a file or a pipe with less work in large pieces.
  static constexpr std::size_t kBufferSize = 1 << 20;
  std::unique_ptr<char[]> buffer_;  // redirected output only
  std::size_t pending_ = 0;         // bytes in buffer_ not yet handed to sink_
  std::function<void(std::uint8_t)> echo_;
};

}  // namespace nomen
