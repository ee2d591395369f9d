// The process's console, behind one small interface: the lowest layer of
// the console, including nothing above it.
//
// Everything that touches the operating system or speaks escape sequences
// lives behind this interface (console/posix/posix_terminal.cpp): whether
// standard input and output are the terminal, drawing the screen, reading
// keyboard bytes, raw mode for line editing, the buffered standard output,
// the redirected standard input, the signals, the printer, and giving the
// terminal back at the end. Code above it deals in screen operations and
// texts, and gets the keyboard's bytes only to hand them to the key decoder
// (keys.h); it never writes a byte to the terminal itself.
// Tests run on a scripted terminal instead (scripted_terminal.h).
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "console/display.h"
#include "console/printer.h"

namespace nomen {

// A failed write to the redirected standard output; ends the run with
// status 1 and a message on standard error.
struct OutputFailed {
  std::string message;
};

// The reader of the redirected standard output has gone (a broken pipe):
// the run ends quietly with status 141, as a filter killed by SIGPIPE.
struct ReaderGone {};

// The terminal has gone away (hang-up: the keyboard reads nothing any
// more): the run ends at once with status 129, the terminal left alone.
struct TerminalGone {};

// Where redirected output goes (the process's standard output).
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// The bytes of a redirected standard input.
class ByteSource {
 public:
  // next_byte() besides a byte 0..255: the end of the input, or a wait
  // that a signal interrupted (the caller runs its statement check, which
  // acts on it, and asks again).
  static constexpr int kEnd = -1;
  static constexpr int kInterrupted = -2;

  virtual ~ByteSource() = default;
  virtual int next_byte() = 0;
  // Bytes already read in and not yet taken (possibly none), so that a
  // whole line can be taken at once; skip(n) takes the first n of them.
  virtual std::string_view buffered() { return {}; }
  virtual void skip(std::size_t /*n*/) {}
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Whether standard input / standard output is the terminal.
  virtual bool stdin_is_console() const = 0;
  virtual bool stdout_is_console() const = 0;

  // Whether standard output is a terminal that has shown each typed line
  // and its end itself: a terminal without escape sequences (the plain
  // mode), whose own line editing reads the keys. Then neither standard
  // input nor output counts as the console.
  virtual bool shows_typed_lines() const { return false; }

  // The terminal's screen, or null when no terminal shows anything.
  virtual Display* display() = 0;
  // Where the terminal's cursor stood at the start (line, column).
  virtual std::pair<int, int> start_position() const = 0;
  // The terminal's size (lines, columns).
  virtual std::pair<int, int> size() const = 0;

  // The redirected standard output.
  virtual OutputSink& output() = 0;
  // The redirected standard input.
  virtual ByteSource& input() = 0;
  // The printer of the printer echo.
  virtual Printer& printer() = 0;

  // Keyboard bytes that arrive within timeout_ms (0: only those already
  // there; negative: wait for at least one). Empty when none came or a
  // signal ended the wait. Throws TerminalGone on a hang-up.
  virtual std::string read_keyboard(int timeout_ms) = 0;
  // Drops keyboard bytes typed ahead and not yet read.
  virtual void discard_typeahead() = 0;
  // Raw mode (no signals from keys, every byte a key) while a line is
  // edited; otherwise keys are not echoed and Ctrl+C, Ctrl+Z act as signals.
  virtual void set_line_editing(bool on) = 0;
  // Cursor shapes: the terminal's own outside line editing, an underline in
  // overwrite mode, a block in insert mode. The terminal's own comes back
  // at the end.
  enum class Cursor { kDefault, kOverwrite, kInsert };
  virtual void set_cursor(Cursor shape) = 0;

  // Writes straight to the redirected standard output, outside the
  // console's handling (the error report, "*Break*").
  virtual void write_direct(std::string_view text) = 0;
  // Sends everything buffered.
  virtual void flush() = 0;
  // Gives the terminal back as it was found.
  virtual void restore() = 0;

  // The clock of the Esc wait and the key wait, and a pause of the run.
  using Clock = std::chrono::steady_clock;
  virtual Clock::time_point now() const = 0;
  virtual void sleep(std::chrono::milliseconds how_long) = 0;

  // Whether SIGINT arrived since the last call (and clears it).
  virtual bool take_interrupt() = 0;
  // Carries out a stop asked for since the last call (Ctrl+Z, SIGTSTP):
  // gives the terminal back, stops the process, and takes the terminal over
  // again when it continues; and takes a change of the terminal's size
  // (SIGWINCH). True when the screen must be drawn again: the process was
  // stopped and continued, or the size changed.
  virtual bool take_redraw() = 0;

  // Whether anything that take_interrupt() or take_redraw() reports may
  // have come since the last call, and clears that mark. The statement
  // check asks this first and looks no further while the answer is no, so
  // with no signal come it costs one load. A terminal that sets no mark
  // always answers yes.
  bool take_signal_mark() {
    if (mark_ == nullptr) return true;
    if (*mark_ == 0) return false;
    *mark_ = 0;
    return true;
  }

 protected:
  // The word this terminal's signal handlers set (besides their own flags).
  void set_signal_mark(volatile std::sig_atomic_t* mark) { mark_ = mark; }

 private:
  volatile std::sig_atomic_t* mark_ = nullptr;
};

}  // namespace nomen
