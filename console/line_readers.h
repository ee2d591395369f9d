// The two line readers of a run, one for each kind of standard input, and
// the printer echo they share with the statement check.
//
// The terminal's reader edits the line from the keyboard in raw mode, with
// the statement check running while it waits for a key. The redirected
// reader takes the bytes of standard input as keys (redirected_keys.h); a
// plain line already read in is taken whole when no screen shows it, which
// gives the same line and column as typing it key by key.
//
// After Enter the line end follows. A line typed on the console's screen
// stays there as typed (and goes whole to the printer echo); otherwise the
// whole line and its end go to the redirected standard output, so that it
// holds a transcript, and a screen that showed the typing moves on. A
// terminal in plain mode shows the lines typed on it itself; they are not
// written again.
#pragma once

#include <functional>

#include "console/console.h"
#include "console/keyboard_input.h"
#include "console/printer.h"
#include "console/prompted_input.h"
#include "console/redirected_keys.h"
#include "console/terminal.h"

namespace nomen {

// The printer echo: switched by Ctrl+PrtSc; while on, every character the
// console writes goes to the printer too.
class PrinterEcho {
 public:
  PrinterEcho(Console& console, Printer& printer) : console_(console), printer_(printer) {}
  void toggle();
  // A typed line, whole, when the echo is on.
  void line(std::string_view line);

 private:
  Console& console_;
  Printer& printer_;
  bool on_ = false;
};

// The statement check the readers run while they wait.
using Check = std::function<void()>;

class TerminalLineReader final : public LineReader {
 public:
  // `shown` is the screen that shows the typing, or null.
  TerminalLineReader(Terminal& term, KeyboardInput& keyboard, Check check, Console& console,
                     Screen* shown, PrinterEcho& echo);
  std::string_view read_line() override;

 private:
  class Keys final : public KeySource {
   public:
    explicit Keys(TerminalLineReader& r) : r_(r) {}
    KeyEvent next() override;
    void insert_mode(bool on) override;

   private:
    TerminalLineReader& r_;
  };

  Terminal& term_;
  KeyboardInput& keyboard_;
  Check check_;
  Console& console_;
  Screen* shown_;
  PrinterEcho& echo_;
  Keys keys_{*this};
  Text line_;  // the last line read
};

class RedirectedLineReader final : public LineReader {
 public:
  // `shown_by_terminal`: standard output is the terminal the lines are
  // typed on, which has shown each line and its end itself.
  RedirectedLineReader(ByteSource& input, Check check, Console& console, PrinterEcho& echo,
                       bool shown_by_terminal = false);
  std::string_view read_line() override;

 private:
  // The input's bytes; what was written goes out before a byte is waited
  // for, and a wait that a signal interrupted runs the check.
  class Bytes final : public ByteSource {
   public:
    Bytes(ByteSource& in, Check& check, Console& console)
        : in_(in), check_(check), console_(console) {}
    int next_byte() override;
    std::string_view buffered() override { return in_.buffered(); }
    void skip(std::size_t n) override { in_.skip(n); }

   private:
    ByteSource& in_;
    Check& check_;
    Console& console_;
  };

  Check check_;
  Console& console_;
  PrinterEcho& echo_;
  bool shown_by_terminal_;
  Bytes bytes_;
  RedirectedKeys keys_;
  Text line_;  // the last line read, when it was edited key by key
};

}  // namespace nomen
